// Teletype output and ERASE: the hardware cursor of the working page is the
// only cursor, read back on every character.
#include "console/screen_driver.h"

#include "machine/machine.h"

namespace zev {

namespace {
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastCol = kScreenCols - 1;
}  // namespace

void scr_putc(Machine& m, uint8_t c) {
  Platform& p = m.platform;
  int page = m.console.working_page;
  int pos = p.scr_get_cursor(page);
  // The cursor comes back packed, row in the high byte and column in the low: 0x0A05 is row 10,
  // column 5.
  int row = pos >> 8, col = pos & 0xFF;
  switch (c) {
    case 0x07:
      p.scr_set_cursor(row, col, page);
      p.console_bell();
      return;
    case 0x0D:
      p.scr_set_cursor(row, 0, page);
      return;
    case 0x0A:
      if (row >= kLastRow) {
        p.scr_scroll_up(1, 0, 0, kLastRow, kLastCol, 0x07);
        // A cursor read back from below the last row is pulled up to it as well.
        row = kLastRow;
      } else {
        ++row;
      }
      p.scr_set_cursor(row, col, page);
      return;
    default:
      break;
  }
  // The cell is written before any scroll, so a character in the bottom right corner moves up with
  // its row.
  p.scr_write_cell(c, m.console.current_attr, page);
  if (row >= kLastRow && col >= kLastCol) {
    p.scr_scroll_up(1, 0, 0, kLastRow, kLastCol, 0x07);
    p.scr_set_cursor(kLastRow, 0, page);
  } else if (col >= kLastCol) {
    p.scr_set_cursor(row + 1, 0, page);
  } else {
    p.scr_set_cursor(row, col + 1, page);
  }
}

void scr_backspace(Machine& m) {
  Platform& p = m.platform;
  int page = m.console.working_page;
  int pos = p.scr_get_cursor(page);
  int row = pos >> 8, col = pos & 0xFF;
  // At row 0, column 0 neither branch runs, and that cell is blanked in place.
  if (col > 0) {
    --col;
  } else if (row > 0) {
    --row;
    col = kLastCol;
  }
  // The write takes no position, so the cursor has to move first.
  p.scr_set_cursor(row, col, page);
  p.scr_write_cell(' ', m.console.current_attr, page);
}

void scr_locate(Machine& m, int base_row, int position) {
  // With base row 2, position 165 gives row 4, column 5.
  m.platform.scr_set_cursor(base_row + position / kScreenCols, position % kScreenCols,
                            m.console.working_page);
}

void scr_erase(Machine& m) {
  m.platform.scr_clear();
  m.platform.scr_set_cursor(0, 0, m.console.working_page);
  m.console.at_row = 0;
  m.console.at_col = 0;
  get_list_clear(m);
}

}  // namespace zev

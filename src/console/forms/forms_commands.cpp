// The @ instruction (position, SAY, GET, blanking) on the screen and the
// printer, and READ with its format-procedure pass, page flip and the write
// back of changed records.
#include <cstring>

#include "console/forms/get_list.h"
#include "console/forms/pictures.h"
#include "console/forms/read_editor.h"
#include "console/output.h"
#include "console/screen_driver.h"
#include "database/work_area.h"
#include "machine/dispatch.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/pager.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

namespace at_bit {
constexpr uint16_t kGetPicture = 1, kGetName = 2, kSayPicture = 4, kSayValue = 8;
}

constexpr uint8_t kOpenDelimiter = ':', kCloseDelimiter = ':';
constexpr int kLastRow = kScreenRows - 1;

// A popped operand copied aside: resolving the GET name pushes its value
// over everything popped before it.
struct Operand {
  uint8_t bytes[kPictureMax + 2];  // tag, content, 0
  bool present = false;
  uint8_t* content() { return bytes + 1; }
};

void take(Machine& m, Operand& o) {
  const uint8_t* v = vs_pop(m);
  o.bytes[0] = vs_tag(v);
  int n = 0;
  for (; v[n] && n < kPictureMax; ++n) o.bytes[n + 1] = v[n];
  o.bytes[n + 1] = 0;
  o.present = true;
}

void require_picture(Machine& m, Operand& o) {
  if (o.present && vs_type(o.content()) != tag::kChar) report_error(m, err::kCharacterExpected);
}

// The screen position of (row, column): a column past 79 continues on the
// following rows, and nothing lies beyond the last row.
void screen_position(int row, int column, int* r, int* c) {
  *r = row + column / kScreenCols;
  if (*r > kLastRow) *r = kLastRow;
  *c = column % kScreenCols;
}

void at_position(Machine& m, bool screen, int column) {
  int row = dec_integer(m, DecIntMode::Popped);
  ConsoleState& c = m.console;
  if (screen) {
    if (row > kLastRow) row = kLastRow;
    int r, col;
    screen_position(row, column, &r, &col);
    m.platform.scr_set_cursor(r, col, c.working_page);
    c.at_row = row;
    c.at_col = column;
    return;
  }
  if (row < c.printer_line) prn_eject(m);
  set_device_printer(m);
  for (int i = c.printer_line; i < row; ++i) out_newline(m);
  // Left of the head on its own line there is nothing to move over: the
  // head stays where it is.
  out_spaces(m, row == c.printer_line ? column - c.printer_col : column);
  restore_device(m);
  c.printer_line = row;
  c.printer_col = column;
}

}  // namespace

void op_at_say_get(Machine& m) {
  const uint16_t operand = m.regs.operand;
  Operand get_picture, get_name, say_picture, say_value_op;
  if (operand & at_bit::kGetPicture) take(m, get_picture);
  if (operand & at_bit::kGetName) take(m, get_name);
  if (operand & at_bit::kSayPicture) take(m, say_picture);
  if (operand & at_bit::kSayValue) take(m, say_value_op);
  require_picture(m, get_picture);
  require_picture(m, say_picture);
  if (get_name.present && vs_type(get_name.content()) != tag::kChar)
    report_error(m, err::kNameNotCharacter, reinterpret_cast<const char*>(get_name.content()));
  if (say_value_op.present && vs_undefined_or_error(say_value_op.content())) report_error_10(m);

  const bool screen = flag_test(m, flag::kScreenFormat);
  const int column = dec_integer(m, DecIntMode::Popped);
  at_position(m, screen, column);

  ConsoleState& c = m.console;
  const bool intensity = flag_test(m, flag::kIntensity);
  if (screen && intensity) c.current_attr = c.normal_attr;
  if (say_value_op.present)
    say_value(m, say_value_op.content(), say_picture.present ? say_picture.content() : nullptr);
  if (screen && get_name.present) {
    const bool colon = flag_test(m, flag::kColon);
    if (colon) say_putc(m, kOpenDelimiter);
    if (intensity) c.current_attr = c.enhanced_attr;
    get_register(m, get_picture.present ? get_picture.content() : nullptr,
                 reinterpret_cast<const char*>(get_name.content()));
    if (intensity) c.current_attr = c.normal_attr;
    if (colon) say_putc(m, kCloseDelimiter);
  }
  if (screen && !say_value_op.present && !get_name.present) {
    int r, col;
    screen_position(c.at_row, c.at_col, &r, &col);
    m.platform.scr_scroll_up(0, r, col, operand == 0 ? r : kLastRow, kScreenCols - 1, 0x07);
    const int next = r < kLastRow ? r + 1 : kLastRow;
    m.platform.scr_set_cursor(next, 0, c.working_page);
    c.at_row = next;
    c.at_col = 1;
  }
  if (screen && intensity) c.current_attr = c.normal_attr;
}

namespace {

// After the format procedure drew on the hidden page: that page is shown
// and the other one, now hidden, is cleared.
void flip_pages(Machine& m) {
  ConsoleState& c = m.console;
  Platform& p = m.platform;
  const int drawn = c.working_page;
  c.working_page = p.scr_displayed_page();
  if (p.scr_get_mode() != 7) {
    p.scr_clear();
    p.scr_set_cursor(0, 0, c.working_page);
  }
  c.working_page = drawn;
  p.scr_set_page(drawn);
}

}  // namespace

void op_read(Machine& m) {
  FormsState& f = m.forms;
  const bool format = flag_test(m, flag::kFormatActive);
  if (format && f.first_pass == 0) flip_pages(m);
  f.insert = false;
  if (format && f.first_pass == 1) {
    f.saved_flags = m.flags.word;
    flag_set(m, flag::kScreenFormat);
    m.console.at_row = 0;
    m.console.at_col = 0;
    get_list_clear(m);
    if (m.platform.scr_get_mode() == 7) {
      m.platform.scr_clear();
      m.platform.scr_set_cursor(0, 0, m.console.working_page);
    }
    m.console.working_page = 1 - m.console.working_page;
    f.first_pass = 0;
    // The procedure returns to this READ, which then runs again.
    return_stack_push(m, m.regs.counter);
    m.regs.counter = m.regs.format_address;
    page_in_code(m);
    m.regs.result = HandlerResult::CounterSet;
    return;
  }
  f.first_pass = 1;
  bool stored[2] = {false, false};
  read_proper(m, stored);
  if ((m.regs.operand & 0x0F) == 0) {
    const int order[2] = {m.current_area, 1 - m.current_area};
    for (int area : order)
      if (stored[area]) db_window_flush(m, area);
  }
  if (format) m.flags.word = f.saved_flags;
}

}  // namespace zev

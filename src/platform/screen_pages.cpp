// Cell operations of the two screen pages, and the text dump of the
// displayed page used by the headless contract.
#include "platform/screen_pages.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace zev {

// Holds the cell operations on the two pages and turns the displayed one into UTF-8 text. Writing
// a cell uses the page's own cursor, so set_cursor comes first; scrolling, clearing and dumping
// act on whichever page is displayed. Page numbers pass through clamp_page and cursor positions
// are held within the screen, which keeps the array indexes valid.
ScreenPages::ScreenPages() = default;

void ScreenPages::set_cursor(int row, int col, int page) {
  page = clamp_page(page);
  if (row < 0) row = 0;
  if (row >= kScreenRows) row = kScreenRows - 1;
  if (col < 0) col = 0;
  if (col >= kScreenCols) col = kScreenCols - 1;
  cursor_row[page] = row;
  cursor_col[page] = col;
}

int ScreenPages::get_cursor(int page) const {
  page = clamp_page(page);
  // Row 2, column 5 gives 2 * 256 + 5 = 517.
  return cursor_row[page] * 256 + cursor_col[page];
}

void ScreenPages::write_cell(uint8_t ch, uint8_t attr, int page) {
  page = clamp_page(page);
  // The cursor does not advance; the caller moves it.
  cells[page][cursor_row[page]][cursor_col[page]] = Cell{ch, attr};
}

void ScreenPages::scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenCols) right = kScreenCols - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Zero, a negative count or one at least the window's height blanks the whole window.
  if (lines <= 0 || lines >= height) lines = height;
  auto& page = cells[displayed];
  // Going from the top down, each row is read from below before it is itself overwritten.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      int from = r + lines;
      page[r][c] = from <= bottom ? page[from][c] : Cell{' ', attr};
    }
  }
}

void ScreenPages::clear_displayed() {
  for (auto& row : cells[displayed])
    for (auto& cell : row) cell = Cell{' ', 0x0F};
}

void ScreenPages::dump_displayed(char* out, int capacity, int* length) const {
  int n = 0;
  auto put = [&](char c) {
    // n goes on counting past capacity, so length reports the size the full text needs.
    if (n < capacity) out[n] = c;
    ++n;
  };
  for (int r = 0; r < kScreenRows; ++r) {
    int last = kScreenCols - 1;
    auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0; };
    while (last >= 0 && blank(cells[displayed][r][last].ch)) --last;
    for (int c = 0; c <= last; ++c) {
      uint8_t ch = cells[displayed][r][c].ch;
      if (ch == 0) {
        put(' ');
      } else if (ch >= 0x20 && ch <= 0x7E) {
        put(static_cast<char>(ch));
      } else {
        for (const char* g = cp437_utf8(ch); *g; ++g) put(*g);
      }
    }
    put('\n');
  }
  *length = n;
}

bool ScreenPages::write_dump_file(const char* path) const {
  // Three bytes for each cell and a newline for each row: 25 * 241 = 6025.
  static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
  int length = 0;
  dump_displayed(buffer, sizeof buffer, &length);
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(buffer, 1, length, f) == static_cast<size_t>(length);
  // fclose runs even after a failed write, and its own result counts because buffered bytes may
  // reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zev

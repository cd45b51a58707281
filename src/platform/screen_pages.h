// The two 80 x 25 text pages of character and attribute cells, with a cursor
// for each page, as the PC video service keeps them. Both back ends hold one;
// the terminal back end draws the displayed page from it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zev {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct ScreenPages {
  Cell cells[kScreenPages][kScreenRows][kScreenCols];
  int cursor_row[kScreenPages] = {0, 0};
  int cursor_col[kScreenPages] = {0, 0};
  int displayed = 0;
  int mode = 3;
  bool cursor_visible = false;
  uint8_t field_attr = 0x70;

  ScreenPages();
  static int clamp_page(int page) { return page == 1 ? 1 : 0; }
  void set_cursor(int row, int col, int page);
  int get_cursor(int page) const;
  void write_cell(uint8_t ch, uint8_t attr, int page);
  // Moves the window's text up by `lines` on the displayed page; 0 lines
  // blanks the whole window.
  void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr);
  void clear_displayed();
  // The displayed page as text: 25 lines, trailing blanks removed, LF line
  // ends; 20h-7Eh as themselves, 00h as a blank, others as their code page
  // 437 glyph in UTF-8.
  void dump_displayed(char* out, int capacity, int* length) const;
  bool write_dump_file(const char* path) const;
};

}  // namespace zev

// The teletype screen driver on top of the cell operations: wrap, scroll,
// carriage return, line feed and bell on the working page.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

void scr_putc(Machine& m, uint8_t c);
void scr_backspace(Machine& m);
// Cursor of the working page to row base + position / 80, column position % 80.
void scr_locate(Machine& m, int base_row, int position);

}  // namespace zev

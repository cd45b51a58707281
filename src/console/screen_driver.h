// The teletype screen driver on top of the cell operations: wrap, scroll,
// carriage return, line feed and bell on the working page, and ERASE.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// One character at the cursor of the working page, read back from the page
// on every call. BEL sounds and draws nothing; CR goes to column 0; LF goes
// one row down, scrolling rows 0-24 up at the bottom row, column unchanged.
// Any other byte is written with the current attribute; after the last cell
// of row 24 the screen scrolls and the cursor goes to row 24, column 0;
// after column 79 of another row it goes to column 0 of the next.
void scr_putc(Machine& m, uint8_t c);
// Steps back one cell (from column 0 to column 79 of the row above; not past
// row 0, column 0) and blanks it; the cursor stays there.
void scr_backspace(Machine& m);
// Cursor of the working page to row base + position / 80, column position % 80.
void scr_locate(Machine& m, int base_row, int position);
// ERASE: the displayed page blanked, the cursor of the working page and the
// @ position home, and the pending GET list emptied.
void scr_erase(Machine& m);

// Empties the list of pending GETs, kept at the top of the value stack
// block.
void get_list_clear(Machine& m);

}  // namespace zev

// Line input: the line editor behind ACCEPT and INPUT. Keys are read one at
// a time and echoed through the output channels; erasing works on the
// screen, the printer and the alternate file alike.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// At most this many characters are taken into a line; a buffer for one
// holds two bytes more.
constexpr int kLineInputMax = 254;
constexpr int kLineBufferSize = 256;

// Reads a line into `buffer` (kLineBufferSize bytes), 0-terminated, and
// returns its length. Enter or Ctrl-R ends it with a CR echoed (no LF).
// Backspace and Rubout erase one character, Ctrl-X and Ctrl-U the whole
// line; Esc offers to end the run when the escape flag is on and in any
// case abandons the line, showing ":" on a new line; Ctrl-P switches the
// printer. Other keys from 20h to 7Eh are taken; past 254 characters a key
// only rings the bell.
int line_input(Machine& m, uint8_t* buffer);

}  // namespace zev

// The scratch slot as the bulk commands use it: the name of its file, a
// text file read or written through its 3,072-byte window, and closing it
// whatever it holds.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// Pops the scratch file's name with the default extension of a database
// or of a text (error 1 when that file is open in a work area).
void scratch_name_pop(Machine& m, bool database);

// ---- A text file written through the window (COPY) -----------------------

// Appends the bytes; a full window is written out (error 52).
void scratch_text_put(Machine& m, const uint8_t* bytes, int n);
// The end mark: 0x1A after the last byte up to 512 bytes further or the
// window's end, and the window written up to the last whole 512-byte
// block that reaches (error 52). The file stays open.
void scratch_text_finish(Machine& m);

// ---- A text file read through the window (APPEND FROM) -------------------

// The first window's worth (error 51); the source is at its end when the
// file is empty.
void scratch_text_start(Machine& m);
// The byte at the read position, the next window read in when the position
// has passed the window (error 51); -1 at the file's physical end.
int scratch_text_peek(Machine& m);
void scratch_text_advance(Machine& m);

// Closes what the scratch slot holds: the database (header written) or
// the text file; the slot then holds nothing.
void scratch_close(Machine& m);

}  // namespace zev

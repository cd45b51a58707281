// The scratch slot as the bulk commands use it: the name of its file, a
// text file read or written through its 3,072-byte window, and closing it
// whatever it holds.
//
// Text files of COPY and APPEND FROM, one line per record:
//   SDF        every field's bytes at the field's width, then CR LF
//   delimited  the fields joined by ','; with ',' as the delimiter a number
//              loses its leading blanks and nothing is enclosed, with any
//              other delimiter d the character and logical fields are
//              enclosed in d; every field loses its trailing blanks
//   end        COPY fills 0x1A after the last line to the end of the next
//              whole 512-byte block (a file of no lines is one block of
//              0x1A); APPEND FROM ends at a 0x1A that starts a line or at
//              the file's end; CR LF, bare LF and bare CR end lines, blank
//              lines after a line are passed over, and one at the very
//              start is an empty record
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

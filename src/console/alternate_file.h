// The alternate text file: a copy of ordinary output, buffered and written in
// whole 512-byte blocks, closed with an end-of-file mark.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// Stores one byte (FFh as 00h); a full buffer is written as one block, a
// short write being error 52 with the file name. Nothing happens while no
// file is open.
void alt_putc(Machine& m, uint8_t c);
// SET ALTERNATE TO name: closes any open file and clears the alternate flag;
// forms the name (default extension .TXT, an empty name allowed) and
// remembers it; an empty name stops there. Otherwise the file is created or
// truncated, error 48 with the name when that fails. Routing to the file
// starts only with a later SET ALTERNATE ON. `name` is upper-cased in place.
void alt_open(Machine& m, uint8_t* name);
// When bytes went to the open file since the last call: the block being
// filled written as closing would write it now (with the end mark after
// its bytes, repeated to the block's end) and synced to the disk; the next block write or closing
// writes that block again in place (errors 52, 53 with the name).
void alt_write_back(Machine& m);
// When a file is open: the 1Ah end mark, repeated to the end of the last
// block, which is written whole (the file length is always a multiple of 512), the file closed (error 50 with
// the name on failure). Every end of a run calls it.
void alt_close(Machine& m);

}  // namespace zev

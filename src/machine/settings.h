// The operations on the 16 ON/OFF set flags (set_flags.h) and their coupling to the output channel mask.
#pragma once

#include "machine/machine.h"
#include "machine/set_flags.h"

namespace zev {

// In line: the record loops test a flag or two per record.
inline bool flag_test(const Machine& m, int n) { return m.flags.test(n & 15); }
// Turning flag 4, 10 or 11 on adds the screen, the printer or (only while an
// alternate file is open) the alternate file to the channel mask; turning it
// off removes it. Other flags leave the mask alone.
void flag_set(Machine& m, int n);
void flag_clear(Machine& m, int n);
void flag_switch(Machine& m, int n);

}  // namespace zev

// The 16 ON/OFF set flags and their coupling to the output channel mask.
#pragma once

#include "machine/machine.h"

namespace zev {

namespace flag {
constexpr int kBell = 0, kIntensity = 1, kColon = 2, kScreenFormat = 3, kConsole = 4, kEscape = 5,
              kEject = 6, kConfirm = 8, kFormatActive = 9, kPrint = 10, kAlternate = 11,
              kDeleted = 12, kExact = 13, kLinkage = 14, kRaw = 15;
}

// In line: the record loops test a flag or two per record.
inline bool flag_test(const Machine& m, int n) { return m.flags.test(n & 15); }
// Turning flag 4, 10 or 11 on adds the screen, the printer or (only while an
// alternate file is open) the alternate file to the channel mask; turning it
// off removes it. Other flags leave the mask alone.
void flag_set(Machine& m, int n);
void flag_clear(Machine& m, int n);
void flag_switch(Machine& m, int n);

}  // namespace zev

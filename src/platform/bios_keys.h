// The PC keyboard's key codes (character code low, scan code high) for the
// keys a terminal or a key script can name, shared by the key-script reader
// and the terminal's escape-sequence decoder.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zev {

namespace key {
constexpr BiosKey kEnter = 0x1C0D, kEsc = 0x011B, kTab = 0x0F09, kShiftTab = 0x0F00,
                  kBackspace = 0x0E08, kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00,
                  kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900,
                  kPgDn = 0x5100, kIns = 0x5200, kDel = 0x5300, kCtrlLeft = 0x7300,
                  kCtrlRight = 0x7400, kCtrlHome = 0x7700, kCtrlEnd = 0x7500,
                  kCtrlPgUp = 0x8400, kCtrlPgDn = 0x7600;
// Function keys n = 1..10.
constexpr BiosKey f(int n) { return static_cast<BiosKey>((0x3A + n) << 8); }
constexpr BiosKey shift_f(int n) { return static_cast<BiosKey>((0x53 + n) << 8); }
constexpr BiosKey ctrl_f(int n) { return static_cast<BiosKey>((0x5D + n) << 8); }
constexpr BiosKey alt_f(int n) { return static_cast<BiosKey>((0x67 + n) << 8); }
}  // namespace key

// Scan code of the US-layout key that types this character (0 if none).
uint8_t bios_scan_for_char(uint8_t ch);
// The key that types this character: character code and its key's scan code.
BiosKey bios_key_for_char(uint8_t ch);
// Ctrl-letter and Alt-letter, letter 'A'..'Z'.
BiosKey bios_ctrl_letter(char letter);
BiosKey bios_alt_letter(char letter);
// A named key as written between braces in a key script ("Enter", "F1",
// "Ctrl-A", ...); false when the name is unknown.
bool bios_key_by_name(const char* name, int length, BiosKey* out);

}  // namespace zev

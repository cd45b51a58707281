// The scan-code table of the editor's key codes. Alt-letters give the
// letter with bit 7 set, function keys and their shifted forms run in
// blocks of ten, the cursor keys have codes of their own.
#include "console/forms/key_codes.h"

#include <array>

#include "machine/keyboard.h"

namespace zev {

namespace {

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  t[0x0F] = 0x8F;  // Shift-Tab
  // The letter rows of the keyboard, by scan code from 10h, 1Eh and 2Ch.
  const char* rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int starts[3] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i) t[starts[r] + i] = static_cast<uint8_t>(rows[r][i] | 0x80);
  for (int i = 0; i < 10; ++i) {
    t[0x3B + i] = static_cast<uint8_t>(0x80 + i);  // F1-F10
    t[0x54 + i] = static_cast<uint8_t>(0x90 + i);  // Shift-F1-F10
    t[0x5E + i] = static_cast<uint8_t>(0xA0 + i);  // Ctrl-F1-F10
    t[0x68 + i] = static_cast<uint8_t>(0xE0 + i);  // Alt-F1-F10
  }
  t[0x47] = 0x8A;  // Home
  t[0x48] = 0x8D;  // Up
  t[0x49] = 0x9A;  // PgUp
  t[0x4B] = 0x8B;  // Left
  t[0x4D] = 0x9B;  // Right
  t[0x4F] = 0x8C;  // End
  t[0x50] = 0x8E;  // Down
  t[0x51] = 0x9C;  // PgDn
  t[0x52] = 0x9D;  // Ins
  t[0x53] = 0x9E;  // Del
  t[0x72] = 0xAE;  // Ctrl-PrtSc
  t[0x73] = 0xAB;  // Ctrl-Left
  t[0x74] = 0xBB;  // Ctrl-Right
  t[0x75] = 0xAC;  // Ctrl-End
  t[0x76] = 0xBC;  // Ctrl-PgDn
  t[0x77] = 0xAA;  // Ctrl-Home
  for (int i = 0; i < 9; ++i) t[0x78 + i] = static_cast<uint8_t>(0xB1 + i);  // Alt-1..9
  t[0x81] = 0xB0;  // Alt-0
  t[0x82] = 0xBD;  // Alt-minus
  t[0x83] = 0xBE;  // Alt-equals
  t[0x84] = 0xBA;  // Ctrl-PgUp
  return t;
}

constexpr std::array<uint8_t, 256> kScanCodes = make_table();

}  // namespace

uint8_t key_code(BiosKey key) {
  const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
  if (ch != 0) return ch;
  const uint8_t scan = static_cast<uint8_t>(key >> 8);
  return scan == 0 ? 0x0D : kScanCodes[scan];
}

uint8_t key_read(Machine& m) { return key_code(kbd_wait(m)); }

}  // namespace zev

// The key codes of the full-screen editor: a key's character code, or for
// an extended key (character 0) a code chosen by its scan code.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zev {

struct Machine;

namespace keycode {
constexpr uint8_t kCtrlA = 0x01, kCtrlC = 0x03, kCtrlD = 0x04, kCtrlE = 0x05, kCtrlF = 0x06,
                  kCtrlG = 0x07, kBackspace = 0x08, kCtrlK = 0x0B, kCtrlL = 0x0C, kEnter = 0x0D,
                  kCtrlQ = 0x11, kCtrlR = 0x12, kCtrlS = 0x13, kCtrlV = 0x16, kCtrlW = 0x17,
                  kCtrlX = 0x18, kCtrlY = 0x19, kRubout = 0x7F, kHome = 0x8A, kLeft = 0x8B,
                  kEnd = 0x8C, kUp = 0x8D, kDown = 0x8E, kShiftTab = 0x8F, kPgUp = 0x9A,
                  kRight = 0x9B, kPgDn = 0x9C, kIns = 0x9D, kDel = 0x9E;
}

// The code of a key as the keyboard service reports it: the character code
// when it is not 0; else Enter for scan code 0, else the code of the scan
// code (0 for keys that have none).
uint8_t key_code(BiosKey key);
// Waits for a key and returns its code.
uint8_t key_read(Machine& m);

}  // namespace zev

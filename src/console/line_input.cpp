// The line editor of ACCEPT and INPUT.
#include "console/line_input.h"

#include "console/alternate_file.h"
#include "console/forms/key_codes.h"
#include "console/output.h"
#include "console/screen_driver.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace zev {

namespace {

constexpr uint8_t kBackspace = 0x08, kCtrlP = 0x10, kCtrlR = 0x12, kCtrlU = 0x15, kCtrlX = 0x18,
                  kEsc = 0x1B, kRubout = 0x7F, kEnter = 0x0D, kBell = 0x07;
// Sent to the printer and the alternate file for every erased character,
// which they cannot take back.
constexpr uint8_t kRuboutMark = '_';

// Erases the last character of the line where it was echoed: the screen
// cell is blanked while the console is on (whatever the channel mask),
// the printer and the alternate file get the rubout mark.
void erase_one(Machine& m) {
  if (flag_test(m, flag::kConsole)) scr_backspace(m);
  if (flag_test(m, flag::kPrint)) prn_putc(m, kRuboutMark);
  if (flag_test(m, flag::kAlternate) && m.console.alt_handle != kNoFile) alt_putc(m, kRuboutMark);
}

bool lead_of_pair(uint8_t c) { return kDoubleByteMode != 0 && c >= 0x80 && c <= 0x9F; }

}  // namespace

int line_input(Machine& m, uint8_t* buffer) {
  // The cursor shows where the next character goes while the line is read.
  m.platform.scr_show_cursor(true);
  int n = 0;
  for (;;) {
    const uint8_t c = key_read(m);
    switch (c) {
      case kEnter:
      case kCtrlR:
        out_char(m, '\r');
        buffer[n] = 0;
        m.platform.scr_show_cursor(false);
        return n;
      case kBackspace:
      case kRubout:
        if (n > 0) {
          erase_one(m);
          --n;
        }
        break;
      case kCtrlX:
      case kCtrlU:
        while (n > 0) {
          kbd_poll_interrupts(m);
          erase_one(m);
          --n;
        }
        break;
      case kEsc:
        if (flag_test(m, flag::kEscape)) confirm_escape_key(m);
        out_newline(m);
        out_char(m, ':');
        n = 0;
        break;
      case kCtrlP:
        flag_switch(m, flag::kPrint);
        break;
      default:
        if (n >= kLineInputMax) {
          scr_putc(m, kBell);
        } else if (lead_of_pair(c)) {
          const uint8_t second = key_read(m);
          if (n + 2 > kLineInputMax) {
            scr_putc(m, kBell);
            break;
          }
          buffer[n++] = c;
          buffer[n++] = second;
          out_char(m, c);
          out_char(m, second);
        } else if (c >= 0x20 && c <= 0x7E) {
          buffer[n++] = c;
          out_char(m, c);
        }
        break;
    }
  }
}

}  // namespace zev

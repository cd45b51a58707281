// WAIT: waits for one key.
#include "console/output.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace zev {

namespace {
constexpr uint8_t kCtrlP = 0x10;
constexpr int kPrintFlag = 10;
}  // namespace

void op_wait(Machine& m) {
  // WAIT TO a variable stores the key; it arrives with the variable store.
  if (m.regs.operand != 0) report_error(m, err::kUnrecognizedDcode);
  out_newline(m);
  out_string(m, "Waiting ");
  for (;;) {
    uint8_t c = static_cast<uint8_t>(kbd_wait(m) & 0xFF);
    if (c != kCtrlP) break;
    // Ctrl-P switches the printer and the wait goes on.
    if (m.flags.test(kPrintFlag)) {
      m.flags.word &= static_cast<uint16_t>(~(1u << kPrintFlag));
      m.console.mask &= 5;
    } else {
      m.flags.word |= 1u << kPrintFlag;
      m.console.mask |= channel::kPrinter;
    }
  }
}

}  // namespace zev

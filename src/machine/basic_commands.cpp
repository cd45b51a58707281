// The handlers that belong to no command: invalid opcodes, no-ops and the
// constants.
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

void op_invalid(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

// Opcodes whose commands this run-time does not carry out yet.
void op_unbuilt(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

void op_nop(Machine&) {}

void op_short_constant(Machine& m) {
  uint16_t v = m.regs.operand;
  if (v & 0x80) {
    vs_push_logical(m, (v & 0x100) != 0);
    return;
  }
  uint8_t text[2];
  int n = 0;
  if (v >> 8) text[n++] = static_cast<uint8_t>(v >> 8);
  if (v & 0xFF) text[n++] = static_cast<uint8_t>(v & 0xFF);
  vs_push_value(m, tag::kChar, text, n);
}

void op_integer_constant(Machine& m) { vs_push_unsigned(m, m.regs.operand); }

}  // namespace zev

// WAIT and WAIT TO: "Waiting " and one key, which WAIT TO echoes and
// stores as a one-character text.
#include "console/forms/key_codes.h"
#include "console/output.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {
constexpr uint8_t kCtrlP = 0x10, kEsc = 0x1B;
}  // namespace

// Operand 1: WAIT TO, the variable's name pushed before the instruction.
void op_wait(Machine& m) {
  uint8_t c;
  for (;;) {
    out_newline(m);
    out_string(m, "Waiting ");
    // Ctrl-P switches the printer and the wait goes on.
    m.platform.scr_show_cursor(true);
    do {
      c = key_read(m);
      if (c == kCtrlP) flag_switch(m, flag::kPrint);
    } while (c == kCtrlP);
    m.platform.scr_show_cursor(false);
    if (c != kEsc || !flag_test(m, flag::kEscape)) break;
    // Esc asks to end the run; when the run goes on, the wait starts again.
    confirm_escape_key(m);
  }
  // Control keys are kept as a space; a key without a character keeps the
  // editor's code of its scan code.
  if (c < 0x20) c = ' ';
  if (m.regs.operand == 0) return;
  out_char(m, c);
  char* name = var_pop_name(m);
  const uint8_t value[3] = {tag::kChar, c, 0};
  var_store(m, value + 1, name, 1);
}

}  // namespace zev

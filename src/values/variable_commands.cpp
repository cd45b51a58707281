// The instructions of the variable store: push by name, STORE, RELEASE,
// RELEASE ALL and CLEAR.
#include <cstring>

#include "console/screen_driver.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/run_end.h"
#include "machine/settings.h"
#include "platform/ascii.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {
constexpr int kNameNotCharacter = 23;
}

// Operand: prefix code 0-3. Pops the name, pushes its value (U when it
// names nothing). The result lands where the name was, so the lookup works
// on its own copy of the name. The dispatch loop runs a character literal
// followed by this instruction as one step with the same effect
// (var_push_by_key on the literal's key): the two change together.
void op_push_name(Machine& m) {
  const uint8_t* name = vs_pop(m);
  if (vs_type(name) != tag::kChar) report_error(m, kNameNotCharacter, reinterpret_cast<const char*>(name));
  var_push_by_name(m, reinterpret_cast<const char*>(name), m.regs.operand);
}

// Operand: number of names. Pops the value, then the names, and stores the
// value in each, in the order they are popped. Nothing is pushed, so the
// popped value stays readable above the names.
void op_store(Machine& m) {
  // The value ends with the 0 that was the top.
  const int end = m.stack.top;
  const uint8_t* value = vs_pop(m);
  const int length = static_cast<int>(m.stack.block + end - value);
  for (int i = 0; i < m.regs.operand; ++i) var_store(m, value, var_pop_name(m), length);
}

// Operand: number of names. Frees each named variable; unknown names are
// ignored.
void op_release(Machine& m) {
  for (int i = 0; i < m.regs.operand; ++i) {
    char* name = var_pop_name(m);
    ascii_upper_text(name);
    const int entry = var_find(m.vars, name);
    if (entry >= 0) var_free(m.vars, entry);
  }
}

// Operand: 0 all, 1 LIKE, 2 EXCEPT (both pop a skeleton).
void op_release_all(Machine& m) {
  const int mode = m.regs.operand;
  if (mode > 2) report_error(m, err::kUnrecognizedDcode);
  Skeleton k{};
  if (mode != 0) {
    const uint8_t* text = vs_pop(m);
    if (vs_type(text) != tag::kChar) report_error(m, kNameNotCharacter, reinterpret_cast<const char*>(text));
    var_skeleton_make(m, text, k);
  }
  for (int e = var_next_used(m.vars, -1); e >= 0; e = var_next_used(m.vars, e))
    if (var_skeleton_selects(m.vars, e, k, static_cast<SkeletonMode>(mode))) var_free(m.vars, e);
}

// Operand 0: the format procedure off, every variable freed, the databases
// of both work areas closed, PRIMARY selected. Any other operand empties
// the GET list only.
void op_clear(Machine& m) {
  if (m.regs.operand != 0) {
    get_list_clear(m);
    return;
  }
  flag_clear(m, flag::kFormatActive);
  var_clear_all(m.vars);
  db_close_all(m);
  m.current_area = 0;
}

}  // namespace zev

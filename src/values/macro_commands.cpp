// The two macro instructions: MACRO_SUBST puts a character variable's text
// where &name stood, MACRO_EXPR compiles a text as an expression and runs
// it; and the runner of compiled expressions both MACRO_EXPR and INPUT use.
#include <cstring>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/pager.h"
#include "values/expr_compiler.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr Handler kHandlers[128] = {
#define OP(value, name, shape, handler, operand, pops, pushes) handler,
#include "machine/opcodes.def"
#undef OP
};

constexpr uint8_t kDisplayValue = OP_DISPLAY_VALUE;

}  // namespace

void expr_run(Machine& m, const CompiledExpr& code) {
  const Registers saved = m.regs;
  for (int i = 0; i < code.instructions; ++i) {
    const uint8_t* p = code.code + 3 * i;
    const uint8_t op = p[0];
    const uint16_t operand = static_cast<uint16_t>(p[1] | (p[2] << 8));
    if (op & 0x80) {
      // Operands the compiler wrote lie inside the pool; the bound keeps
      // any other in it too.
      push_literal_text(m, code.literals + (operand % kExprLiteralBytes), code.literals + kExprLiteralBytes);
      continue;
    }
    if (op == kExprEnd || op == kDisplayValue) break;
    m.regs.opcode = op;
    m.regs.operand = operand;
    kHandlers[op](m);
    m.regs.result = HandlerResult::Next;
  }
  m.regs = saved;
}

void expr_evaluate(Machine& m, const uint8_t* text, int length) {
  CompiledExpr code;
  if (!expr_compile(text, length, code)) {
    vs_push_error(m);
    return;
  }
  expr_run(m, code);
}

// Pops the text; pushes the value of the expression it holds, or X when it
// holds none (the error is reported where the value is used).
void op_macro_expr(Machine& m) {
  uint8_t* text = vs_pop(m);
  if (vs_type(text) != tag::kChar) {
    vs_push_error(m);
    return;
  }
  expr_evaluate(m, text, vs_content_length(text));
}

// Pops a name. A character variable of that name (at most 10 characters,
// any case) gives its text; a variable of another type is error 9. Any
// other name comes back as the text &name, or &name. when the operand is 1,
// in the case it was written.
void op_macro_subst(Machine& m) {
  uint8_t* name = vs_pop(m);
  const int n = vs_content_length(name);
  if (n <= kVariableNameLength) {
    char key[kVariableNameLength + 1];
    for (int i = 0; i < n; ++i)
      key[i] = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    key[n] = 0;
    const int entry = var_find(m.vars, key);
    if (entry >= 0) {
      uint8_t value[kStoredValueMax + 1];
      const int length = var_read(m.vars, entry, value);
      if (value[0] != tag::kChar) report_error(m, err::kMacroNotCharacter, key);
      vs_push_value(m, tag::kChar, value + 1, length - 1);
      return;
    }
  }
  // The new value starts where the name's tag was: the name moves up by
  // one byte to make room for the & in front of it, after the room is
  // known to be there.
  const bool dot = m.regs.operand == 1;
  uint8_t* first = vs_push_space(m, n + 3 + (dot ? 1 : 0));
  std::memmove(first + 2, name, static_cast<size_t>(n));
  first[0] = tag::kChar;
  first[1] = '&';
  if (dot) first[n + 2] = '.';
  first[n + 2 + (dot ? 1 : 0)] = 0;
}

}  // namespace zev

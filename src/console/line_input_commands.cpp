// ACCEPT and INPUT: a prompt, the ":" mark and a line read by line_input,
// stored into a memory variable: as typed (ACCEPT) or as the value of the
// expression typed (INPUT, which asks again until one is typed).
#include <cstring>

#include "console/line_input.h"
#include "console/output.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/expr_compiler.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr const char* kRetryMessage = "Syntax Error !! Please enter again ";

// The variable name (copied aside: later pushes overwrite the popped
// text), then the prompt when the operand says there is one, printed.
void begin_line_command(Machine& m, char* name) {
  out_newline(m);
  const char* popped = var_pop_name(m);
  std::strncpy(name, popped, kVariableNameLength);
  name[kVariableNameLength] = 0;
  if (m.regs.operand == 1) {
    const uint8_t* prompt = vs_pop(m);
    if (vs_type(prompt) != tag::kChar) report_error(m, err::kCharacterExpected);
    out_string(m, prompt);
  }
}

}  // namespace

// ACCEPT ["prompt"] TO name: the line as a character value; an empty line
// gives a single space.
void op_accept(Machine& m) {
  char name[kVariableNameLength + 1];
  begin_line_command(m, name);
  out_char(m, ':');
  // Tag, text and its 0.
  uint8_t value[kLineBufferSize + 1];
  value[0] = tag::kChar;
  int n = line_input(m, value + 1);
  if (n == 0) {
    value[1] = ' ';
    value[2] = 0;
    n = 1;
  }
  var_store(m, value + 1, name, n);
}

// INPUT ["prompt"] TO name: the line is compiled and evaluated as an
// expression; a text that does not compile, or whose value is undefined or
// an error, brings the retry message and a new ":" (the prompt is not
// repeated). Any other value, of whatever type, is stored.
void op_input(Machine& m) {
  char name[kVariableNameLength + 1];
  begin_line_command(m, name);
  uint8_t line[kLineBufferSize];
  for (;;) {
    out_char(m, ':');
    const int n = line_input(m, line);
    expr_evaluate(m, line, n);
    const int end = m.stack.top;
    const uint8_t* value = vs_pop(m);
    if (!vs_undefined_or_error(value)) {
      var_store(m, value, name, static_cast<int>(m.stack.block + end - value));
      return;
    }
    out_newline(m);
    out_string(m, kRetryMessage);
    out_newline(m);
  }
}

}  // namespace zev

// A command or a clause held in a macro (&cmd at the start of a line,
// LOCATE &cond): the run-time compiles no commands, so each text the
// variable may hold is compiled in a branch of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/program_state.h"

namespace zev::compiler {

// A macro of a statement: `&` at amp, the name, an optional swallowed '.',
// and end just after them.
struct MacroAt {
  size_t amp = 0;
  size_t end = 0;
  std::string name;
  bool dot = false;
};

// The macros of text from `from` on, outside quoted text.
std::vector<MacroAt> macros_in(std::string_view text, size_t from);

// Compiles the statement at the cursor, which stands on the '&'.
void command_macro(ProcCompiler& pc, Cursor& cur, Fragment& f, int column);

}  // namespace zev::compiler

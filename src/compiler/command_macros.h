// A command held in a macro (&cmd at the start of a line): the run-time
// compiles no commands, so each text the variable may hold is compiled in a
// branch of its own.
#pragma once

#include "compiler/program_state.h"

namespace zev::compiler {

// Compiles the statement at the cursor, which stands on the '&'.
void command_macro(ProcCompiler& pc, Cursor& cur, Fragment& f, int column);

}  // namespace zev::compiler

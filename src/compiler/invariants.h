// The compiler's checks on its own code, on each procedure before it is
// placed: every statement leaves the value stack as deep as it found it,
// every jump lands inside its procedure, every call names a procedure
// with code, and every literal lies whole inside the window it is read from.
#pragma once

#include <deque>

#include "compiler/diagnostics.h"
#include "compiler/program_state.h"
#include "dcode/dcode_text.h"

namespace zev::compiler {

// Adds an error at the statement's line for each statement that breaks an
// invariant (one message per statement and invariant); true when all hold.
// A broken one is a fault of the compiler: the error keeps anything from
// being written.
// procs are all the procedures of the program, which calls name by number.
bool check_invariants(const Procedure& p, const std::deque<Procedure>& procs, const dcode::Bytes& literals,
                      Diagnostics& diags);

}  // namespace zev::compiler

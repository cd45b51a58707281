// Jumps longer than a jump's signed 16-bit reach: islands of plain jumps
// placed through a long procedure, which such a jump goes through in turn.
#pragma once

#include "compiler/program_state.h"

namespace zev::compiler {

// Rewrites the procedure so that every jump reaches its target through
// islands no further apart than a jump can go; labels and the statement
// map follow the moved instructions. A procedure with no long jump is
// left as it is.
void add_jump_islands(Procedure& p);

}  // namespace zev::compiler

// The pieces of the error reporter's status report that other subsystems
// own: the variable listing and the closing step (the work areas report
// themselves through db_status_report).
#pragma once

namespace zev {

struct Machine;

// The DISPLAY MEMORY listing.
void display_memory(Machine& m);
// CLEAR with operand 0: variables released, databases written and closed,
// PRIMARY selected, the format procedure off.
void clear_for_reporter(Machine& m);

}  // namespace zev

// The pieces of the error reporter's status report that other subsystems
// own: the variable listing, the work areas, and the closing step.
#pragma once

namespace zev {

struct Machine;

// The DISPLAY MEMORY listing.
void display_memory(Machine& m);
// "Primary"/"Secondary" data base structure and current record for each
// work area with a database open, or "            None".
void status_report_databases(Machine& m);
// CLEAR with operand 0: variables released, databases written and closed,
// PRIMARY selected, the format procedure off.
void clear_for_reporter(Machine& m);

}  // namespace zev

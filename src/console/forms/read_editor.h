// READ proper: the full-screen editor over the pending GETs and the store
// of the edited values into fields and memory variables.
#pragma once

namespace zev {

struct Machine;

// Runs the editor over the GET list, empties the list and stores every
// entry the user changed. Sets stored[area] for each work area (0, 1)
// whose field was replaced.
void read_proper(Machine& m, bool stored[2]);

}  // namespace zev

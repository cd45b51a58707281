// Before the run waits for the user, everything it has changed reaches the
// disk: a run killed while a menu waits keeps every record it stored.
#pragma once

namespace zev {

struct Machine;

// Every open database (changed window, end mark and header), every open
// master index (changed nodes, header) and the alternate file's block
// being filled, written as closing would write them now, then synced.
// Costs nothing when nothing changed since the last call.
void write_back_before_wait(Machine& m);

}  // namespace zev

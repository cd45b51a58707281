// The steps of COPY and APPEND FROM that the shared scratch opcodes and
// the end of a run reach.
#pragma once

namespace zev {

struct Machine;

// Next source record of APPEND FROM: the tentative record dropped unless
// kept, the source advanced, the next tentative record appended.
void append_next_source_record(Machine& m);
// An APPEND FROM cut short: the unkept tentative record dropped, the
// pointer on the last record.
void append_abandon(Machine& m);
// Finishes COPY's target: the database closed with its count, or the text
// given its end mark and closed.
void copy_finish(Machine& m);

}  // namespace zev

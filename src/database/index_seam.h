// Where index order plugs into the database engine. A work area reads in
// key order while its master index is open (DbSlot::index_open); the
// engine then takes its record numbers from these operations instead of
// counting. The index code defines them; until it does, opening an index
// is refused as an unbuilt command and the others are never reached.
#pragma once

#include <cstdint>

#include "database/work_area.h"
#include "machine/machine.h"

namespace zev {

// True when the area (0 or 1) has its master index open.
inline bool ndx_in_use(const Machine& m, int area) {
  return area >= 0 && area < kScratchSlot && m.db.slot[area].index_open;
}
// Opens index name slot 0 of the current area as its master index.
void ndx_open(Machine& m);
// Writes back and closes the current area's index.
void ndx_close(Machine& m);
// The master index of the area, when open, written back and synced as
// closing would write it at this point; it stays open.
void ndx_write_back(Machine& m, int area);
// Record number of the first entry in key order, made the current entry;
// 1 when the index holds no entries.
uint16_t ndx_first(Machine& m);
// The same for the last entry.
uint16_t ndx_last(Machine& m);
// The next entry's record number in that direction; at the end of the index
// it sets the end flag (forward) or the top flag (backward) of the current
// area and returns the pointer unchanged.
uint16_t ndx_step(Machine& m, Direction d);
// Makes the entry of the current record (its key and number n) current;
// error 58 with the master index's name when it is missing.
void ndx_find_record(Machine& m, uint16_t n);
// Keys of the current record brought into every index of the area: a new
// record when `changed` is false.
void ndx_record_changed(Machine& m, bool changed);

}  // namespace zev

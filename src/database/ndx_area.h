// The index side of the work areas: each area's open master index with its
// compiled key, and the operations the database engine and the index
// commands call (opening and closing, key order, FIND, keeping every index
// of an area up to date, building).
//
// The database engine reaches these through database/index_seam.h
// (ndx_open, ndx_close, ndx_first, ndx_last, ndx_step, ndx_find_record,
// ndx_record_changed); the index commands through the rest.
#pragma once

#include <cstdint>

#include "database/key_expr.h"
#include "database/ndx_tree.h"

namespace zev {

struct Machine;

// The tree's failures go to the run-time's error reporter.
class ReporterFailure : public NdxFailure {
 public:
  Machine* machine = nullptr;
  [[noreturn]] void fail(int number, const char* extra) override;
};

struct IndexArea {
  NdxIndex index;
  uint8_t key_list[kKeyListSize] = {kKeyListEnd};
};

struct IndexEngine {
  IndexArea area[2];
  ReporterFailure failure;
};

// The area's index, bound to the machine's platform and reporter.
IndexArea& ndx_area(Machine& m, int area);

// FIND of a text (its content bytes, `length` of them): error 62 without
// an index; the record pointer on the first match in key order, or 0 with
// the end flag set.
void ndx_find(Machine& m, const uint8_t* text, int length);
// Creates the file in index slot 0 of the current area from `expression`
// and fills it from every record, its nodes kept in memory until the file
// closes; for a large file the other work area is closed first and opened
// again afterwards.
void ndx_build(Machine& m, const char* expression);
// The current record's entry moved to its new key (error 65 when the
// current entry belongs to another record).
void ndx_replace_key(Machine& m);
// The current record's key inserted into the open index.
void ndx_add_key(Machine& m);
// REINDEX of the current area, whose master index is open: every index of
// the area built afresh from its own key expression, the master open again
// afterwards and the pointer on its first record.
void ndx_reindex(Machine& m);

}  // namespace zev

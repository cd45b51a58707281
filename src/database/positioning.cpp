// The record pointer of the current work area: GOTO, GO TOP, GO BOTTOM,
// skipping in file order or key order with the skip-deleted setting, and
// the deletion mark. Moves that run off either end set the end or the top
// flag and leave the pointer on the last record reached; they are not
// errors.
#include <cassert>

#include "database/index_seam.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace zev {

namespace {

void clear_ends(DbSlot& s) {
  s.end_flag = false;
  s.top_flag = false;
}

bool skip_deleted(const Machine& m) { return flag_test(m, flag::kDeleted); }

// db_current, in line.
DbSlot& db_current_slot(Machine& m) { return m.db.slot[m.current_area]; }

// db_position of the current area, with its common case in line.
void position(Machine& m, uint16_t n) {
  if (!db_position_in_window(db_current_slot(m), n)) db_position(m, m.current_area, n);
}

}  // namespace

bool db_is_deleted(const DbSlot& s) {
  return s.open && s.record_pointer != 0 && s.window.data[s.image] == kDeletedMark;
}

void db_goto(Machine& m, uint16_t n) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  if (n == 0 || n > db_record_count(s)) report_error(m, err::kRecordOutOfRange, s.file_name);
  clear_ends(s);
  s.record_pointer = n;
  db_position(m, m.current_area, n);
  if (ndx_in_use(m, m.current_area)) ndx_find_record(m, n);
  assert(db_check_invariants(m, m.current_area));
}

void db_go_top(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  if (db_record_count(s) == 0) return;
  const uint16_t n = ndx_in_use(m, m.current_area) ? ndx_first(m) : 1;
  s.record_pointer = n;
  db_position(m, m.current_area, n);
  clear_ends(s);
  if (skip_deleted(m))
    while (db_is_deleted(s) && !s.end_flag) db_skip_one(m, Direction::Forward);
  assert(db_check_invariants(m, m.current_area));
}

void db_go_bottom(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  const uint16_t count = db_record_count(s);
  if (count == 0) return;
  // Deleted records are not passed over here, whatever skip-deleted says.
  const uint16_t n = ndx_in_use(m, m.current_area) ? ndx_last(m) : count;
  s.record_pointer = n;
  db_position(m, m.current_area, n);
  clear_ends(s);
}

void db_skip_one(Machine& m, Direction d) {
  DbSlot& s = db_current(m);
  uint16_t n = s.record_pointer;
  clear_ends(s);
  if (ndx_in_use(m, m.current_area)) {
    n = ndx_step(m, d);
  } else if (d == Direction::Forward) {
    if (n + 1 > db_record_count(s)) {
      s.end_flag = true;
    } else {
      ++n;
    }
  } else if (n <= 1) {
    s.top_flag = true;
  } else {
    --n;
  }
  if (!s.end_flag && !s.top_flag) {
    s.record_pointer = n;
    db_position(m, m.current_area, n);
  }
}

namespace {

[[gnu::noinline]] void skip_by(Machine& m, int32_t n) {
  DbSlot& s = db_current_slot(m);
  if (!s.open) db_require_in_use(m);
  const Direction d = n > 0 ? Direction::Forward : Direction::Backward;
  const int64_t count = n > 0 ? static_cast<int64_t>(n) : -static_cast<int64_t>(n);
  if (s.record_pointer == 0) {
    if (d == Direction::Forward) {
      db_go_bottom(m);
    } else {
      db_go_top(m);
    }
    if (s.record_pointer == 0) return;
  }
  clear_ends(s);
  if (ndx_in_use(m, m.current_area)) {
    for (int64_t i = 0; i < count && !db_at_end(s); ++i) s.record_pointer = ndx_step(m, d);
  } else {
    const int64_t records = db_record_count(s);
    int64_t target = d == Direction::Forward ? s.record_pointer + count : s.record_pointer - count;
    if (target > records) {
      target = records;
      s.end_flag = true;
    } else if (target < 1) {
      target = 1;
      s.top_flag = true;
    }
    s.record_pointer = static_cast<uint16_t>(target);
  }
  position(m, s.record_pointer);
  const bool hide = skip_deleted(m);
  while (hide && db_is_deleted(s) && !db_at_end(s)) db_skip_one(m, d);
  // A backward skip that ends on a deleted first record settles on the
  // first record that is not deleted, with the top flag clear.
  if (d == Direction::Backward && hide && s.top_flag && db_is_deleted(s)) {
    s.top_flag = false;
    while (!s.end_flag && db_is_deleted(s)) db_skip_one(m, Direction::Forward);
  }
  assert(db_check_invariants(m, m.current_area));
}

}  // namespace

void db_skip(Machine& m, int32_t n) {
  DbSlot& s = db_current_slot(m);
  // The step of a record loop in file order, one record on from one before
  // the last: what skip_by does then, without its other cases.
  if (n == 1 && s.open && s.record_pointer != 0 && s.record_pointer < db_record_count(s) &&
      !ndx_in_use(m, m.current_area)) {
    clear_ends(s);
    position(m, ++s.record_pointer);
    while (skip_deleted(m) && db_is_deleted(s) && !db_at_end(s)) db_skip_one(m, Direction::Forward);
    assert(db_check_invariants(m, m.current_area));
    return;
  }
  skip_by(m, n);
}

void db_mark(Machine& m, bool recall) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  if (s.record_pointer == 0) return;  // an empty file has no record to mark
  uint8_t& mark = s.window.data[s.image];
  const bool deleted = mark == kDeletedMark;
  if (recall == deleted) {
    // Only the mark changes: the window is written back, but the header and
    // its date of last update stay as they are.
    mark = recall ? kLiveMark : kDeletedMark;
    s.end_flag = false;
    s.window.changed = true;
  }
}

}  // namespace zev

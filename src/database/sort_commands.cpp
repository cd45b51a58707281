// SORT: a new database of the current one's live records in the order of a
// key, through a temporary index (TEMP.$$$ on the target's drive) walked in
// key order and the scratch slot. The new file is written under a work
// name beside the target and renamed into place only once it is complete.
#include <cstdio>
#include <cstring>

#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "database/work_file.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr const char* kTempIndex = "TEMP.$$$";
constexpr const char* kWorkName = "SORTNEW.$$$";
constexpr int kPollEvery = 256;

// Creates the new file in the scratch slot with the current database's
// structure and no records; the slot keeps the target's name for errors.
void scratch_create(Machine& m, const char* target, const char* work) {
  DbSlot& s = m.db.slot[kScratchSlot];
  std::memcpy(s.header, db_current(m).header, sizeof s.header);
  std::memcpy(s.file_name, target, kFileNameSize);
  db_create(m, kScratchSlot, work);
}

// From the current record to the end in that direction, every record not
// deleted appended to the scratch slot's file.
void copy_in_key_order(Machine& m, bool descending) {
  DbSlot& s = db_current(m);
  DbSlot& to = m.db.slot[kScratchSlot];
  if (db_record_count(s) == 0) return;
  const Direction d = descending ? Direction::Backward : Direction::Forward;
  for (uint32_t n = 1; !db_at_end(s); ++n) {
    if (n % kPollEvery == 0) kbd_poll_interrupts(m);
    if (!db_is_deleted(s)) {
      db_append_blank(m, kScratchSlot);
      std::memcpy(db_record(to), db_record(s), s.record_length);
    }
    db_skip_one(m, d);
  }
}

}  // namespace

void op_sort(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  const bool descending = m.regs.operand != 0;
  char target[kFileNameSize];
  file_name_pop(m, ext::kDatabase, target);
  // The new file takes the target's place: not that of a file open under
  // another drive letter of the same directory.
  if (file_in_use(m, target)) report_error(m, err::kAlreadyOpen, target);

  char master[kFileNameSize] = {};
  const bool had_master = ndx_in_use(m, m.current_area);
  if (had_master) {
    std::memcpy(master, s.index_names[0], kFileNameSize);
    ndx_close(m);
  }

  uint8_t* key = vs_pop(m);
  m.stack.slot_a = key;
  if (vs_undefined_or_error(key)) report_error_10(m);
  vs_require_type(m, tag::kChar);
  char expression[kKeyExpressionMax + 2];
  std::strncpy(expression, reinterpret_cast<const char*>(key), sizeof expression - 1);
  expression[sizeof expression - 1] = 0;

  char temp_index[kFileNameSize];
  std::snprintf(temp_index, sizeof temp_index, "%c:%s", target[0], kTempIndex);
  if (file_in_use(m, temp_index)) report_error(m, err::kAlreadyOpen, temp_index);
  char work[kWorkNameSize];
  work_file_name(target, kWorkName, work);
  if (file_in_use(m, work)) report_error(m, err::kAlreadyOpen, work);

  std::memcpy(s.index_names[0], temp_index, kFileNameSize);
  ndx_build(m, expression);
  ndx_open(m);
  // The build left the window on its last record: the pointer and the
  // window agree again before anything can fail.
  if (descending) {
    db_go_bottom(m);
  } else {
    db_go_top(m);
  }

  // A run that ends part way leaves no half-sorted file: the work file
  // goes, and the target is as it was.
  work_file_commit(m, work, target, [&] {
    scratch_create(m, target, work);
    copy_in_key_order(m, descending);
    db_close(m, kScratchSlot);
  });

  ndx_close(m);
  m.platform.file_delete(temp_index);
  if (had_master) {
    std::memcpy(s.index_names[0], master, kFileNameSize);
    ndx_open(m);
  }
  db_go_top(m);
}

}  // namespace zev

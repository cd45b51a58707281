// SORT: a new database of the current one's live records in the order of a
// key, through a temporary index (TEMP.$$$ on the target's drive) walked in
// key order and the scratch slot. The new file is written under a work
// name beside the target and renamed into place only once it is complete.
#include <cstdio>
#include <cstring>

#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/run_end.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr const char* kTempIndex = "TEMP.$$$";
constexpr const char* kWorkName = "SORTNEW.$$$";
// Drive, ':', a directory part of at most the 12 characters a formed name
// holds, and the work name.
constexpr int kWorkNameSize = kFileNameSize + 12;
constexpr int kPollEvery = 256;

// `name` with its last part (after the drive or the last '\') replaced by
// `last`: a file in the same directory.
void sibling_name(const char* name, const char* last, char* out, int size) {
  int cut = 0;
  for (int i = 0; name[i]; ++i)
    if (name[i] == ':' || name[i] == '\\') cut = i + 1;
  std::snprintf(out, static_cast<size_t>(size), "%.*s%s", cut, name, last);
}

// Opens the scratch slot on a new file with the current database's
// structure and no records: the header image copied with a record count of
// 0 and marked changed, the window at base 0 holding the header bytes.
// The slot's name is the target's, so that errors name it.
void scratch_create(Machine& m, const char* target, const char* work) {
  DbSlot& from = db_current(m);
  DbSlot& s = m.db.slot[kScratchSlot];
  const int handle = m.platform.file_create(work);
  if (handle < 0) report_error(m, err::kCreate, target);
  std::memcpy(s.file_name, target, kFileNameSize);
  s.handle = handle;
  std::memcpy(s.header, from.header, sizeof s.header);
  s.header[kDbfCountOffset] = 0;
  s.header[kDbfCountOffset + 1] = 0;
  s.record_length = from.record_length;
  s.field_count = from.field_count;
  std::memcpy(s.fields, from.fields, sizeof s.fields);
  s.last_found = 0;
  s.changed_length = 0;
  SectorWindow& w = s.window;
  std::memcpy(w.data, s.header, kDbfHeaderSize);
  w.base = 0;
  w.count = 2;  // the header reaches into sector 1
  w.changed = false;
  w.missing = 0;
  w.valid = true;
  s.scan_reloads = 0;
  sector_cache_forget(*m.db.cache, kScratchSlot);
  s.record_pointer = 0;
  s.image = 0;
  s.end_flag = s.top_flag = true;
  s.index_open = false;
  s.open = true;
  s.header_changed = true;
  s.record_changed = false;
}

// Puts the complete work file in the target's place. The old target goes
// first, since a rename never replaces a file.
void work_file_into_place(Machine& m, const char* work, const char* target) {
  Platform& p = m.platform;
  if (db_file_exists(m, target)) p.file_delete(target);
  if (p.file_rename(work, target) != 0) report_error(m, err::kCreate, target);
}

void copy_in_key_order(Machine& m, bool descending) {
  DbSlot& s = db_current(m);
  DbSlot& to = m.db.slot[kScratchSlot];
  if (descending) {
    db_go_bottom(m);
  } else {
    db_go_top(m);
  }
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
  char target[kFileNameSize];
  file_name_pop(m, ext::kDatabase, target);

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
  if (file_is_open(m, temp_index)) report_error(m, err::kAlreadyOpen, temp_index);
  char work[kWorkNameSize];
  sibling_name(target, kWorkName, work, sizeof work);
  if (file_is_open(m, work)) report_error(m, err::kAlreadyOpen, work);

  std::memcpy(s.index_names[0], temp_index, kFileNameSize);
  ndx_build(m, expression);
  ndx_open(m);

  // A run that ends part way leaves no half-sorted file: the work file
  // goes, and the target is as it was.
  try {
    scratch_create(m, target, work);
    copy_in_key_order(m, m.regs.operand != 0);
    db_close(m, kScratchSlot);
  } catch (const RunEnd&) {
    m.platform.file_delete(work);
    throw;
  }
  work_file_into_place(m, work, target);

  ndx_close(m);
  m.platform.file_delete(temp_index);
  if (had_master) {
    std::memcpy(s.index_names[0], master, kFileNameSize);
    ndx_open(m);
  }
  db_go_top(m);
}

}  // namespace zev

// TOTAL ON key TO file: the current database, in key order, condensed into
// one target record per group of equal keys, its numeric fields added up.
// The compiled loop chooses the records; these are its begin and record
// steps. The target is closed by the scratch-close step.
#include <cstring>

#include "database/bulk/bulk_match.h"
#include "database/bulk/bulk_state.h"
#include "database/bulk/scratch_area.h"
#include "database/coding.h"
#include "database/key_expr.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr int kNameSize = 16;

DbSlot& target(Machine& m) { return m.db.slot[kScratchSlot]; }

// A name copied out of the stack, upper-cased; one too long for a field
// name stays too long to match one.
void keep_name(Machine& m, char* out) {
  const char* name = var_pop_name(m);
  std::strncpy(out, name, kNameSize - 1);
  out[kNameSize - 1] = 0;
  ascii_upper_text(out);
}

// The FIELDS names against the two structures: each must be a field of
// the target, and a numeric one of the current database too.
void check_names(Machine& m, const DbSlot& target_structure, char (*names)[kNameSize], int n) {
  const DbSlot& src = db_current(m);
  for (int i = 0; i < n; ++i) {
    const FieldInfo* t = field_find(target_structure, names[i]);
    if (t == nullptr) report_error(m, err::kFieldNotFound, names[i]);
    if (t->type == 'N' && field_find(src, names[i]) == nullptr) report_error(m, err::kFieldNotFound, names[i]);
  }
}

bool named(char (*names)[kNameSize], int n, const char* name) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(names[i], name) == 0) return true;
  return false;
}

// Whether the key section at the head of the slot's mapping list uses the
// field numbered `number`. A group's key field is never added up: its sum
// would give the group another key, and the next record of the same key
// would then start a new group.
bool in_key(const DbSlot& s, int number) {
  for (const uint8_t* e = s.field_map; *e != kKeyListEnd; e += kKeyEntrySize)
    if ((get_u16(e + 4) & kKeyFieldMask) == number) return true;
  return false;
}

}  // namespace

// Operand: the number n of FIELDS names (0: every numeric field both files
// share). Below the names, the key text, then the target's name. Every
// name and the key are checked before the target is created or its
// records are discarded.
void op_total_begin(Machine& m) {
  db_require_in_use(m);
  bulk_abandon(m);
  scratch_close(m);
  const int n = m.regs.operand;
  if (n > kMaxFields) report_error(m, err::kUnrecognizedDcode);
  char names[kMaxFields][kNameSize];
  for (int i = n - 1; i >= 0; --i) keep_name(m, names[i]);
  BulkState& b = m.bulk;
  match_key_pop(m, b.match);
  scratch_name_pop(m, true);
  DbSlot& src = db_current(m);
  DbSlot& t = target(m);

  const bool existing = db_file_exists(m, t.file_name);
  if (existing) {
    db_open(m, kScratchSlot);
    b.scratch = ScratchUse::TotalTarget;
    check_names(m, t, names, n);
  } else {
    // A new target takes the current structure; its fields are checked
    // in the current header's image.
    check_names(m, src, names, n);
  }
  if (!existing) {
    std::memcpy(t.header, src.header, kDbfHeaderSize);
    put_u16(t.header + kDbfCountOffset, 0);
    db_create(m, kScratchSlot);
    b.scratch = ScratchUse::TotalTarget;
  }
  match_key_start(m, b.match);

  // '+' pairs: the named (or every) numeric field of both files but those
  // of the key, which reach each group's record as its other fields do.
  bool added[kMaxFields] = {};
  for (int i = 0; i < src.field_count; ++i) {
    const FieldInfo& f = src.fields[i];
    if (f.type != 'N' || (n > 0 && !named(names, n, f.name)) || in_key(src, i)) continue;
    const FieldInfo* g = field_find(t, f.name);
    if (g == nullptr || g->type != 'N') continue;
    match_add_pair(m, b.match, kMatchAdd, f, *g);
    added[i] = true;
  }
  match_end_section(m, b.match);
  // 'r' pairs: every other field of the current database that the target
  // has with the same type.
  for (int i = 0; i < src.field_count; ++i) {
    const FieldInfo& f = src.fields[i];
    const FieldInfo* g = field_find(t, f.name);
    if (added[i] || g == nullptr || g->type != f.type) continue;
    match_add_pair(m, b.match, kMatchReplace, f, *g);
  }
  match_end_section(m, b.match);

  if (existing) {
    // The records are discarded, the structure kept.
    put_u16(t.header + kDbfCountOffset, 0);
    t.header_changed = true;
    t.record_changed = true;
    t.record_pointer = 0;
  }
  t.count_follows_writes = true;
  db_go_top(m);
  b.total_first = true;
}

// Folds the current record into the target: into the target's current
// record when the keys match, else into a new one.
void op_total_record(Machine& m) {
  db_require_in_use(m);
  BulkState& b = m.bulk;
  if (b.scratch != ScratchUse::TotalTarget) report_error(m, err::kUnrecognizedDcode);
  DbSlot& src = db_current(m);
  if (src.record_pointer == 0) return;  // an empty file has no record to fold
  DbSlot& t = target(m);
  match_build_key(m, m.current_area);
  bool same = false;
  if (!b.total_first) {
    match_build_key(m, kScratchSlot);
    same = match_equal(m, b.match, kScratchSlot);
  }
  b.total_first = false;
  uint8_t from_fields[kMaxFields], to_fields[kMaxFields];
  if (same) {
    const int k = match_section_fields(src, 1, from_fields);
    match_section_fields(t, 1, to_fields);
    uint8_t* to = db_record(t);
    const uint8_t* from = db_record(src);
    for (int i = 0; i < k; ++i) {
      const FieldInfo& tf = t.fields[to_fields[i]];
      const FieldInfo& sf = src.fields[from_fields[i]];
      match_add_field(m, tf, to + tf.offset, sf, from + sf.offset);
    }
    t.window.changed = true;
    t.record_changed = true;
    return;
  }
  db_append_blank(m, kScratchSlot);
  uint8_t* to = db_record(t);
  const uint8_t* from = db_record(src);
  for (int section = 1; section <= 2; ++section) {
    const int k = match_section_fields(src, section, from_fields);
    match_section_fields(t, section, to_fields);
    for (int i = 0; i < k; ++i) {
      const FieldInfo& tf = t.fields[to_fields[i]];
      const FieldInfo& sf = src.fields[from_fields[i]];
      match_replace_field(tf, to + tf.offset, sf, from + sf.offset);
    }
  }
}

}  // namespace zev

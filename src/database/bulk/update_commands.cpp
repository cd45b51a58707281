// UPDATE FROM file ON key: fields of the current database added to (ADD)
// and replaced (REPLACE) from the source records of the same key, by
// merging the two files in key order or, with RANDOM, by looking each
// source record up in the current database's index. The whole pass is one
// instruction.
#include <cstring>

#include "database/bulk/bulk_match.h"
#include "database/bulk/bulk_state.h"
#include "database/bulk/scratch_area.h"
#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr uint16_t kPairBits = 0x3F;
constexpr int kAddShift = 6;
constexpr uint16_t kRandomBit = 0x1000;
constexpr int kNameSize = 16;
constexpr int kMaxNames = 64;

DbSlot& source(Machine& m) { return m.db.slot[kScratchSlot]; }

void keep_name(Machine& m, char* out) {
  const char* name = var_pop_name(m);
  std::strncpy(out, name, kNameSize - 1);
  out[kNameSize - 1] = 0;
  ascii_upper_text(out);
}

const FieldInfo& field_or_54(Machine& m, const DbSlot& s, const char* name) {
  const FieldInfo* f = field_find(s, name);
  if (f == nullptr) report_error(m, err::kBadFieldName, name);
  return *f;
}

// The next live source record after `at`, its key built; false after the
// last.
bool next_source(Machine& m, uint16_t& at) {
  DbSlot& s = source(m);
  const uint16_t count = db_record_count(s);
  while (at < count) {
    ++at;
    db_position(m, kScratchSlot, at);
    s.record_pointer = at;
    if (db_is_deleted(s)) continue;
    match_build_key(m, kScratchSlot);
    return true;
  }
  s.end_flag = true;
  return false;
}

// The current record, or the next live one after it, its key built; false
// at the end of the current database.
bool live_current(Machine& m) {
  DbSlot& a = db_current(m);
  while (!a.end_flag && a.record_pointer != 0 && db_is_deleted(a)) db_skip(m, 1);
  if (a.end_flag || a.record_pointer == 0) return false;
  match_build_key(m, m.current_area);
  return true;
}

// The RANDOM lookup of the source key in the master index; true on a live
// record of that key, made current.
bool find_source_key(Machine& m, const MatchKeys& keys) {
  DbSlot& s = source(m);
  const uint8_t* record = db_record(s);
  uint8_t text[kKeyBufferSize];
  int length;
  if (keys.numeric) {
    // The number as the source's key field holds it: the field of the
    // first key entry.
    const FieldInfo& f = s.fields[(s.field_map[4] | (s.field_map[5] << 8)) & kKeyFieldMask];
    length = f.length;
    std::memcpy(text, record + f.offset, static_cast<size_t>(length));
  } else {
    length = keys.scratch_length;
    std::memcpy(text, s.key_buffer, static_cast<size_t>(length));
    while (length > 1 && text[length - 1] == ' ') --length;
  }
  ndx_find(m, text, length);
  const DbSlot& a = db_current(m);
  return a.record_pointer != 0 && !a.end_flag && !db_is_deleted(a);
}

// The '+' and 'r' pairs applied to the current record, and the area's
// indexes brought up to date as REPLACE keeps them.
void update_record(Machine& m) {
  DbSlot& a = db_current(m);
  DbSlot& s = source(m);
  uint8_t* to = db_record(a);
  const uint8_t* from = db_record(s);
  std::memcpy(a.old_image, to, a.record_length);
  a.saved_image = true;
  a.changed_length = 0;
  uint8_t area_fields[kMaxFields], source_fields[kMaxFields];
  for (int section = 1; section <= 2; ++section) {
    const int k = match_section_fields(a, section, area_fields);
    match_section_fields(s, section, source_fields);
    for (int i = 0; i < k; ++i) {
      const FieldInfo& af = a.fields[area_fields[i]];
      const FieldInfo& sf = s.fields[source_fields[i]];
      if (section == 1)
        match_add_field(m, af, to + af.offset, sf, from + sf.offset);
      else
        match_replace_field(af, to + af.offset, sf, from + sf.offset);
      changed_field_add(a, af.name);
    }
  }
  a.window.changed = true;
  a.record_changed = true;
  if (ndx_in_use(m, m.current_area)) ndx_record_changed(m, true);
  a.saved_image = false;
  a.changed_length = 0;
}

}  // namespace

// Operand bits 0-5: REPLACE pairs r; bits 6-11: ADD names a; bit 12:
// RANDOM. Popped: the r pairs (source name, then current name), the a ADD
// names, the key text, the source's name.
void op_update(Machine& m) {
  db_require_in_use(m);
  const bool random = (m.regs.operand & kRandomBit) != 0;
  if (random && !ndx_in_use(m, m.current_area)) report_error(m, err::kNoIndexInUse);
  bulk_abandon(m);
  scratch_close(m);
  const int r = m.regs.operand & kPairBits;
  const int a_count = (m.regs.operand >> kAddShift) & kPairBits;
  char replace_source[kMaxNames][kNameSize], replace_current[kMaxNames][kNameSize];
  char adds[kMaxNames][kNameSize];
  for (int i = 0; i < r; ++i) {
    keep_name(m, replace_source[i]);
    keep_name(m, replace_current[i]);
  }
  for (int i = 0; i < a_count; ++i) keep_name(m, adds[i]);
  BulkState& b = m.bulk;
  MatchKeys& keys = b.match;
  match_key_pop(m, keys);
  scratch_name_pop(m, true);
  db_open(m, kScratchSlot);
  b.scratch = ScratchUse::UpdateSource;
  DbSlot& cur = db_current(m);
  DbSlot& src = source(m);
  match_key_start(m, keys);

  for (int i = 0; i < a_count; ++i) {
    const FieldInfo& f = field_or_54(m, cur, adds[i]);
    if (f.type != 'N') report_error(m, err::kBadFieldType, adds[i]);
    const FieldInfo& g = field_or_54(m, src, adds[i]);
    if (g.type != 'N') report_error(m, err::kBadFieldType, adds[i]);
    match_add_pair(m, keys, kMatchAdd, f, g);
  }
  match_end_section(m, keys);
  for (int i = 0; i < r; ++i) {
    const FieldInfo& f = field_or_54(m, cur, replace_current[i]);
    const FieldInfo& g = field_or_54(m, src, replace_source[i]);
    if (f.type != g.type) report_error(m, err::kBadFieldType, replace_current[i]);
    match_add_pair(m, keys, kMatchReplace, f, g);
  }
  match_end_section(m, keys);

  db_go_top(m);
  uint16_t at = 0;
  if (db_record_count(cur) != 0 && (random || live_current(m))) {
    bool source_next = true, current_next = false;
    for (;;) {
      kbd_poll_interrupts(m);
      if (source_next && !next_source(m, at)) break;
      if (random) {
        if (find_source_key(m, keys)) update_record(m);
        continue;
      }
      if (current_next) {
        db_skip(m, 1);
        if (!live_current(m)) break;
      }
      const int order = match_order(m, keys, kScratchSlot, m.current_area);
      if (match_equal(m, keys, kScratchSlot)) {
        update_record(m);
        source_next = current_next = true;
      } else {
        source_next = order < 0;
        current_next = !source_next;
      }
    }
  }
  scratch_close(m);
  db_current(m).end_flag = true;
}

}  // namespace zev

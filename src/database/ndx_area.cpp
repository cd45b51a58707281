// The work areas' indexes: opening and closing the master, key order for
// the database engine, FIND, upkeep after REPLACE and APPEND BLANK across
// the master and the further indexes, and building an index from a file.
#include "database/ndx_area.h"

#include <cstring>

#include "machine/errors.h"
#include "machine/keyboard.h"
#include "database/index_seam.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace zev {

void ReporterFailure::fail(int number, const char* extra) { report_error(*machine, number, extra); }

namespace {

IndexEngine& engine_of(Machine& m) { return m.index; }

constexpr int kBuildReach = 13 * kNdxBlockSize;  // what 13 node buffers hold

NdxDirection direction(Direction d) {
  return d == Direction::Forward ? NdxDirection::Forward : NdxDirection::Backward;
}

// Builds the key of a record image into the index's key buffer.
void build_key(Machine& m, IndexArea& a, const DbSlot& s, const uint8_t* record) {
  std::memset(a.index.key, 0, sizeof a.index.key);
  char bad[256];
  int rc = key_build(a.key_list, s.fields, record, a.index.key, bad);
  if (rc == err::kKeyTooManyDigits) report_error(m, rc, bad);
  if (rc != 0) report_error(m, rc);
}

// A record number taken from the master index must be a record of the
// file; one beyond it means the index belongs to another state of the file.
uint16_t checked(Machine& m, const DbSlot& s, uint16_t r) {
  if (r == 0 || r > db_record_count(s)) report_error(m, err::kIndexSync, s.index_names[0]);
  return r;
}

// Compiles the expression for the current area; error 59 shows it as
// compiled (blanks removed, upper case).
KeyShape compile(Machine& m, IndexArea& a, const char* expression) {
  const DbSlot& s = db_current(m);
  uint8_t text[kKeyExpressionMax + 1];
  std::strncpy(reinterpret_cast<char*>(text), expression, kKeyExpressionMax);
  text[kKeyExpressionMax] = 0;
  KeyShape shape;
  const bool too_long = std::strlen(expression) > static_cast<size_t>(kKeyExpressionMax);
  if (too_long || key_compile(text, s.fields, s.field_count, a.key_list, &shape) != 0) {
    if (ndx_is_open(a.index)) {
      // Nothing of the file has changed: it is closed without writing.
      ndx_file_abandon(a.index);
      m.platform.file_close(a.index.handle);
      a.index.handle = -1;
    }
    report_error(m, err::kIllegalKey, reinterpret_cast<char*>(text));
  }
  return shape;
}

void restore_other_area(Machine& m, int other, uint16_t pointer) {
  DbSlot& o = m.db.slot[other];
  o.open = false;
  o.index_open = false;
  if (o.file_name[0] == 0) return;
  const int area = m.current_area;
  db_open(m, other);
  m.current_area = other;
  if (o.index_names[0][0] != 0) ndx_open(m);
  if (pointer >= 1 && pointer <= db_record_count(o)) db_goto(m, pointer);
  m.current_area = area;
}

}  // namespace

IndexArea& ndx_area(Machine& m, int area) {
  IndexEngine& e = engine_of(m);
  e.failure.machine = &m;
  IndexArea& a = e.area[area];
  a.index.platform = &m.platform;
  a.index.failure = &e.failure;
  return a;
}

// ---- The seams of the database engine -------------------------------------------

void ndx_open(Machine& m) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  std::memcpy(a.index.name, s.index_names[0], kFileNameSize);
  ndx_file_open(a.index);
  compile(m, a, ndx_expression(a.index));
  s.index_open = true;
}

void ndx_close(Machine& m) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  s.index_open = false;
  ndx_file_close(a.index);
}

void ndx_write_back(Machine& m, int area) {
  if (ndx_in_use(m, area)) ndx_file_write_back(ndx_area(m, area).index);
}

uint16_t ndx_first(Machine& m) {
  IndexArea& a = ndx_area(m, m.current_area);
  uint16_t r = ndx_first(a.index);
  return r == 0 ? 1 : checked(m, db_current(m), r);
}

uint16_t ndx_last(Machine& m) {
  IndexArea& a = ndx_area(m, m.current_area);
  uint16_t r = ndx_last(a.index);
  return r == 0 ? 1 : checked(m, db_current(m), r);
}

uint16_t ndx_step(Machine& m, Direction d) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  uint16_t r = ndx_step(a.index, direction(d));
  if (a.index.end_reached) s.end_flag = true;
  if (a.index.top_reached) s.top_flag = true;
  if (a.index.end_reached || a.index.top_reached) return s.record_pointer;
  return checked(m, s, r);
}

void ndx_find_record(Machine& m, uint16_t n) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  build_key(m, a, s, db_record(s));
  a.index.pending_record = n;
  if (ndx_search(a.index, ndx_root(a.index)) == 0)
    report_error(m, err::kNoSuchRecordInIndex, s.index_names[0]);
}

void ndx_add_key(Machine& m) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  build_key(m, a, s, db_record(s));
  ndx_add_entry(a.index, s.record_pointer);
}

void ndx_replace_key(Machine& m) {
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, m.current_area);
  NdxIndex& x = a.index;
  const uint8_t* key = ndx_current_key(x);
  if (key == nullptr || ndx_current_record(x) != s.record_pointer)
    report_error(m, err::kIndexSync, s.index_names[0]);
  std::memset(x.key, 0, sizeof x.key);
  std::memcpy(x.key, key, ndx_key_length(x));
  ndx_remove_entry(x, s.record_pointer);
  ndx_add_key(m);
}

void ndx_record_changed(Machine& m, bool changed) {
  DbSlot& s = db_current(m);
  const uint16_t record = s.record_pointer;
  {
    IndexArea& a = ndx_area(m, m.current_area);
    if (!changed)
      ndx_add_key(m);
    else if (key_uses_fields(a.key_list, s.fields, s.changed, s.changed_length))
      ndx_replace_key(m);
  }
  if (s.index_names[1][0] != 0) {
    char master[kFileNameSize];
    std::memcpy(master, s.index_names[0], kFileNameSize);
    ndx_close(m);
    for (int k = 1; k < kIndexNameSlots && s.index_names[k][0] != 0; ++k) {
      std::memcpy(s.index_names[0], s.index_names[k], kFileNameSize);
      ndx_open(m);
      IndexArea& a = ndx_area(m, m.current_area);
      if (!changed) {
        ndx_add_key(m);
      } else if (key_uses_fields(a.key_list, s.fields, s.changed, s.changed_length)) {
        // The old entry, found from the record as it was before the first
        // field write, becomes current; then it moves.
        build_key(m, a, s, s.saved_image ? s.old_image : db_record(s));
        a.index.pending_record = record;
        if (ndx_search(a.index, ndx_root(a.index)) == 0)
          report_error(m, err::kNoSuchRecordInIndex, s.index_names[k]);
        ndx_replace_key(m);
      }
      ndx_close(m);
    }
    std::memcpy(s.index_names[0], master, kFileNameSize);
    ndx_open(m);
    db_goto(m, record);
  }
  s.saved_image = false;
}

// ---- FIND ---------------------------------------------------------------------------

void ndx_find(Machine& m, const uint8_t* text, int length) {
  DbSlot& s = db_current(m);
  if (!ndx_in_use(m, m.current_area)) report_error(m, err::kNoIndexInUse);
  IndexArea& a = ndx_area(m, m.current_area);
  NdxIndex& x = a.index;
  const int k = ndx_key_length(x);
  bool found = false;
  // Only a character text can be too long for the key: a number text of
  // any length reads as a number.
  if (ndx_numeric(x) || length <= k) {
    if (ndx_numeric(x)) {
      std::memset(x.key, 0, sizeof x.key);
      char bad[256];
      if (key_from_number_text(text, length, x.key, bad) != 0)
        report_error(m, err::kKeyTooManyDigits, bad);
    } else {
      // The text, blanks to the key length and the 0 after them; the bytes
      // past it are zeros already.
      std::memcpy(x.key, text, length);
      std::memset(x.key + length, ' ', k - length);
      x.key[k] = 0;
      if (!flag_test(m, flag::kExact)) x.key[length] = 0;
    }
    uint16_t r = ndx_search_first(x);
    if (r != 0) {
      s.record_pointer = checked(m, s, r);
      db_position(m, m.current_area, r);
      found = true;
      // The search key, kept for the moves past deleted records (the search
      // leaves the key buffer as it was).
      uint8_t search[sizeof x.key];
      if (db_is_deleted(s) && flag_test(m, flag::kDeleted)) std::memcpy(search, x.key, sizeof search);
      while (found && db_is_deleted(s) && flag_test(m, flag::kDeleted)) {
        db_skip_one(m, Direction::Forward);
        const uint8_t* key = ndx_current_key(x);
        if (s.end_flag || key == nullptr || ndx_compare(x, search, key) != 0) found = false;
      }
    }
  }
  if (found) {
    s.end_flag = false;
  } else {
    s.record_pointer = 0;
    s.end_flag = true;
  }
}

// ---- Building -------------------------------------------------------------------------

void ndx_build(Machine& m, const char* expression) {
  const int area = m.current_area;
  const int other = 1 - area;
  DbSlot& s = db_current(m);
  IndexArea& a = ndx_area(m, area);
  NdxIndex& x = a.index;
  std::memcpy(x.name, s.index_names[0], kFileNameSize);
  const KeyShape shape = compile(m, a, expression);
  ndx_file_create(x, expression, shape.key_length, shape.numeric_length);
  // Until the build closes the file, its header on disk shows an empty
  // tree: the nodes can wait in memory and go out once, in block order.
  ndx_defer_writes(x);
  const uint16_t count = db_record_count(s);
  const bool large = kBuildReach / ndx_entry_length(x) < 2 * count;
  DbSlot& o = m.db.slot[other];
  const uint16_t other_pointer = o.record_pointer;
  if (large) {
    // The build takes the other work area's memory: that area is closed
    // now and opened again afterwards on the record it was on.
    if (!o.open) {
      o.file_name[0] = 0;
    } else {
      db_close(m, other);
      if (ndx_in_use(m, other)) {
        m.current_area = other;
        ndx_close(m);
        m.current_area = area;
      } else {
        o.index_names[0][0] = 0;
      }
    }
  }
  if (count == 0) {
    put_u16(x.header + kNdxRoot, ndx_next_free(x));
    uint8_t* root = ndx_node(x, ndx_next_free(x));
    root[kNodeCountAt] = 0;
    put_u16(x.header + kNdxNextFree, static_cast<uint16_t>(ndx_root(x) + 1));
    ndx_mark_changed(x, ndx_root(x));
  }
  for (uint32_t r = 1; r <= count; ++r) {
    if (r % 100 == 0) kbd_poll_interrupts(m);
    db_position(m, area, static_cast<uint16_t>(r));
    build_key(m, a, s, db_record(s));
    ndx_add_entry(x, static_cast<uint16_t>(r));
  }
  ndx_file_close(x);
  if (large) restore_other_area(m, other, other_pointer);
}

}  // namespace zev

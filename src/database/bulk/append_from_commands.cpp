// APPEND FROM: records of another database, or lines of a fixed-width or
// delimited text, added to the database of the current work area. Each
// source record is appended tentatively; the compiled FOR test keeps it
// with the store step, and the next step drops it again when it was not
// kept. Deleted source records are never appended; at 65,534 records the
// command ends quietly.
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/bulk/bulk_steps.h"
#include "database/bulk/scratch_area.h"
#include "database/coding.h"
#include "database/index_seam.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"

namespace zev {

namespace {

constexpr int kEndOfText = -1;  // scratch_text_peek at the file's physical end
constexpr uint8_t kCr = 0x0D, kLf = 0x0A;

DbSlot& source(Machine& m) { return m.db.slot[kScratchSlot]; }
DbSlot& target(Machine& m) { return m.db.slot[m.bulk.append_area]; }

bool ends_line(int c) { return c == kCr || c == kLf || c == kDbfEndOfFile || c == kEndOfText; }

// The source database's record r, or the first after it that is not
// marked deleted; the source is at its end when none is left.
void source_settle(Machine& m, uint32_t r) {
  DbSlot& s = source(m);
  const uint16_t count = db_record_count(s);
  for (; r <= count; ++r) {
    db_position(m, kScratchSlot, static_cast<uint16_t>(r));
    if (db_record(s)[0] != kDeletedMark) {
      s.record_pointer = static_cast<uint16_t>(r);
      s.end_flag = false;
      return;
    }
  }
  s.end_flag = true;
}

// The fields of the source record copied into the new record: a numeric
// field gets the whole text of its source field as a number formatted to
// its own width and decimals, any other field the bytes that fit.
void copy_source_record(Machine& m) {
  DbSlot& s = source(m);
  DbSlot& d = target(m);
  const uint8_t* from = db_record(s);
  uint8_t* to = db_record(d);
  const ScratchMap& map = m.bulk.map;
  for (int i = 0; i < map.count; ++i) {
    const FieldPair& p = map.pairs[i];
    const FieldInfo& df = d.fields[p.area_field];
    const FieldInfo& sf = s.fields[p.scratch_field];
    if (df.type == 'N') {
      field_put_number_text(df, from + sf.offset, sf.length, to + df.offset);
    } else {
      std::memcpy(to + df.offset, from + sf.offset, p.length);
    }
  }
}

// One field of a text line, from the read position: returns false when
// the line ended inside it. The ',' that ends a delimited field stays for
// the step that passes it, so that no field is swallowed.
bool parse_field(Machine& m, const FieldInfo& f, uint8_t* field, bool delimited) {
  int quote = 0;
  int c = scratch_text_peek(m);
  if (delimited && (c == '"' || c == '\'')) {
    quote = c;
    scratch_text_advance(m);
    c = scratch_text_peek(m);
  }
  int stored = 0;
  bool line_goes_on = true;
  for (;; c = scratch_text_peek(m)) {
    if (ends_line(c)) {
      line_goes_on = false;
      break;
    }
    if (delimited) {
      if (c == ',' && quote == 0) break;
      if (c == '"' || c == '\'') {
        if (quote == 0 || c == quote) {
          scratch_text_advance(m);
          break;
        }
      }
    }
    scratch_text_advance(m);
    if (stored < f.length) {
      field[stored++] = static_cast<uint8_t>(c);
      if (!delimited && stored == f.length) break;
    }
  }
  if (f.type == 'N') {
    // A quoted value is no number: the field keeps its blanks.
    if (quote != 0) std::memset(field, ' ', f.length);
    field_put_number_text(f, field, f.length, field);
  }
  if (!delimited || !line_goes_on) return line_goes_on;
  // Past the next ',' for the next field, unless the line ends first.
  for (c = scratch_text_peek(m); !ends_line(c); c = scratch_text_peek(m)) {
    scratch_text_advance(m);
    if (c == ',') return true;
  }
  return false;
}

// One text line into a new record; false, appending nothing, at the end of
// the text (0x1A at the start of a line, or the file's end).
bool parse_line(Machine& m) {
  const int first = scratch_text_peek(m);
  if (first == kDbfEndOfFile || first == kEndOfText) {
    source(m).end_flag = true;
    return false;
  }
  db_append_blank(m, m.bulk.append_area);
  DbSlot& d = target(m);
  const bool delimited = m.bulk.map.layout != kMapFixedText;
  for (int i = 0; i < d.field_count; ++i) {
    const FieldInfo& f = d.fields[i];
    if (!parse_field(m, f, db_record(d) + f.offset, delimited)) break;
  }
  // The rest of the line, then every line end after it.
  int c = scratch_text_peek(m);
  for (; c != kCr && c != kLf && c != kEndOfText; c = scratch_text_peek(m)) scratch_text_advance(m);
  for (; c == kCr || c == kLf; c = scratch_text_peek(m)) scratch_text_advance(m);
  return true;
}

void append_tentative(Machine& m) {
  DbSlot& s = source(m);
  if (db_record_count(target(m)) >= kMaxRecords) s.end_flag = true;
  if (s.end_flag) return;
  if (m.bulk.scratch == ScratchUse::AppendDatabase) {
    db_append_blank(m, m.bulk.append_area);
    copy_source_record(m);
  } else if (!parse_line(m)) {
    return;
  }
  m.bulk.kept = false;
}

// The tentative record dropped when it was not kept.
void drop_unkept(Machine& m) {
  if (m.bulk.kept) return;
  DbSlot& d = target(m);
  const uint16_t count = static_cast<uint16_t>(db_record_count(d) - 1);
  put_u16(d.header + kDbfCountOffset, count);
  m.bulk.kept = true;
  // A dropped record is no current record, even for a moment.
  d.record_pointer = count;
  if (count > 0) db_position(m, m.bulk.append_area, count);
}

// The appending is over: the pointer on the last record (0 when the file
// has none), never on a dropped one, at the end of file.
void append_settle(Machine& m) {
  DbSlot& d = target(m);
  m.bulk.appending = false;
  db_count_follows_writes(m, m.bulk.append_area, false);
  const uint16_t count = db_record_count(d);
  d.record_pointer = count;
  if (count > 0) db_position(m, m.bulk.append_area, count);
  d.end_flag = true;
  d.top_flag = false;
}

void require_appending(Machine& m) {
  if (!m.bulk.appending || !target(m).open) report_error(m, err::kUnrecognizedDcode);
}

}  // namespace

void append_abandon(Machine& m) {
  if (!m.bulk.appending) return;
  if (target(m).open) {
    drop_unkept(m);
    append_settle(m);
  }
  m.bulk.appending = false;
}

void op_append_from_begin(Machine& m) {
  db_require_in_use(m);
  // Whatever an earlier bulk command left unfinished ends first.
  bulk_abandon(m);
  scratch_close(m);
  BulkState& b = m.bulk;
  const uint16_t kind = m.regs.operand;
  scratch_name_pop(m, kind == 0);
  DbSlot& s = source(m);
  DbSlot& d = db_current(m);
  b.map.count = 0;
  if (kind == 0) {
    db_open(m, kScratchSlot);
    b.scratch = ScratchUse::AppendDatabase;
    b.map.layout = kMapDatabase;
    for (int i = 0; i < d.field_count; ++i) {
      const FieldInfo* f = field_find(s, d.fields[i].name);
      if (f == nullptr) continue;
      const uint8_t length = d.fields[i].length < f->length ? d.fields[i].length : f->length;
      b.map.pairs[b.map.count++] = FieldPair{static_cast<uint8_t>(i), static_cast<uint8_t>(f - s.fields), length};
    }
    source_settle(m, 1);
  } else {
    b.text_handle = m.platform.file_open(s.file_name, FileMode::Read);
    if (b.text_handle < 0) report_error(m, err::kOpen, s.file_name);
    b.scratch = ScratchUse::AppendText;
    b.map.layout = kind == 1 ? kMapFixedText : kMapComma;
    scratch_text_start(m);
  }
  b.appending = true;
  b.append_area = static_cast<uint8_t>(m.current_area);
  db_count_follows_writes(m, m.current_area, true);
  b.kept = true;
  append_tentative(m);
}

void op_append_from_store(Machine& m) {
  require_appending(m);
  BulkState& b = m.bulk;
  if (b.kept) return;
  if (!source(m).end_flag && ndx_in_use(m, b.append_area)) {
    const int area = m.current_area;
    m.current_area = b.append_area;
    ndx_record_changed(m, false);
    m.current_area = area;
  }
  b.kept = true;
}

void append_next_source_record(Machine& m) {
  require_appending(m);
  drop_unkept(m);
  DbSlot& s = source(m);
  if (m.bulk.scratch == ScratchUse::AppendDatabase && !s.end_flag)
    source_settle(m, static_cast<uint32_t>(s.record_pointer) + 1);
  append_tentative(m);
}

void op_append_from_end(Machine& m) {
  require_appending(m);
  drop_unkept(m);
  append_settle(m);
  scratch_close(m);
}

}  // namespace zev

// COPY TO: records of the current database written to a new database with
// all or some of its fields, or to a text file, fixed-width (SDF) or
// delimited, one line per record. The compiled loop chooses the records;
// these are its begin and record steps and the finish.
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/bulk/bulk_steps.h"
#include "database/bulk/scratch_area.h"
#include "database/coding.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr uint16_t kFieldCountBits = 0x3F;
constexpr int kKindShift = 6;
// A text line at its longest: every byte of a record, an enclosing pair
// and a ',' per field, CR LF.
constexpr int kLineMax = kMaxRecordLength + 3 * kMaxFields + 2;

DbSlot& target(Machine& m) { return m.db.slot[kScratchSlot]; }

// The delimiter of a delimited COPY: the first character of the popped
// text; an empty text (or one that could be taken for another layout)
// gives ','.
uint8_t pop_delimiter(Machine& m) {
  const uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kCharacterExpected);
  const uint8_t d = v[0] == 0xFF ? 0 : v[0];
  return d > kMapFixedText ? d : kMapComma;
}

// The target's structure in its header image: the current one whole, or
// the named fields' descriptors in the order named.
void build_structure(Machine& m, const uint8_t* chosen, int n) {
  const DbSlot& src = db_current(m);
  DbSlot& t = target(m);
  std::memcpy(t.header, src.header, kDbfHeaderSize);
  if (n > 0) {
    std::memset(t.header + kDbfFirstDescriptor, 0, kDbfHeaderSize - kDbfFirstDescriptor);
    for (int i = 0; i < n; ++i)
      std::memcpy(t.header + kDbfFirstDescriptor + i * kDescriptorSize,
                  src.header + kDbfFirstDescriptor + chosen[i] * kDescriptorSize, kDescriptorSize);
    // With 32 descriptors the end byte is the header's last, byte 520.
    t.header[kDbfFirstDescriptor + n * kDescriptorSize] = kDescriptorEnd;
  }
  put_u16(t.header + kDbfCountOffset, 0);
}

void text_record(Machine& m) {
  const DbSlot& src = db_current(m);
  const uint8_t* record = src.window.data + src.image;
  const ScratchMap& map = m.bulk.map;
  const uint8_t d = map.layout;
  uint8_t line[kLineMax];
  int n = 0;
  for (int i = 0; i < map.count; ++i) {
    const FieldInfo& f = src.fields[map.pairs[i].area_field];
    const uint8_t* bytes = record + f.offset;
    int length = map.pairs[i].length;
    if (d == kMapFixedText) {
      std::memcpy(line + n, bytes, static_cast<size_t>(length));
      n += length;
      continue;
    }
    const bool enclosed = d != kMapComma && f.type != 'N';
    if (d == kMapComma && f.type == 'N')
      while (length > 0 && bytes[0] == ' ') {
        ++bytes;
        --length;
      }
    while (length > 0 && bytes[length - 1] == ' ') --length;
    if (enclosed) line[n++] = d;
    std::memcpy(line + n, bytes, static_cast<size_t>(length));
    n += length;
    if (enclosed) line[n++] = d;
    if (i + 1 < map.count) line[n++] = ',';
  }
  line[n++] = 0x0D;
  line[n++] = 0x0A;
  scratch_text_put(m, line, n);
}

}  // namespace

// Operand bits 0-5: the number of FIELDS names (0: every field); bits 6-7:
// 0 a database, 1 SDF text, 2 and 3 delimited text with the delimiter
// text on top of the stack. Below it the names, the last on top, then the
// target's name. The names are checked before anything is created, so
// that a misspelt one leaves an existing file of the target's name whole.
void op_copy_begin(Machine& m) {
  db_require_in_use(m);
  // Whatever an earlier bulk command left unfinished ends first.
  bulk_abandon(m);
  scratch_close(m);
  const int n = m.regs.operand & kFieldCountBits;
  const int kind = m.regs.operand >> kKindShift;
  if (n > kMaxFields || kind > 3) report_error(m, err::kUnrecognizedDcode);
  BulkState& b = m.bulk;
  const uint8_t layout = kind >= 2 ? pop_delimiter(m) : static_cast<uint8_t>(kind);
  const DbSlot& src = db_current(m);
  uint8_t chosen[kMaxFields];
  for (int i = n - 1; i >= 0; --i) {
    char* name = var_pop_name(m);
    ascii_upper_text(name);
    const FieldInfo* f = field_find(src, name);
    if (f == nullptr) report_error(m, err::kBadFieldName, name);
    chosen[i] = static_cast<uint8_t>(f - src.fields);
  }
  scratch_name_pop(m, layout == kMapDatabase);
  DbSlot& t = target(m);

  // Pairs in the current structure's order, each field once.
  b.map.layout = layout;
  b.map.count = 0;
  for (int i = 0; i < src.field_count; ++i) {
    int at = n == 0 ? i : -1;
    for (int k = 0; k < n && at < 0; ++k)
      if (chosen[k] == i) at = k;
    if (at < 0) continue;
    b.map.pairs[b.map.count++] =
        FieldPair{static_cast<uint8_t>(i), static_cast<uint8_t>(at), src.fields[i].length};
  }

  if (layout == kMapDatabase) {
    build_structure(m, chosen, n);
    db_create(m, kScratchSlot);
    db_count_follows_writes(m, kScratchSlot, true);
    b.scratch = ScratchUse::CopyDatabase;
    return;
  }
  b.text_handle = m.platform.file_create(t.file_name);
  if (b.text_handle < 0) report_error(m, err::kCreate, t.file_name);
  b.scratch = ScratchUse::CopyText;
  b.text_position = 0;
}

// The current record to the target; a database target gets it undeleted.
void op_copy_record(Machine& m) {
  db_require_in_use(m);
  const DbSlot& src = db_current(m);
  if (src.record_pointer == 0) return;  // an empty file has no record to copy
  if (m.bulk.scratch == ScratchUse::CopyText) {
    text_record(m);
    return;
  }
  if (m.bulk.scratch != ScratchUse::CopyDatabase) report_error(m, err::kUnrecognizedDcode);
  DbSlot& t = target(m);
  db_append_blank(m, kScratchSlot);
  const uint8_t* from = src.window.data + src.image;
  uint8_t* to = db_record(t);
  const ScratchMap& map = m.bulk.map;
  for (int i = 0; i < map.count; ++i) {
    const FieldPair& p = map.pairs[i];
    std::memcpy(to + t.fields[p.scratch_field].offset, from + src.fields[p.area_field].offset, p.length);
  }
}

void copy_finish(Machine& m) {
  if (m.bulk.scratch == ScratchUse::CopyText) scratch_text_finish(m);
  scratch_close(m);
}

}  // namespace zev

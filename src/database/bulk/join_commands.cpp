// JOIN: a new database whose records each combine a PRIMARY record and a
// SECONDARY record. The compiled program runs the nested loop over both
// work areas; these are its begin and record steps. The target is closed
// by the scratch-close step.
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/bulk/scratch_area.h"
#include "database/coding.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr int kNameSize = 16;
// FIELDS names past the 32 a structure holds are not used.
constexpr int kMaxNames = 63;

DbSlot& target(Machine& m) { return m.db.slot[kScratchSlot]; }

struct Chosen {
  uint8_t area;
  uint8_t field;
};

}  // namespace

// Operand: the number n of FIELDS names (0: every field of PRIMARY, then
// of SECONDARY while they fit). Below the names, the target's name. The
// fields are chosen, and each name checked, before the target is created.
void op_join_begin(Machine& m) {
  if (!m.db.slot[0].open) report_error(m, err::kNoPrimary);
  if (!m.db.slot[1].open) report_error(m, err::kNoSecondary);
  bulk_abandon(m);
  scratch_close(m);
  const int n = m.regs.operand;
  if (n > kMaxNames) report_error(m, err::kUnrecognizedDcode);
  char names[kMaxNames][kNameSize];
  for (int i = n - 1; i >= 0; --i) {
    const char* name = var_pop_name(m);
    std::strncpy(names[i], name, kNameSize - 1);
    names[i][kNameSize - 1] = 0;
    ascii_upper_text(names[i]);
  }
  scratch_name_pop(m, true);

  const DbSlot* areas[2] = {&m.db.slot[0], &m.db.slot[1]};
  Chosen chosen[kMaxFields];
  int count = 0;
  int length = 1;  // the deletion mark
  if (n == 0) {
    // Every PRIMARY field, then SECONDARY's up to the first that does not
    // fit; fields of the same name in both are both taken.
    for (int area = 0; area < 2; ++area) {
      const DbSlot& s = *areas[area];
      for (int i = 0; i < s.field_count; ++i) {
        if (count == kMaxFields || length + s.fields[i].length > kMaxRecordLength) break;
        chosen[count++] = Chosen{static_cast<uint8_t>(area), static_cast<uint8_t>(i)};
        length += s.fields[i].length;
      }
    }
  } else {
    // Each name from PRIMARY, else from SECONDARY; the first that would
    // pass 1,000 bytes ends the list.
    for (int k = 0; k < n && count < kMaxFields; ++k) {
      int area = 0;
      const FieldInfo* f = field_find(*areas[0], names[k]);
      if (f == nullptr) {
        area = 1;
        f = field_find(*areas[1], names[k]);
      }
      if (f == nullptr) report_error(m, err::kBadFieldName, names[k]);
      if (length + f->length > kMaxRecordLength) break;
      chosen[count++] = Chosen{static_cast<uint8_t>(area), static_cast<uint8_t>(f - areas[area]->fields)};
      length += f->length;
    }
  }

  DbSlot& t = target(m);
  std::memcpy(t.header, areas[0]->header, kDbfFirstDescriptor);
  std::memset(t.header + kDbfFirstDescriptor, 0, kDbfHeaderSize - kDbfFirstDescriptor);
  ScratchMap& map = m.bulk.map;
  map.layout = kMapDatabase;
  map.count = 0;
  for (int i = 0; i < count; ++i) {
    const DbSlot& s = *areas[chosen[i].area];
    std::memcpy(t.header + kDbfFirstDescriptor + i * kDescriptorSize,
                s.header + kDbfFirstDescriptor + chosen[i].field * kDescriptorSize, kDescriptorSize);
    map.pairs[map.count++] =
        FieldPair{chosen[i].field, static_cast<uint8_t>(i), s.fields[chosen[i].field].length, chosen[i].area};
  }
  // With 32 descriptors the end byte is the header's last, byte 520.
  t.header[kDbfFirstDescriptor + count * kDescriptorSize] = kDescriptorEnd;
  put_u16(t.header + kDbfCountOffset, 0);
  put_u16(t.header + kDbfLengthOffset, static_cast<uint16_t>(length));
  db_create(m, kScratchSlot);
  t.count_follows_writes = true;
  m.bulk.scratch = ScratchUse::JoinTarget;

  m.current_area = 1;
  db_go_top(m);
  m.current_area = 0;
  db_go_top(m);
}

// One combined record: each chosen field from its work area's current
// record.
void op_join_record(Machine& m) {
  if (m.bulk.scratch != ScratchUse::JoinTarget) report_error(m, err::kUnrecognizedDcode);
  const DbSlot& p = m.db.slot[0];
  const DbSlot& s = m.db.slot[1];
  if (p.record_pointer == 0 || s.record_pointer == 0) return;  // an empty file has no record to join
  DbSlot& t = target(m);
  db_append_blank(m, kScratchSlot);
  uint8_t* to = db_record(t);
  const uint8_t* from[2] = {p.window.data + p.image, s.window.data + s.image};
  const ScratchMap& map = m.bulk.map;
  for (int i = 0; i < map.count; ++i) {
    const FieldPair& pair = map.pairs[i];
    const DbSlot& area = pair.area == 0 ? p : s;
    std::memcpy(to + t.fields[pair.scratch_field].offset, from[pair.area] + area.fields[pair.area_field].offset,
                pair.length);
  }
}

}  // namespace zev

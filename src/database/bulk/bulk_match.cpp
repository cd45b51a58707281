// The key and the mapping lists of TOTAL and UPDATE, the keys of both
// files built and compared, and the field sum and replacement.
#include "database/bulk/bulk_match.h"

#include <algorithm>
#include <cstring>

#include "database/key_expr.h"
#include "database/ndx_tree.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

// Pairs records of the current work area with records of the scratch slot by a shared key.
// match_key_pop takes the key text, then match_key_start compiles it against both files and begins
// a mapping list in each slot's field_map; match_add_pair and match_end_section extend the two
// lists in step. MatchKeys carries the fill positions and key lengths between these calls.
// match_build_key turns a slot's current record into its key_buffer, so it must run for both slots
// before match_order or match_equal compares them. The last two functions carry a field's value
// across.
static_assert(sizeof(MatchKeys::text) == kKeyBufferSize);

namespace {

constexpr int kEntrySize = kKeyEntrySize;
constexpr uint8_t kSectionEnd = 0xFF;

char* key_text(MatchKeys& keys) { return reinterpret_cast<char*>(keys.text); }

// Writes one 6-byte entry (or, with `entry` null, an end byte) at `used`;
// error 59 when it would leave no room for the end bytes of the sections
// still to come.
void list_put(Machine& m, MatchKeys& keys, uint8_t* list, uint16_t& used, const uint8_t* entry,
              int ends_after) {
  // `ends_after` counts the end bytes still owed after this write. A key entry, for instance,
  // needs 6 + 3 bytes free, so the later ends always find room.
  const int size = entry ? kEntrySize : 1;
  if (used + size + ends_after > kFieldMapSize) report_error(m, err::kIllegalKey, key_text(keys));
  if (entry)
    std::memcpy(list + used, entry, kEntrySize);
  else
    list[used] = kSectionEnd;
  used = static_cast<uint16_t>(used + size);
}

// Sections ended so far in a list of `used` bytes.
int sections_ended(const uint8_t* list, int used) {
  int ended = 0;
  // Steps by whole entries and tests only the byte where an entry begins, because 0xFF may also
  // occur inside one, as the low byte of offset 255 does.
  for (int at = 0; at < used;) {
    if (list[at] == kSectionEnd) {
      ++ended;
      ++at;
    } else {
      at += kEntrySize;
    }
  }
  return ended;
}

// Bytes of a field as a 0-terminated text for the number parser, up to
// any 0 byte.
void number_text(const uint8_t* bytes, int length, uint8_t* out) {
  // `out` needs length + 1 bytes, since a field without a 0 byte is copied whole before the
  // terminator.
  int n = 0;
  for (; n < length && bytes[n] != 0; ++n) out[n] = bytes[n];
  out[n] = 0;
}

}  // namespace

void match_key_pop(Machine& m, MatchKeys& keys) {
  const uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kCharacterExpected);
  int n = 0;
  for (; v[n] != 0 && n < kKeyExpressionMax; ++n) keys.text[n] = v[n];
  keys.text[n] = 0;
  // A byte left over here means the text is longer than kKeyExpressionMax. The shortened copy is
  // already terminated, so it can serve as the error text.
  if (v[n] != 0) report_error(m, err::kIllegalKey, key_text(keys));
}

void match_key_start(Machine& m, MatchKeys& keys) {
  DbSlot& a = db_current(m);
  DbSlot& s = m.db.slot[kScratchSlot];
  // Both compilations go to local lists first, so a key refused for either file leaves both
  // field_maps as they were.
  uint8_t list_a[kKeyListSize], list_s[kKeyListSize];
  KeyShape shape_a, shape_s;
  if (key_compile(keys.text, a.fields, a.field_count, list_a, &shape_a) != 0 ||
      key_compile(keys.text, s.fields, s.field_count, list_s, &shape_s) != 0 ||
      (shape_a.numeric_length != 0) != (shape_s.numeric_length != 0))
    report_error(m, err::kIllegalKey, key_text(keys));
  // The check above made both files agree on this, so one shape answers for both. The lengths may
  // still differ, hence one is kept for each file.
  keys.numeric = shape_a.numeric_length != 0;
  keys.area_length = static_cast<uint8_t>(shape_a.key_length);
  keys.scratch_length = static_cast<uint8_t>(shape_s.key_length);
  keys.area_used = keys.scratch_used = 0;
  // Each list: the key entries, then the three end bytes.
  for (const uint8_t* e = list_a; *e != kKeyListEnd; e += kEntrySize)
    list_put(m, keys, a.field_map, keys.area_used, e, 3);
  list_put(m, keys, a.field_map, keys.area_used, nullptr, 2);
  for (const uint8_t* e = list_s; *e != kKeyListEnd; e += kEntrySize)
    list_put(m, keys, s.field_map, keys.scratch_used, e, 3);
  list_put(m, keys, s.field_map, keys.scratch_used, nullptr, 2);
}

void match_add_pair(Machine& m, MatchKeys& keys, uint8_t kind, const FieldInfo& area_field,
                    const FieldInfo& scratch_field) {
  DbSlot& a = db_current(m);
  DbSlot& s = m.db.slot[kScratchSlot];
  auto entry = [&](const DbSlot& slot, const FieldInfo& f, uint8_t* out) {
    // The number is the distance from the start of slot.fields, so `f` must refer to an element of
    // that array and not to a copy. Offset and number go low byte first: offset 300 is stored as
    // 0x2C, 0x01.
    const auto number = static_cast<uint16_t>(&f - slot.fields);
    out[0] = kind;
    out[1] = f.length;
    out[2] = static_cast<uint8_t>(f.offset);
    out[3] = static_cast<uint8_t>(f.offset >> 8);
    out[4] = static_cast<uint8_t>(number);
    out[5] = static_cast<uint8_t>(number >> 8);
  };
  uint8_t ea[kEntrySize], es[kEntrySize];
  entry(a, area_field, ea);
  entry(s, scratch_field, es);
  // Sections end in both lists together, so the count from one serves both. In the '+' section one
  // has ended and 2 end bytes stay reserved.
  const int ends = 3 - sections_ended(a.field_map, keys.area_used);
  list_put(m, keys, a.field_map, keys.area_used, ea, ends);
  list_put(m, keys, s.field_map, keys.scratch_used, es, ends);
}

void match_end_section(Machine& m, MatchKeys& keys) {
  DbSlot& a = db_current(m);
  DbSlot& s = m.db.slot[kScratchSlot];
  // The extra 1 is the end byte being written now: closing the '+' section gives 3 - 1 - 1 = 1
  // still owed.
  const int ends = 3 - sections_ended(a.field_map, keys.area_used) - 1;
  list_put(m, keys, a.field_map, keys.area_used, nullptr, ends);
  list_put(m, keys, s.field_map, keys.scratch_used, nullptr, ends);
}

int match_section_fields(const DbSlot& s, int section, uint8_t* numbers) {
  int at = 0;
  // Skips one end byte per earlier section. The end bytes are what stops these scans, so the
  // sections up to the wanted one must already be ended.
  for (int k = 0; k < section; ++k) {
    while (s.field_map[at] != kSectionEnd) at += kEntrySize;
    ++at;
  }
  int n = 0;
  for (; s.field_map[at] != kSectionEnd && n < kMaxFields; at += kEntrySize)
    numbers[n++] = s.field_map[at + 4];
  return n;
}

void match_build_key(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  char bad[256];
  // Clears what the previous record's key left in the buffer.
  std::memset(s.key_buffer, 0, sizeof s.key_buffer);
  const int rc = key_build(s.field_map, s.fields, db_record(s), s.key_buffer, bad);
  if (rc == err::kKeyTooManyDigits) report_error(m, rc, bad);
  if (rc != 0) report_error(m, rc);
}

namespace {

int key_length(const MatchKeys& keys, int slot) {
  return slot == kScratchSlot ? keys.scratch_length : keys.area_length;
}

}  // namespace

int match_order(const Machine& m, const MatchKeys& keys, int first_slot, int other_slot) {
  const uint8_t* a = m.db.slot[first_slot].key_buffer;
  const uint8_t* b = m.db.slot[other_slot].key_buffer;
  if (keys.numeric) return key_compare(a, b, 6, true);
  const int la = key_length(keys, first_slot), lb = key_length(keys, other_slot);
  for (int i = 0; i < std::max(la, lb); ++i) {
    // "AB" at length 2 equals "AB" followed by two blanks at length 4. Bytes compare unsigned, so
    // a longer key whose next byte is below a blank sorts before the shorter one.
    const uint8_t x = i < la ? a[i] : ' ', y = i < lb ? b[i] : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool match_equal(const Machine& m, const MatchKeys& keys, int first_slot) {
  // `first_slot` must be the scratch slot or the current area; the other of the two supplies the
  // second key.
  const int other_slot = first_slot == kScratchSlot ? m.current_area : kScratchSlot;
  const uint8_t* a = m.db.slot[first_slot].key_buffer;
  const uint8_t* b = m.db.slot[other_slot].key_buffer;
  if (keys.numeric) return key_compare(a, b, 6, true) == 0;
  int la = key_length(keys, first_slot), lb = key_length(keys, other_slot);
  // Stricter than match_order: keys that differ only in trailing blanks order as equal but do not
  // match here.
  if (flag_test(m, flag::kExact)) return la == lb && std::memcmp(a, b, la) == 0;
  while (la > 0 && a[la - 1] == ' ') --la;
  // Without this case an empty prefix would match every key.
  if (la == 0) {
    while (lb > 0 && b[lb - 1] == ' ') --lb;
    return lb == 0;
  }
  // The test is one-sided: a first key "SMITH" matches "SMITHSON", but "SMITHSON" does not match
  // "SMITH".
  return lb >= la && std::memcmp(a, b, la) == 0;
}

void match_add_field(Machine& m, const FieldInfo& to_field, uint8_t* to, const FieldInfo& from_field,
                     const uint8_t* from) {
  // Both operands are copied out before anything is written, so `to` can be read as a number and
  // then overwritten with the sum.
  uint8_t text_to[kMaxFieldLength + 1], text_from[kMaxFieldLength + 1];
  number_text(to, to_field.length, text_to);
  number_text(from, from_field.length, text_from);
  char scratch_to[kDecBufferSize], scratch_from[kDecBufferSize];
  DecNumber x, y;
  dec_check(m, dec_parse(text_to, scratch_to, x));
  dec_check(m, dec_parse(text_from, scratch_from, y));
  DecResult sum;
  dec_check(m, dec_add(x, y, sum));
  // A packed value with its tag in front, as the field formatter reads it.
  uint8_t value[sizeof sum.buf + 1];
  value[0] = tag::kPacked;
  std::memcpy(value + 1, sum.content(), static_cast<size_t>(sum.length));
  value[1 + sum.length] = 0;
  field_put_number(m, to_field, value + 1, to);
}

void match_replace_field(const FieldInfo& to_field, uint8_t* to, const FieldInfo& from_field,
                         const uint8_t* from) {
  // Only a pair of numeric fields is re-formatted; when just one side is numeric, the bytes are
  // copied as they stand.
  if (to_field.type == 'N' && from_field.type == 'N') {
    field_put_number_text(to_field, from, from_field.length, to);
    return;
  }
  // A 10-byte field given to a 15-byte one replaces the first 10 bytes and leaves the last 5;
  // given to a 6-byte one, it is cut after 6.
  std::memcpy(to, from, std::min(to_field.length, from_field.length));
}

}  // namespace zev

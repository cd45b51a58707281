// Fields of the current record: finding one by name, pushing its value,
// storing a value into it, and the bookkeeping of index upkeep (the
// changed-field list and the record as it was before its first write).
#include <array>
#include <cstring>

#include "database/work_area.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// The first 10 characters of `name`, upper-cased when asked, then 0 bytes
// to kFieldKeySize.
void field_key(const char* name, char* key, bool upper) {
  int i = 0;
  for (; i < kFieldNameMax && name[i]; ++i) {
    key[i] = upper ? ascii_upper(name[i]) : name[i];
  }
  for (; i < kFieldKeySize; ++i) key[i] = 0;
}

// The stored name of a field equals the key.
bool same_key(const FieldInfo& f, NameKey key) {
  uint64_t low;
  uint32_t high;
  std::memcpy(&low, f.name, 8);
  std::memcpy(&high, f.name + 8, 4);
  return ((low ^ key.low) | (high ^ key.high)) == 0;
}

// A work area without a current record (an empty file) has no record to
// read or write; the scratch slot's record is wherever it was positioned.
bool has_record(const DbSlot& s, int slot) { return slot == kScratchSlot || s.record_pointer != 0; }

// The text of a field of an empty record: blanks, as long as any field.
const uint8_t* blank_text() {
  static const auto blanks = [] {
    std::array<uint8_t, 256> a;
    a.fill(' ');
    return a;
  }();
  return blanks.data();
}

}  // namespace

const FieldInfo* field_find(const DbSlot& s, const char* name) {
  // A stored name has at most 11 characters: a longer name matches none.
  if (strnlen(name, kDescNameSize + 1) > kDescNameSize) return nullptr;
  return field_find_key(s, name_key_of(name, kDescNameSize, false));
}

const FieldInfo* field_find_key(const DbSlot& s, NameKey key) {
  if (s.last_found < s.field_count && same_key(s.fields[s.last_found], key)) return &s.fields[s.last_found];
  for (int i = 0; i < s.field_count; ++i) {
    if (same_key(s.fields[i], key)) {
      s.last_found = static_cast<uint8_t>(i);
      return &s.fields[i];
    }
  }
  return nullptr;
}

bool field_push(Machine& m, int slot, const char* name) {
  return field_push_key(m, slot, name_key_of(name, kFieldNameMax, false));
}

bool field_push_key(Machine& m, int slot, NameKey key) {
  DbSlot& s = m.db.slot[slot];
  if (!s.open) return false;
  const FieldInfo* f = field_find_key(s, key);
  if (!f) return false;
  const uint8_t* text = has_record(s, slot) ? db_record(s) + f->offset : blank_text();
  const int n = f->length;
  uint8_t* v = vs_push_space(m, n + 2);
  v[0] = f->type;
  // A value never holds a 0 byte: FFh stands for it.
  uint8_t* content = v + 1;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, 8);
    w |= (vs_zero_bytes(w) >> 7) * 0xFF;
    std::memcpy(content + i, &w, 8);
  }
  for (; i < n; ++i) content[i] = text[i] ? text[i] : 0xFF;
  content[n] = 0;
  m.db.last_field_length = f->length;
  m.db.last_field_decimals = f->decimals;
  return true;
}

bool field_store(Machine& m, int slot, const char* name, const uint8_t* value) {
  DbSlot& s = m.db.slot[slot];
  if (!s.open) return false;
  char key[kFieldKeySize];
  field_key(name, key, true);
  const FieldInfo* f = field_find_key(s, name_key_of(key, kFieldNameMax, false));
  if (!f) return false;
  const bool record = has_record(s, slot);
  if (!s.saved_image && record) {
    std::memcpy(s.old_image, db_record(s), s.record_length);
    s.saved_image = true;
  }
  if (vs_type(value) != f->type) return false;
  if (!record) return true;  // nothing to change

  uint8_t* field = db_record(s) + f->offset;
  if (f->type == 'N') {
    field_put_number(m, *f, value, field);
  } else {
    int i = 0;
    for (; i < f->length && value[i] != 0; ++i) field[i] = value[i] == 0xFF ? 0 : value[i];
    std::memset(field + i, ' ', f->length - i);
  }
  changed_field_add(s, key);
  s.window.changed = true;
  s.record_changed = true;
  return true;
}

void field_put_number(Machine& m, const FieldInfo& f, const uint8_t* value, uint8_t* field) {
  char text[kDecFormatMax + 1];
  dec_format(m, value, f.length, f.decimals, text);
  std::memcpy(field, text, f.length);
}

void field_put_number_text(const FieldInfo& f, const uint8_t* text, int length, uint8_t* field) {
  // The text up to any 0 byte, 0-terminated for the parser.
  uint8_t digits[kMaxFieldLength + 1];
  int n = 0;
  for (; n < length && n < kMaxFieldLength && text[n] != 0; ++n) digits[n] = text[n];
  digits[n] = 0;
  char scratch[kDecBufferSize];
  DecNumber x;
  if (dec_parse(digits, scratch, x) != DecStatus::Ok) {
    // More digits than any number holds: a number that does not fit.
    std::memset(field, '*', f.length);
    return;
  }
  char formatted[kDecFormatMax + 1];
  dec_format(x, f.length, f.decimals, formatted);
  std::memcpy(field, formatted, f.length);
}

void changed_field_add(DbSlot& s, const char* name) {
  char padded[kFieldNameMax];
  int i = 0;
  for (; i < kFieldNameMax && name[i]; ++i) padded[i] = name[i];
  for (; i < kFieldNameMax; ++i) padded[i] = ' ';
  // Each field once: the list only has to tell which fields changed, and
  // so it can never outgrow the 32 names of a structure.
  for (int at = 0; at < s.changed_length; at += kFieldNameMax)
    if (std::memcmp(s.changed + at, padded, kFieldNameMax) == 0) return;
  if (s.changed_length + kFieldNameMax > kChangedListSize) return;
  std::memcpy(s.changed + s.changed_length, padded, kFieldNameMax);
  s.changed_length += kFieldNameMax;
}

bool db_field_lookup(Machine& m, int area, const char* name) { return field_push(m, area, name); }

}  // namespace zev

// The structure commands: COPY STRUCTURE (all or some fields), the
// structure-extended copy (one record per field), CREATE FROM such a
// description, and DISPLAY STRUCTURE. Each new file is made under a work
// name beside its target and renamed into place once it is complete.
//
// Structure-extended file, record length 18:
//   record bytes  field        content
//   1-10          FIELD:NAME   C 10  the field's name, blank-padded
//   11            FIELD:TYPE   C 1   its type letter
//   12-14         FIELD:LEN    N 3   its length, three digits
//   15-17         FIELD:DEC    N 3   its decimals (numeric fields), else 000
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/bulk/scratch_area.h"
#include "database/coding.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "database/work_file.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr const char* kWorkName = "STRUCT.$$$";
constexpr int kExtendedRecord = 18;
constexpr int kExtName = 1, kExtType = 11, kExtLength = 12, kExtDecimals = 15, kExtDigits = 3;
constexpr int kMaxNumericLength = 120;
constexpr int kMaxCharacterLength = 254;

DbSlot& scratch(Machine& m) { return m.db.slot[kScratchSlot]; }

// Whatever an earlier bulk command left in the scratch slot ends first.
void scratch_free(Machine& m) {
  bulk_abandon(m);
  scratch_close(m);
}

uint8_t* descriptor(uint8_t* header, int i) { return header + kDbfFirstDescriptor + i * kDescriptorSize; }

// The header image ends after `count` descriptors: the terminator and the
// computed record length.
void header_finish(uint8_t* header, int count, int record_length) {
  header[kDbfFirstDescriptor + count * kDescriptorSize] = kDescriptorEnd;
  put_u16(header + kDbfLengthOffset, static_cast<uint16_t>(record_length));
}

void put_descriptor(uint8_t* header, int i, const char* name, uint8_t type, int length, int decimals) {
  uint8_t* d = descriptor(header, i);
  std::memset(d, 0, kDescriptorSize);
  std::memcpy(d + kDescName, name, std::strlen(name));
  d[kDescType] = type;
  d[kDescLength] = static_cast<uint8_t>(length);
  d[kDescDecimals] = static_cast<uint8_t>(decimals);
}

void put_three_digits(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>('0' + value / 100 % 10);
  at[1] = static_cast<uint8_t>('0' + value / 10 % 10);
  at[2] = static_cast<uint8_t>('0' + value % 10);
}

// The scratch slot, already holding the new header image and the target's
// name, becomes the complete work file, then the target.
template <class Fill>
void scratch_write(Machine& m, const char* work, Fill fill) {
  DbSlot& s = scratch(m);
  char target[kFileNameSize];
  std::memcpy(target, s.file_name, kFileNameSize);
  work_file_commit(m, work, target, [&] {
    db_create(m, kScratchSlot, work);
    fill();
    db_close(m, kScratchSlot);
  });
}

// ---- CREATE FROM -------------------------------------------------------------

// Three characters read as a number: leading blanks skipped (a description
// edited with REPLACE holds right-aligned numbers), then digits to the end.
// -1 for anything else.
int three_digits(const uint8_t* at) {
  int k = 0;
  while (k < kExtDigits && at[k] == ' ') ++k;
  int value = 0;
  for (; k < kExtDigits; ++k) {
    if (!ascii_is_digit(at[k])) return -1;
    value = value * 10 + (at[k] - '0');
  }
  return value;
}

// Descriptor i from one record of the description (its first 18 bytes;
// a shorter record reads as blanks past its end).
void describe_field(Machine& m, const uint8_t* record, uint8_t* header, int i) {
  char name[kFieldNameMax + 1] = {};
  int n = 0;
  while (n < kFieldNameMax && record[kExtName + n] != ' ') {
    name[n] = static_cast<char>(ascii_upper(record[kExtName + n]));
    ++n;
  }
  bool good = n > 0 && ascii_is_letter(static_cast<uint8_t>(name[0]));
  for (int k = 1; k < n; ++k) {
    const uint8_t c = static_cast<uint8_t>(name[k]);
    good = good && (ascii_is_letter(c) || ascii_is_digit(c) || c == ':');
  }
  if (!good) {
    char shown[kFieldNameMax + 1] = {};
    std::memcpy(shown, record + kExtName, kFieldNameMax);
    report_error(m, err::kBadFieldName, shown);
  }
  const uint8_t type = ascii_upper(record[kExtType]);
  int length = 1, decimals = 0;
  if (type == 'N' || type == 'C') {
    length = three_digits(record + kExtLength);
    decimals = three_digits(record + kExtDecimals);
    const bool fits = type == 'N' ? decimals >= 0 && decimals <= length && length <= kMaxNumericLength
                                  : decimals == 0 && length <= kMaxCharacterLength;
    // A field of no bytes could never hold a value.
    if (!fits || length < 1) report_error(m, err::kBadFieldType, name);
  } else if (type != 'L') {
    report_error(m, err::kBadFieldType, name);
  }
  put_descriptor(header, i, name, type, length, decimals);
}

}  // namespace

void op_copy_structure(Machine& m) {
  db_require_in_use(m);
  const int n = m.regs.operand;
  if (n > kMaxFields) report_error(m, err::kUnrecognizedDcode);
  const DbSlot& from = db_current(m);
  // The names are looked up before anything is created: a misspelt one
  // leaves no file behind.
  uint8_t chosen[kMaxFields];
  for (int i = n - 1; i >= 0; --i) {
    char* name = var_pop_name(m);
    ascii_upper_text(name);
    const FieldInfo* f = field_find(from, name);
    if (f == nullptr) report_error(m, err::kBadFieldName, name);
    chosen[i] = static_cast<uint8_t>(f - from.fields);
  }
  scratch_free(m);
  DbSlot& s = scratch(m);
  scratch_name_pop(m, true);
  if (n == 0) {
    std::memcpy(s.header, from.header, sizeof s.header);
  } else {
    std::memset(s.header, 0, sizeof s.header);
    int length = 1;
    for (int i = 0; i < n; ++i) {
      std::memcpy(descriptor(s.header, i), from.header + kDbfFirstDescriptor + chosen[i] * kDescriptorSize,
                  kDescriptorSize);
      length += from.fields[chosen[i]].length;
    }
    header_finish(s.header, n, length);
  }
  char work[kWorkNameSize];
  work_file_name(s.file_name, kWorkName, work);
  scratch_write(m, work, [] {});
}

void op_copy_structure_extended(Machine& m) {
  db_require_in_use(m);
  scratch_free(m);
  DbSlot& s = scratch(m);
  scratch_name_pop(m, true);
  std::memset(s.header, 0, sizeof s.header);
  put_descriptor(s.header, 0, "FIELD:NAME", 'C', kFieldNameMax, 0);
  put_descriptor(s.header, 1, "FIELD:TYPE", 'C', 1, 0);
  put_descriptor(s.header, 2, "FIELD:LEN", 'N', kExtDigits, 0);
  put_descriptor(s.header, 3, "FIELD:DEC", 'N', kExtDigits, 0);
  header_finish(s.header, 4, kExtendedRecord);
  char work[kWorkNameSize];
  work_file_name(s.file_name, kWorkName, work);
  const DbSlot& from = db_current(m);
  scratch_write(m, work, [&] {
    for (int i = 0; i < from.field_count; ++i) {
      const FieldInfo& f = from.fields[i];
      db_append_blank(m, kScratchSlot);
      uint8_t* r = db_record(s);
      for (int k = 0; k < kFieldNameMax && f.name[k]; ++k) r[kExtName + k] = static_cast<uint8_t>(f.name[k]);
      r[kExtType] = f.type;
      put_three_digits(r + kExtLength, f.length);
      put_three_digits(r + kExtDecimals, f.type == 'N' ? f.decimals : 0);
    }
  });
}

void op_create_from(Machine& m) {
  db_close_area(m);
  scratch_free(m);
  DbSlot& from = scratch(m);
  scratch_name_pop(m, true);
  db_open(m, kScratchSlot);
  DbSlot& s = db_current(m);
  file_name_pop(m, ext::kDatabase, s.file_name);

  // The whole description is read and checked before anything is created:
  // a refused one leaves no file.
  std::memset(s.header, 0, sizeof s.header);
  const uint16_t n = db_record_count(from);
  if (n < 1 || n > kMaxFields) report_error(m, err::kTooManyFields, from.file_name);
  int length = 1;
  for (uint16_t r = 1; r <= n; ++r) {
    db_position(m, kScratchSlot, r);
    uint8_t record[kExtendedRecord];
    std::memset(record, ' ', sizeof record);
    std::memcpy(record, db_record(from), from.record_length < kExtendedRecord ? from.record_length : kExtendedRecord);
    describe_field(m, record, s.header, r - 1);
    length += descriptor(s.header, r - 1)[kDescLength];
    if (length > kMaxRecordLength) report_error(m, err::kRecordTooLong, from.file_name);
  }
  db_close(m, kScratchSlot);
  header_finish(s.header, n, length);

  char work[kWorkNameSize];
  work_file_name(s.file_name, kWorkName, work);
  work_file_commit(m, work, s.file_name, [&] {
    db_create(m, m.current_area, work);
    db_close(m, m.current_area);
  });
  // The new, empty database stays in use in the current work area.
  db_open(m, m.current_area);
}

void op_display_structure(Machine& m) { db_display_structure(m); }

}  // namespace zev

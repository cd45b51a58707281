// SAVE TO and RESTORE FROM: memory variables written to and read from a
// memory file (.MEM). SAVE writes under a work name beside its target and
// renames it into place once complete; RESTORE stores each variable as it
// reads it and refuses damage with error 51, never reading past the file.
//
// A file is a sequence of variable records, then one byte 0x1A:
//   offset  size  content
//   0       11    name, upper case, padded with 0 bytes
//   11      1     type letter with bit 7 set: 0xC3 C, 0xCE N, 0xCC L
//   12      1     width: C its length; N a display width; L 0
//   13      2     where the value lay in the writer's memory; 0x00 0x64
//                 from here, other values in files from elsewhere
//   15      1     N: the number of decimals; otherwise 0
//   16      ...   C: a length byte and the characters (0xFF stands for
//                 code 0 in values and is written as 0); N: the six-byte
//                 decimal floating form; L: 0xFF true, 0x00 false
//
// An older layout is read too: a table of 64 slots of 16 bytes (the first
// 16 bytes of a record above; a free slot is 16 zero bytes) and from
// offset 0x400 the values, each at 0x400 plus its memory place less 0x6400.
#include <cstring>

#include "database/file_names.h"
#include "database/work_area.h"
#include "database/work_file.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr int kBlock = 512;
constexpr uint8_t kEndMark = 0x1A;
constexpr uint8_t kTypeBit = 0x80;
constexpr int kNameBytes = 11;
constexpr int kHeadBytes = 16;  // name, type, width, memory place, decimals
constexpr int kSixBytes = 6;
constexpr uint8_t kMemoryPlaceLow = 0x00, kMemoryPlaceHigh = 0x64;
constexpr int kMinNumberWidth = 10;
constexpr const char* kWorkName = "MEMNEW.$$$";

constexpr int kTableSlots = 64;
constexpr int kTableValues = kTableSlots * kHeadBytes;  // 0x400
constexpr uint16_t kTableBase = 0x6400;

// ---- SAVE ----------------------------------------------------------------------

struct MemWriter {
  Machine& m;
  const char* name;  // the target's, for errors
  int handle;
  int filled = 0;
  uint8_t block[kBlock] = {};
};

void flush(MemWriter& w) {
  if (w.filled == 0) return;
  if (w.m.platform.file_write(w.handle, w.block, static_cast<uint32_t>(w.filled)) != w.filled)
    report_error(w.m, err::kWrite, w.name);
  w.filled = 0;
}

void put(MemWriter& w, uint8_t byte) {
  w.block[w.filled++] = byte;
  if (w.filled == kBlock) flush(w);
}

// Integer digits + 2 + decimals for a number of 1 or more, decimals + 3
// below 1, at least 10. The sign bit is left out of the exponent byte, and
// a negative number gets one more place for its sign.
uint8_t number_width(const uint8_t* six) {
  const int decimals = six[0];
  const int b = six[1] & 0x7F;
  int width = b >= 0x40 ? b - 0x3D + decimals : decimals + 3;
  if (six[1] & 0x80) ++width;
  return static_cast<uint8_t>(width < kMinNumberWidth ? kMinNumberWidth : width);
}

void put_record(MemWriter& w, const VariableStore& s, int entry) {
  const char* name = s.entries[entry].name;
  for (int k = 0; k < kNameBytes; ++k) put(w, k < kVariableNameLength ? static_cast<uint8_t>(name[k]) : 0);
  uint8_t value[kStoredValueMax + 1];
  const int length = var_read(s, entry, value);
  const uint8_t type = value[0] & 0x7F;
  const uint8_t* content = value + 1;
  put(w, type | kTypeBit);
  if (type == tag::kLogical) {
    for (uint8_t b : {uint8_t{0}, kMemoryPlaceLow, kMemoryPlaceHigh, uint8_t{0}}) put(w, b);
    put(w, logical_true(content[0]) ? 0xFF : 0x00);
  } else if (type == tag::kNumberText) {
    uint8_t six[kDecSixSize];
    dec_to_six(w.m, content, six);
    for (uint8_t b : {number_width(six), kMemoryPlaceLow, kMemoryPlaceHigh}) put(w, b);
    for (uint8_t b : six) put(w, b);
  } else {
    const auto n = static_cast<uint8_t>(length - 1);
    for (uint8_t b : {n, kMemoryPlaceLow, kMemoryPlaceHigh, uint8_t{0}, n}) put(w, b);
    for (int k = 0; k < n; ++k) put(w, content[k] == 0xFF ? 0 : content[k]);
  }
}

// ---- RESTORE ----------------------------------------------------------------

struct MemReader {
  Machine& m;
  const char* name;
  int handle;
  int filled = 0;
  int at = 0;
  uint8_t block[kBlock] = {};
};

[[noreturn]] void damaged(MemReader& r) { report_error(r.m, err::kRead, r.name); }

// The next byte, or -1 at the end of the file.
int next_byte(MemReader& r) {
  if (r.at == r.filled) {
    const int32_t n = r.m.platform.file_read(r.handle, r.block, kBlock);
    if (n < 0 || n > kBlock) damaged(r);
    r.filled = n;
    r.at = 0;
    if (n == 0) return -1;
  }
  return r.block[r.at++];
}

// The next byte of a record that has begun: the file may not end here.
uint8_t record_byte(MemReader& r) {
  const int b = next_byte(r);
  if (b < 0) damaged(r);
  return static_cast<uint8_t>(b);
}

// A stored value: its tag, content and 0, built in place for var_store.
struct MemValue {
  uint8_t bytes[kStoredValueMax + 1];
  int length = 0;  // of the content
};

void char_value(MemValue& v, const uint8_t* text, int n) {
  v.bytes[0] = tag::kChar;
  for (int k = 0; k < n; ++k) v.bytes[1 + k] = text[k] == 0 ? 0xFF : text[k];
  v.bytes[1 + n] = 0;
  v.length = n;
}

void logical_value(MemValue& v, uint8_t byte) {
  v.bytes[0] = tag::kLogical;
  v.bytes[1] = byte != 0 ? 'T' : 'F';
  v.bytes[2] = 0;
  v.length = 1;
}

// The packed number of a six-byte form with its decimals byte in front;
// false for one the packed form cannot hold (decimals above 63, an
// exponent beyond 63 integer digits, a digit nibble above 9).
bool number_value(MemValue& v, const uint8_t* seven) {
  DecResult d;
  if (dec_from_six(seven, d) != DecStatus::Ok) return false;
  v.bytes[0] = tag::kPacked;
  std::memcpy(v.bytes + 1, d.content(), static_cast<size_t>(d.length));
  v.bytes[1 + d.length] = 0;
  v.length = d.length;
  return true;
}

void store(Machine& m, MemValue& v, const uint8_t* name_bytes) {
  char name[kVariableNameLength + 1] = {};
  std::memcpy(name, name_bytes, kVariableNameLength);
  var_store(m, v.bytes + 1, name, v.length);
}

void read_records(MemReader& r) {
  for (;;) {
    const int first = next_byte(r);
    if (first == kEndMark) return;
    if (first < 0) damaged(r);  // no end mark
    uint8_t head[kHeadBytes];
    head[0] = static_cast<uint8_t>(first);
    for (int k = 1; k < kHeadBytes; ++k) head[k] = record_byte(r);
    MemValue v;
    const uint8_t type = head[11] & 0x7F;
    if (type == tag::kNumberText) {
      uint8_t seven[kDecSixSize];
      seven[0] = head[15];
      for (int k = 1; k < kDecSixSize; ++k) seven[k] = record_byte(r);
      if (!number_value(v, seven)) damaged(r);
    } else if (type == tag::kChar) {
      const int n = record_byte(r);
      uint8_t text[kStoredValueMax];
      for (int k = 0; k < n; ++k) text[k] = record_byte(r);
      if (n > kStoredValueMax - 1) damaged(r);
      char_value(v, text, n);
    } else if (type == tag::kLogical) {
      logical_value(v, record_byte(r));
    } else {
      damaged(r);
    }
    store(r.m, v, head);
  }
}

// ---- The older table layout ---------------------------------------------------

bool name_byte(uint8_t c, bool first) {
  return ascii_is_letter(c) || (!first && (ascii_is_digit(c) || c == ':'));
}

// A used slot: a name, 0 bytes to byte 10, a type byte with bit 7 set.
bool slot_used(const uint8_t* slot) {
  int n = 0;
  while (n < kVariableNameLength && slot[n] != 0) {
    if (!name_byte(slot[n], n == 0)) return false;
    ++n;
  }
  if (n == 0) return false;
  for (int k = n; k < kNameBytes; ++k)
    if (slot[k] != 0) return false;
  const uint8_t t = slot[11];
  return t == (tag::kChar | kTypeBit) || t == (tag::kNumberText | kTypeBit) || t == (tag::kLogical | kTypeBit);
}

bool slot_free(const uint8_t* slot) {
  for (int k = 0; k < kHeadBytes; ++k)
    if (slot[k] != 0) return false;
  return true;
}

// The table is the layout when each of its 64 slots is free or used and at
// least one is used; a file of records never passes (its second slot holds
// a value and the start of the next record).
bool is_table(const uint8_t* table) {
  int used = 0;
  for (int i = 0; i < kTableSlots; ++i) {
    const uint8_t* slot = table + i * kHeadBytes;
    if (slot_used(slot)) {
      ++used;
    } else if (!slot_free(slot)) {
      return false;
    }
  }
  return used > 0;
}

// `n` bytes at `offset`, all inside the file, or error 51.
void read_at(MemReader& r, uint32_t offset, uint8_t* out, int n) {
  Platform& p = r.m.platform;
  if (p.file_seek(r.handle, offset) != offset) damaged(r);
  if (p.file_read(r.handle, out, static_cast<uint32_t>(n)) != n) damaged(r);
}

void read_table(MemReader& r, const uint8_t* table) {
  for (int i = 0; i < kTableSlots; ++i) {
    const uint8_t* slot = table + i * kHeadBytes;
    if (!slot_used(slot)) continue;
    const uint16_t place = static_cast<uint16_t>(slot[13] | slot[14] << 8);
    if (place < kTableBase) damaged(r);
    const uint32_t at = kTableValues + (place - kTableBase);
    MemValue v;
    const uint8_t type = slot[11] & 0x7F;
    if (type == tag::kNumberText) {
      uint8_t seven[kDecSixSize];
      seven[0] = slot[15];
      read_at(r, at, seven + 1, kSixBytes);
      if (!number_value(v, seven)) damaged(r);
    } else if (type == tag::kChar) {
      uint8_t text[1 + kStoredValueMax];
      read_at(r, at, text, 1);
      const int n = text[0];
      if (n != slot[12] || n > kStoredValueMax - 1) damaged(r);
      read_at(r, at + 1, text + 1, n);
      char_value(v, text + 1, n);
    } else {
      uint8_t byte;
      read_at(r, at, &byte, 1);
      logical_value(v, byte);
    }
    store(r.m, v, slot);
  }
}

// The whole table when the file holds one (the read position is then past
// it); false, with the position back at the start, otherwise.
bool read_table_start(MemReader& r, uint8_t* table) {
  Platform& p = r.m.platform;
  const int32_t n = p.file_read(r.handle, table, kTableValues);
  if (n < 0) damaged(r);
  if (n == kTableValues && is_table(table)) return true;
  if (p.file_seek(r.handle, 0) != 0) damaged(r);
  return false;
}

}  // namespace

// Operand 0 saves every variable, 1 those the skeleton fits (LIKE), 2 the
// others (EXCEPT). The skeleton is checked before any file is touched.
void op_save_to(Machine& m) {
  const int mode = m.regs.operand;
  if (mode > 2) report_error(m, err::kUnrecognizedDcode);
  char target[kFileNameSize];
  file_name_pop(m, ext::kMemory, target);
  Skeleton k{};
  if (mode != 0) {
    const uint8_t* text = vs_pop(m);
    if (vs_type(text) != tag::kChar) report_error(m, err::kNameNotCharacter, reinterpret_cast<const char*>(text));
    var_skeleton_make(m, text, k);
  }
  char work[kWorkNameSize];
  work_file_name(target, kWorkName, work);
  if (file_is_open(m, work)) report_error(m, err::kAlreadyOpen, work);
  work_file_commit(m, work, target, [&] {
    const int handle = m.platform.file_create(work);
    if (handle < 0) report_error(m, err::kCreate, target);
    MemWriter w{m, target, handle, 0, {}};
    try {
      const VariableStore& s = m.vars;
      for (int e = var_next_used(s, -1); e >= 0; e = var_next_used(s, e))
        if (var_skeleton_selects(s, e, k, static_cast<SkeletonMode>(mode))) put_record(w, s, e);
      put(w, kEndMark);
      flush(w);
    } catch (const RunEnd&) {
      m.platform.file_close(handle);
      throw;
    }
    if (m.platform.file_close(handle) < 0) report_error(m, err::kClose, target);
  });
}

// Operand 0 releases every variable first; any other (ADDITIVE) keeps them,
// the file's replacing those of the same names. An empty name reads
// nothing.
void op_restore_from(Machine& m) {
  if (m.regs.operand == 0) var_clear_all(m.vars);
  char* text = var_pop_name(m);
  char name[kFileNameSize];
  file_name_build(m, reinterpret_cast<uint8_t*>(text), ext::kMemory, name, EmptyName::Allowed);
  if (file_name_is_none(name)) return;
  const int handle = m.platform.file_open(name, FileMode::Read);
  if (handle < 0) report_error(m, err::kOpen, name);
  MemReader r{m, name, handle, 0, 0, {}};
  try {
    uint8_t table[kTableValues];
    if (read_table_start(r, table)) {
      read_table(r, table);
    } else {
      read_records(r);
    }
  } catch (const RunEnd&) {
    m.platform.file_close(handle);
    throw;
  }
  if (m.platform.file_close(handle) < 0) report_error(m, err::kClose, name);
}

}  // namespace zev

// Index keys: compiling a key expression into its descriptor list, building
// a record's key from the list, numeric keys, and whether a list uses any of
// a set of fields. Pure functions on field descriptors and record bytes; the
// index commands report the errors they return.
//
// Descriptor list: 6-byte entries ended by a byte 0xFF.
//   offset  width  content
//   0       1      kind: 0 plain field, 1 upper-cased, 2 substring,
//                  3 upper-cased substring, 0x80 + d numeric field as text
//                  with d decimals, 'N' numeric field as stored (the whole
//                  key when it is the first entry)
//   1       1      length of this part of the key (for 0x80 + d the width)
//   2       2      offset of the part's first byte in the record
//   4       2      the field's number in the file's descriptor list, with
//                  kKeyJoined added when a '-' joins the part to the key
//                  before it: that key's trailing blanks then move behind
//                  the part, as the '-' of two texts moves them
//
// Expressions: terms joined by "+" or "-"; a term is a field name with prefixes
// "!(" (upper case), "$(" (substring: "$(F,start,length)") and "STR("
// ("STR(F,width,decimals)" or "STR(F,width)" with 0 decimals). Every term
// inside the parentheses of "!(" is upper-cased. A numeric field without STR
// may stand alone (a numeric key) or last after a "+".
//
// Numeric key: six bytes. Byte 0 is 0x40 + e, e the decimal exponent of the
// leading digit (value = d1.d2d3... x 10^e), with bit 7 set for a negative
// number; bytes 1-5 the first ten significant digits, packed BCD, high
// nibble first, padded with 0. Zero is six 0 bytes.
#pragma once

#include <cstdint>

#include "database/work_area.h"

namespace zev {

constexpr int kKeyListSize = 472;
constexpr int kKeyEntrySize = 6;
constexpr int kKeyListEntries = (kKeyListSize - 1) / kKeyEntrySize;
constexpr uint8_t kKeyPlain = 0, kKeyUpper = 1, kKeySubstring = 2, kKeyUpperSubstring = 3, kKeyStored = 'N',
                  kKeyText = 0x80, kKeyListEnd = 0xFF;
constexpr uint16_t kKeyJoined = 0x8000, kKeyFieldMask = 0x7FFF;
// The longest expression the key buffer holds, its 0 not counted.
constexpr int kKeyExpressionMax = 254;

struct KeyShape {
  int key_length = 0;      // bytes of a built key
  int numeric_length = 0;  // numeric key: the key field's length; else 0
};

// Compiles `text` (0-terminated; blanks removed and upper-cased in place,
// which is the form error messages show) against the fields. Returns 0, or
// 59 for an expression that is not a key of these fields.
int key_compile(uint8_t* text, const FieldInfo* fields, int field_count, uint8_t* list, KeyShape* shape);

// Builds the key of `record` (a record image, deletion mark first) into
// `out` followed by a 0. Returns 0, or the error number: 69 for a numeric
// key beyond the exponent range (its text, from the first non-blank, is
// put into `bad_text`, 256 bytes), 22 for a numeric field too long to be
// read as a number.
int key_build(const uint8_t* list, const FieldInfo* fields, const uint8_t* record, uint8_t* out,
              char* bad_text);

// The numeric key of a number text of `length` bytes. Returns 0, or 69 with
// the text from its first non-blank character in `bad_text`.
int key_from_number_text(const uint8_t* text, int length, uint8_t* out, char* bad_text);

// True if a name of the changed-field list (10-character steps, each name
// up to its first blank) is the name of a field that the key uses.
bool key_uses_fields(const uint8_t* list, const FieldInfo* fields, const char* changed, int changed_length);

}  // namespace zev

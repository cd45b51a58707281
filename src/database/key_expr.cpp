// Key expressions compiled to descriptor lists, keys built from records,
// numeric keys from number texts.
#include "database/key_expr.h"

#include <algorithm>
#include <cstring>

#include "database/coding.h"
#include "database/ndx_tree.h"
#include "machine/errors.h"
#include "platform/ascii.h"
#include "values/decimal.h"

namespace zev {

namespace {

using err::kIllegalKey;
constexpr int kMaxKeyLength = 250;  // so that a node holds at least two entries

// Looks at no more characters than `s` has, and strncmp stops at the 0 that ends the text, so a
// prefix test near the end of the expression reads nothing beyond it.
bool starts(const uint8_t* p, const char* s) { return std::strncmp(reinterpret_cast<const char*>(p), s, std::strlen(s)) == 0; }

// Lower case is left out because key_compile upper-cases the whole text before any name is read.
bool name_char(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':'; }

// Decimal digits up to the delimiter, which is consumed; false when a digit
// is missing, something else stands before it or the number passes 254.
bool read_number(const uint8_t*& p, uint8_t delimiter, int* out) {
  // The limit is tested after each digit, so `n` cannot overflow however long the digit run is,
  // and the result fits the one-byte length of a list entry. On failure `p` may already have
  // moved, so callers give up at once.
  int n = 0, digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    n = n * 10 + (*p - '0');
    if (n > 254) return false;
  }
  if (digits == 0 || *p != delimiter) return false;
  ++p;
  *out = n;
  return true;
}

// The same, ending at either of two delimiters; tells which one.
bool read_number_either(const uint8_t*& p, uint8_t a, uint8_t b, int* out, uint8_t* which) {
  // A look ahead with its own pointer picks the delimiter; `p` moves only in read_number.
  const uint8_t* q = p;
  while (*q >= '0' && *q <= '9') ++q;
  if (*q != a && *q != b) return false;
  *which = *q;
  return read_number(p, *q, out);
}

const FieldInfo* find_field(const FieldInfo* fields, int count, const char* name, int* index) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(fields[i].name, name) == 0) {
      *index = i;
      return &fields[i];
    }
  return nullptr;
}

}  // namespace

// Returns 0 or kIllegalKey. `text` is rewritten in place, `list` needs room for kKeyListEntries
// entries and the end mark, and `shape` is filled only on success. Each pass of the main loop
// reads one term: prefixes, field name, arguments, then closing parentheses and the joining sign.
int key_compile(uint8_t* text, const FieldInfo* fields, int field_count, uint8_t* list, KeyShape* shape) {
  // Blanks out, upper case, in place.
  {
    int w = 0;
    for (int r = 0; text[r] != 0; ++r)
      if (text[r] != ' ') text[w++] = ascii_upper(text[r]);
    text[w] = 0;
  }
  const uint8_t* p = text;
  int entries = 0, total = 0;
  int depth = 0;          // open parentheses of the prefixes read so far
  int upper_depth = -1;   // depth at which an "!(" region began; -1: none
  bool numeric_key = false;
  int numeric_length = 0;
  bool joined = false;  // the term being read follows a '-'
  if (*p == 0) return kIllegalKey;
  while (*p != 0) {
    // A numeric key consists of one term alone, so a term after it is refused, as is one more than
    // the list can hold.
    if (entries == kKeyListEntries || numeric_key) return kIllegalKey;
    uint8_t kind = 0;
    // Taken before this term's prefixes are read: it tells of a region an earlier term opened. In
    // "!(NAME+CITY)" NAME gets kKeyUpper from its own prefix and CITY through this flag.
    bool in_region = upper_depth >= 0;
    for (;;) {
      if (starts(p, "!(")) {
        if (kind != 0) return kIllegalKey;
        kind |= kKeyUpper;
        p += 2;
        ++depth;
        // Only the outermost region is noted; one nested inside it must not end it early.
        if (upper_depth < 0) upper_depth = depth;
      } else if (starts(p, "$(")) {
        if (kind & kKeyText) return kIllegalKey;
        kind |= kKeySubstring;
        p += 2;
        ++depth;
      } else if (starts(p, "STR(")) {
        if (kind != 0) return kIllegalKey;
        kind = kKeyText;
        p += 4;
        ++depth;
      } else {
        break;
      }
    }
    char name[kFieldNameMax + 1];
    int n = 0;
    for (; name_char(*p); ++p) {
      // Tested before the store, which leaves the last byte of `name` for the 0.
      if (n == kFieldNameMax) return kIllegalKey;
      name[n++] = static_cast<char>(*p);
    }
    name[n] = 0;
    int index = 0;
    const FieldInfo* f = n == 0 ? nullptr : find_field(fields, field_count, name, &index);
    if (f == nullptr || f->type == 'L') return kIllegalKey;
    uint8_t* e = list + entries * kKeyEntrySize;
    int length = f->length;
    int offset = f->offset;
    if (f->type == 'N' && kind == 0) {
      if (joined) return kIllegalKey;
      // As stored: nothing but closing parentheses may follow.
      for (const uint8_t* q = p; *q != 0; ++q)
        if (*q != ')') return kIllegalKey;
      kind = kKeyStored;
      // Only as the first term does a stored number make a numeric key; key_build recognizes it by
      // the kind of the first entry.
      if (entries == 0) {
        numeric_key = true;
        numeric_length = f->length;
      }
    } else if (kind == kKeyText) {
      if (f->type != 'N' || *p != ',') return kIllegalKey;
      ++p;
      int width = 0, decimals = 0;
      uint8_t which = 0;
      if (!read_number_either(p, ',', ')', &width, &which)) return kIllegalKey;
      if (which == ',' && !read_number(p, ')', &decimals)) return kIllegalKey;
      // read_number has consumed the ')' of the STR, so the closing loop below will not count it.
      --depth;
      if (width == 0 || decimals > kDecMaxDigits) return kIllegalKey;
      length = width;
      // The decimals travel inside the kind: "STR(QTY,6,2)" gives length 6 and kind kKeyText + 2,
      // which key_build subtracts again.
      kind = static_cast<uint8_t>(kKeyText + decimals);
    } else {
      if (f->type != 'C') return kIllegalKey;
      if (kind & kKeySubstring) {
        if (*p != ',') return kIllegalKey;
        ++p;
        int start = 0, count = 0;
        if (!read_number(p, ',', &start) || !read_number(p, ')', &count) || start == 0) return kIllegalKey;
        --depth;
        // Start counts from 1, and the count is cut to what the field has left. "$(NAME,3,5)" on a
        // field of 6 at offset 1 gives offset 3, room 4 and length 4. A start beyond the field
        // gives length 0.
        offset += start - 1;
        int room = f->length - (start - 1);
        if (room < 0) room = 0;
        length = count < room ? count : room;
      }
      if (in_region) kind |= kKeyUpper;
    }
    // An entry is the kind, the length in the key, the offset in the record (two bytes) and the
    // field index with the kKeyJoined flag (two bytes); readers of the index mask the flag off.
    e[0] = kind;
    e[1] = static_cast<uint8_t>(length);
    put_u16(e + 2, static_cast<uint16_t>(offset));
    put_u16(e + 4, static_cast<uint16_t>(index | (joined ? kKeyJoined : 0)));
    ++entries;
    total += length;
    if (total > kMaxKeyLength) return kIllegalKey;
    bool plus = false;
    while (*p == ')' || *p == '+') {
      // A ')' with nothing open is skipped without letting the depth go negative.
      if (*p == ')' && depth > 0) {
        --depth;
        // In "!(A+B)+C" the ')' takes the depth from 1 to 0, below the region's 1, so C keeps its
        // case.
        if (upper_depth >= 0 && depth < upper_depth) upper_depth = -1;
      }
      plus |= *p == '+';
      ++p;
    }
    // A '-' joins two character terms; it stands alone between them.
    joined = *p == '-';
    if (joined) {
      ++p;
      if (plus || *p == 0 || *p == ')' || *p == '+' || *p == '-') return kIllegalKey;
    }
  }
  list[entries * kKeyEntrySize] = kKeyListEnd;
  // The key's size no longer depends on the field, whose own length goes into numeric_length.
  if (numeric_key) total = kNumericKeyLength;
  // Reached when, for instance, the only term is a substring starting beyond its field.
  if (total == 0) return kIllegalKey;
  shape->key_length = total;
  shape->numeric_length = numeric_length;
  return 0;
}

// Forms six bytes: 40h plus the decimal exponent, with bit 7 set for a negative number, then up to
// ten digits, two to a byte. "-12.5" has exponent 1 and becomes C1 12 50 00 00 00. Zero, "-0" and
// blank text give six 0 bytes.
int key_from_number_text(const uint8_t* text, int length, uint8_t* out, char* bad_text) {
  std::memset(out, 0, 6);
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  const int first_nonblank = i;
  uint8_t head = 0x40;
  if (i < length && text[i] == '+') {
    ++i;
  } else if (i < length && text[i] == '-') {
    head |= 0x80;
    ++i;
  }
  int digits[10];
  int got = 0;
  int integer_digits = 0;   // from the first non-zero digit on
  int leading_zeros = 0;    // after the point, before the first non-zero digit
  bool point = false, significant = false;
  for (; i < length; ++i) {
    const uint8_t c = text[i];
    if (c == '.') {
      if (point) return 0;  // a second point: the key is zero
      point = true;
      continue;
    }
    // A blank after the digits counts here too: "12 " gives the zero key.
    if (c < '0' || c > '9') {
      std::memset(out, 0, 6);
      return 0;
    }
    if (!significant && c == '0') {
      if (point) ++leading_zeros;
      continue;
    }
    significant = true;
    if (!point) ++integer_digits;
    // Digits after the tenth are dropped without rounding, but those before the point still count
    // in the exponent.
    if (got < 10) digits[got++] = c - '0';
  }
  if (!significant) return 0;
  // The power of ten of the first non-zero digit: "123.4" gives 3 - 1 = 2, "0.05" gives -1 - 1 =
  // -2.
  const int e = integer_digits > 0 ? integer_digits - 1 : -leading_zeros - 1;
  // Exponents from -63 to 63 keep the head between 01h and 7Fh, clear of the sign bit. `bad_text`
  // is written only here and needs room for the text and a 0.
  if (e >= 64 || e <= -64) {
    int n = length - first_nonblank;
    std::memcpy(bad_text, text + first_nonblank, n);
    bad_text[n] = 0;
    return err::kKeyTooManyDigits;
  }
  out[0] = static_cast<uint8_t>(head + e);
  for (int d = 0; d < got; ++d) out[1 + d / 2] |= static_cast<uint8_t>(digits[d] << (d % 2 == 0 ? 4 : 0));
  return 0;
}

// Follows the list from key_compile over one record. `out` needs the key length and one byte more
// for the closing 0.
int key_build(const uint8_t* list, const FieldInfo* fields, const uint8_t* record, uint8_t* out,
              char* bad_text) {
  if (list[0] == kKeyStored) {
    out[kNumericKeyLength] = 0;
    return key_from_number_text(record + get_u16(list + 2), list[1], out, bad_text);
  }
  int at = 0;
  for (const uint8_t* e = list; e[0] != kKeyListEnd; e += kKeyEntrySize) {
    const uint8_t kind = e[0];
    const int length = e[1];
    const uint8_t* from = record + get_u16(e + 2);
    if (kind >= kKeyText) {
      const FieldInfo& f = fields[get_u16(e + 4) & kKeyFieldMask];
      uint8_t text[256];
      // The whole field is parsed; `length` is the width of the result in the key, not of the
      // field.
      std::memcpy(text, from, f.length);
      text[f.length] = 0;
      char scratch[kDecBufferSize];
      DecNumber x;
      if (dec_parse(text, scratch, x) != DecStatus::Ok) return err::kTooManyDigits;
      char formatted[kDecFormatMax + 1];
      dec_format(x, length, kind - kKeyText, formatted);
      std::memcpy(out + at, formatted, length);
    } else {
      const bool up = kind == kKeyUpper || kind == kKeyUpperSubstring;
      for (int i = 0; i < length; ++i) out[at + i] = up ? ascii_upper(from[i]) : from[i];
    }
    if (get_u16(e + 4) & kKeyJoined) {
      // The trailing blanks of the key so far move behind the new part.
      int blanks = 0;
      while (blanks < at && out[at - 1 - blanks] == ' ') ++blanks;
      // With "SMITH  " so far and "LA " new, the two blanks move to the end: "SMITHLA   ". The
      // total stays the same, so keys keep their fixed length.
      std::rotate(out + at - blanks, out + at, out + at + length);
    }
    at += length;
  }
  out[at] = 0;
  return 0;
}

// Tells whether a key depends on any changed field. `changed` holds names blank-padded to
// kFieldNameMax with no separators, as changed_field_add writes them, hence the fixed step.
bool key_uses_fields(const uint8_t* list, const FieldInfo* fields, const char* changed, int changed_length) {
  for (int at = 0; at < changed_length; at += kFieldNameMax) {
    char name[kFieldNameMax + 1];
    int n = 0;
    // A name of full length has no blank after it, so the count must end it as well.
    while (n < kFieldNameMax && at + n < changed_length && changed[at + n] != ' ' && changed[at + n] != 0) {
      name[n] = static_cast<char>(ascii_upper(static_cast<uint8_t>(changed[at + n])));
      ++n;
    }
    name[n] = 0;
    for (const uint8_t* e = list; e[0] != kKeyListEnd; e += kKeyEntrySize)
      if (std::strcmp(fields[get_u16(e + 4) & kKeyFieldMask].name, name) == 0) return true;
  }
  return false;
}

}  // namespace zev

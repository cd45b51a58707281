// Exact decimal numbers: the packed form and number text, their conversions
// (text, integers, the six-byte decimal floating form), the four operations,
// negation, comparison and fixed-width formatting. All arithmetic is exact,
// on ASCII digit strings in fixed buffers: no number is ever turned into
// binary floating point, nothing is rounded, nothing is allocated.
//
// Packed content (the stack tag is 0xCE; the content follows it):
//
//   offset  size    meaning
//   0       1       0x80 | 0x40 if negative | decimal count d (0-63)
//   1       1       0x80 | 0x40 if zero     | integer-digit count i (0-63)
//   2       i + d   integer digits, then decimal digits, ASCII '0'-'9'
//
// Invariants of every packed value made here:
//   1. The integer digits never begin with '0'; a value below 1 has none.
//   2. Decimal digits keep their trailing zeros: the decimal count is part of
//      the value (12.50 has d = 2) and is carried through arithmetic.
//   3. A zero has the zero bit set, i = 0 and is never negative; it carries
//      either no digits (0x80 0xC0, made from integers) or d '0' digits.
//   4. Neither header byte is ever 0 (bit 7 is always set).
//
// Limits: at most 63 integer digits and 63 decimals (the 6-bit counts). A
// result, a parsed text or a six-byte form beyond them is error 22 "Too many
// digits"; nothing is ever cut or wrapped to make it fit.
//
// Each operation comes twice: a pure form on unpacked numbers and byte
// buffers that returns a DecStatus, and a Machine form that works on the
// operand slots, pushes its result and reports errors through the reporter.
#pragma once

#include <array>
#include <cstdint>

namespace zev {

struct Machine;

// The bits of the packed form's two header bytes.
constexpr uint8_t kDecHeaderBit = 0x80;
constexpr uint8_t kDecFlagBit = 0x40;  // negative in byte 0, zero in byte 1
constexpr uint8_t kDecCountMask = 0x3F;
constexpr int kDecMaxDigits = 63;     // most integer digits, and most decimals
constexpr int kDecBufferSize = 130;   // scratch digits per operand
constexpr int kDecPackedMax = 2 + 2 * kDecMaxDigits;  // longest packed content
constexpr int kDecTextMax = 1 + kDecMaxDigits + 1 + kDecMaxDigits;  // '-' digits '.' decimals
constexpr int kDecFormatMax = 259;    // widest format: longer widths give 259 '*'
constexpr int kDecSixSize = 7;        // decimal count byte + the six-byte number

enum class DecStatus : uint8_t {
  Ok,
  TooManyDigits,  // beyond 63 integer digits or 63 decimals
  BadForm,        // a six-byte form whose mantissa holds a nibble above 9
};

// An unpacked number: a view of its digit string, which lies either in the
// packed content itself or in a scratch buffer of kDecBufferSize characters
// that the caller supplies to the parser. Integer digits carry no leading
// '0'. For a zero, `digits` reads as all '0' and `negative` is false.
struct DecNumber {
  const char* digits;  // int_digits + decimals characters, not terminated
  int int_digits;
  int decimals;
  bool negative;
  bool zero;
};

// Packed content built by an operation: `length` bytes from content(),
// followed by a 0 terminator. The operations build the digits inside buf
// with room in front for a carry and the two header bytes.
struct DecResult {
  uint8_t buf[176];
  int start;
  int length;
  const uint8_t* content() const { return buf + start; }
};

// Modes of the integer value.
enum class DecIntMode : uint8_t {
  Current,  // slot A, not popped; must be a number (error 11); magnitude
  Popped,   // popped; must be a number (error 11); magnitude
  Signed,   // popped; must be a number (error 11); keeps the sign
  Lenient,  // popped; anything but a number gives -1, no error; magnitude
};

// ---- Pure forms -----------------------------------------------------------

// The text parser: blanks and tabs, one '-' or '+', leading '0's skipped,
// integer digits, then '.' and decimal digits (trailing zeros kept);
// whatever follows is ignored, and a text without digits is zero with no
// decimals. `had_digit`, when given, tells whether any digit was seen.
// `text` is 0-terminated; `scratch` holds kDecBufferSize characters.
DecStatus dec_parse(const uint8_t* text, char* scratch, DecNumber& out, bool* had_digit = nullptr);

// '0' digits: what the view of a zero reads.
extern const std::array<char, 2 * kDecBufferSize> kDecZeroDigits;

// Unpacks packed content: a view of its own digits, no copy. The fields
// are worked out in locals and stored once, since a store through `x` may
// alias the digit bytes and would make the compiler read them again.
inline void dec_unpack_packed(const uint8_t* c, DecNumber& x) {
  const uint8_t h0 = c[0], h1 = c[1];
  const int decimals = h0 & 0x3F;
  int ints = h1 & 0x3F;
  const char* d = reinterpret_cast<const char*>(c + 2);
  // The form of nearly every value: not zero, with an integer part.
  if ((h1 & 0x40) == 0 && ints != 0 && *d != '0') {
    x = DecNumber{d, ints, decimals, (h0 & 0x40) != 0, false};
    return;
  }
  bool zero = (h1 & 0x40) != 0;
  if (!zero) {
    // Values made here never start with '0'; a literal that does is read by
    // its value all the same.
    while (ints > 0 && *d == '0') {
      ++d;
      --ints;
    }
    // Nor do they carry only '0' digits without the zero bit; a literal
    // that does is a zero too, or the operations would meet a value with no
    // leading digit (a divisor of nothing).
    if (ints == 0) {
      int k = 0;
      while (k < decimals && d[k] == '0') ++k;
      zero = k == decimals;
    }
  }
  if (zero) {
    x = DecNumber{kDecZeroDigits.data(), 0, decimals, false, true};
    return;
  }
  x = DecNumber{d, ints, decimals, (h0 & 0x40) != 0, false};
}

// Unpacks a value of either number form (packed if bit 7 of the tag at
// content[-1] is set, else number text, which goes through the parser).
inline DecStatus dec_unpack(const uint8_t* content, char* scratch, DecNumber& out) {
  if (content[-1] & 0x80) {
    dec_unpack_packed(content, out);
    return DecStatus::Ok;
  }
  return dec_parse(content, scratch, out, nullptr);
}

// Packs a number within the digit limits, negated if asked (a zero stays
// positive). Leading integer zeros are dropped and all-zero digits become
// the zero form.
void dec_pack(const DecNumber& x, bool negate, DecResult& out);

// Packed content of a 16-bit unsigned integer into out (at least 8 bytes,
// 0-terminated); returns the content length.
int dec_pack_unsigned(uint16_t u, uint8_t* out);

// Arithmetic. Sum and difference have max(dA, dB) decimals, the product
// dA + dB, the quotient max(dA, dB) truncated toward zero; division by zero
// gives zero with the quotient's decimal count. A zero result keeps its
// decimal count (2.50 - 2.5 is 0.00).
DecStatus dec_add(const DecNumber& a, const DecNumber& b, DecResult& out);
DecStatus dec_sub(const DecNumber& a, const DecNumber& b, DecResult& out);
DecStatus dec_mul(const DecNumber& a, const DecNumber& b, DecResult& out);
DecStatus dec_div(const DecNumber& a, const DecNumber& b, DecResult& out);

// -1, 0 or +1 for a < b, a = b, a > b; decimal counts do not matter.
int dec_compare(const DecNumber& a, const DecNumber& b);

// The number's text: '-' if negative, the integer digits or a single '0',
// and '.' with the decimals if there are any. No padding, no rounding.
// Writes at most kDecTextMax characters and a 0 into out; returns the length.
int dec_text(const DecNumber& x, char* out);

// Exactly `width` characters (at most kDecFormatMax): blanks, '-', the
// integer part ('0' if none), '.' and the decimals cut or padded to
// `decimals`; all '*' when that does not fit. out holds kDecFormatMax + 1
// bytes; returns the length written (a 0 follows).
int dec_format(const DecNumber& x, int width, int decimals, char* out);

// Display text of a number value: a packed number as its text; a number
// text (a field image) formatted to its own length and decimal count.
DecStatus dec_display_text(const uint8_t* content, char* out, int* length);

// The integer part of a number value (decimals cut off) as a 32-bit integer,
// the magnitude unless `keep_sign`. Number text converts like a signed
// integer: leading blanks, a sign, digits up to the first non-digit. Values
// beyond 32 bits wrap modulo 2^32, so their low 16 bits stay right.
int32_t dec_integer_of(const uint8_t* content, bool keep_sign);

// True when a number value of either form is zero (any number of
// decimals); a text without digits is zero.
bool dec_is_zero(const uint8_t* content);

// Six-byte decimal floating form, with the decimal count in front:
//
//   byte  meaning
//   0     decimal count d of the packed value
//   1     0x80 if negative | 0x3F + E
//   2-6   ten mantissa digits m1..m10, packed BCD, high nibble first
//
// The value is 0.m1...m10 x 10^E with m1 != 0; zero is bytes 1-6 all 0.
// Digits beyond the tenth are dropped.
void dec_to_six(const DecNumber& x, uint8_t* out);
// Rebuilds the packed value with decimal count byte 0.
DecStatus dec_from_six(const uint8_t* in, DecResult& out);

// ---- Machine forms ----------------------------------------------------------
// A status other than Ok ends the run with error 22 (too many digits).
[[noreturn]] void dec_report_too_many_digits(Machine& m);
inline void dec_check(Machine& m, DecStatus s) {
  if (s != DecStatus::Ok) dec_report_too_many_digits(m);
}

// The binary operations read the popped operands in slots A and B and push
// a packed result, whose tag lands on A's tag when both were just popped.

void dec_add(Machine& m);
void dec_sub(Machine& m);
void dec_mul(Machine& m);
void dec_div(Machine& m);
int dec_compare(Machine& m);
// dec_add without unpacking (decimal_in_place.cpp): the sum of slots A and
// B when both are packed whole numbers that are not negative, pushed as
// dec_add pushes it; false with nothing pushed otherwise. The comparison
// without unpacking, dec_compare_in_place, is in decimal_in_place.h.
bool dec_add_whole(Machine& m);
// Unary minus on slot A: a packed value has its sign flipped in place and is
// pushed again; number text is converted to packed, negated.
void dec_negate(Machine& m);
// Pushes slot A (packed, number text or character text) as a packed number,
// negated if asked; a zero stays positive. VAL and storing a number text use
// it.
void dec_to_packed(Machine& m, bool negate);
// Pushes the number in slot A as an `N` value holding its text.
void dec_push_text(Machine& m);
void dec_push_unsigned(Machine& m, uint16_t u);
int32_t dec_integer(Machine& m, DecIntMode mode);
// Formats a number value (either form) into out; returns the length.
int dec_format(Machine& m, const uint8_t* content, int width, int decimals, char* out);
// Display text of a number value (either form) into out (kDecFormatMax + 1
// bytes); returns the length.
int dec_display_text(Machine& m, const uint8_t* content, char* out);
void dec_to_six(Machine& m, const uint8_t* content, uint8_t* out);
void dec_push_from_six(Machine& m, const uint8_t* in);

}  // namespace zev

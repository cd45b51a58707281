// The decimal forms that work on the value stack, beside the binary
// operators (which stay with the operations, in decimal.cpp): comparison,
// negation, conversions, formatting, and a number beyond the digit limits
// ending the run with error 22.
#include "values/decimal.h"
#include "values/decimal_in_place.h"

#include "machine/errors.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

// Carries decimals between the value stack and the machine-independent decimal routines. A typical
// function unpacks stack content into a DecNumber, passes each status to dec_check, computes or
// formats, and pushes the result as a packed number or as number text. Callers set up the operands
// first: dec_compare reads slot_a and slot_b, while dec_negate, dec_to_packed and dec_push_text
// read slot_a and do not pop it themselves.
void dec_report_too_many_digits(Machine& m) { report_error(m, err::kTooManyDigits); }

namespace {

// Out of line, so that its scratch buffers stay off the common path's frame.
[[gnu::noinline]] int compare_unpacked(Machine& m) {
  char scratch_a[kDecBufferSize], scratch_b[kDecBufferSize];
  DecNumber a, b;
  // Both numbers are needed at once by dec_compare, so each operand gets its own scratch buffer.
  dec_check(m, dec_unpack(m.stack.slot_a, scratch_a, a));
  dec_check(m, dec_unpack(m.stack.slot_b, scratch_b, b));
  return dec_compare(a, b);
}

}  // namespace

int dec_compare(Machine& m) {
  int c;
  if (dec_compare_in_place(m.stack.slot_a, m.stack.slot_b, &c)) return c;
  return compare_unpacked(m);
}

void dec_negate(Machine& m) {
  uint8_t* p = m.stack.slot_a;
  // Bit 7 of the byte before the content marks a packed number. Without it the value is still
  // text, and dec_to_packed converts and negates it in one step.
  if (!(p[-1] & 0x80)) {
    dec_to_packed(m, true);
    return;
  }
  DecNumber x;
  dec_unpack_packed(p, x);
  // The sign flag is flipped in place, but not for a zero, so negating 0 never yields a negative
  // zero.
  if (!x.zero) p[0] ^= kDecFlagBit;
  vs_repush(m, p);
}

void dec_to_packed(Machine& m, bool negate) {
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_check(m, dec_unpack(m.stack.slot_a, scratch, x));
  DecResult r;
  dec_pack(x, negate, r);
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

void dec_push_text(Machine& m) {
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_check(m, dec_unpack(m.stack.slot_a, scratch, x));
  char text[kDecTextMax + 1];
  const int n = dec_text(x, text);
  vs_push_value(m, tag::kNumberText, reinterpret_cast<const uint8_t*>(text), n);
}

void dec_push_unsigned(Machine& m, uint16_t u) {
  uint8_t content[8];
  const int n = dec_pack_unsigned(u, content);
  vs_push_value(m, tag::kPacked, content, n);
}

int32_t dec_integer(Machine& m, DecIntMode mode) {
  // Current reads slot_a and leaves the stack alone; the other modes pop their value, even when
  // its type turns out wrong. For a value that is no number, Lenient returns -1, which
  // op_substring and op_str test for, while the other modes raise an error.
  const uint8_t* p = mode == DecIntMode::Current ? m.stack.slot_a : vs_pop(m);
  if (vs_type(p) != tag::kNumberText) {
    if (mode == DecIntMode::Lenient) return -1;
    report_error(m, err::kMustBeType, "N");
  }
  return dec_integer_of(p, mode == DecIntMode::Signed);
}

int dec_format(Machine& m, const uint8_t* content, int width, int decimals, char* out) {
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_check(m, dec_unpack(content, scratch, x));
  return dec_format(x, width, decimals, out);
}

int dec_display_text(Machine& m, const uint8_t* content, char* out) {
  int n = 0;
  dec_check(m, dec_display_text(content, out, &n));
  return n;
}

void dec_to_six(Machine& m, const uint8_t* content, uint8_t* out) {
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_check(m, dec_unpack(content, scratch, x));
  dec_to_six(x, out);
}

void dec_push_from_six(Machine& m, const uint8_t* in) {
  DecResult r;
  dec_check(m, dec_from_six(in, r));
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

}  // namespace zev

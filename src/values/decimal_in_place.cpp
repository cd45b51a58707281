// The sum of two whole numbers that are not negative (the step of every
// counter) read where they lie on the value stack, without unpacking.
#include <utility>

#include "values/decimal.h"
#include "values/value_stack.h"
#include "machine/machine.h"

namespace zev {

namespace {

// The digits of a packed whole number that is not negative (first header
// byte 0x80: no sign, no decimals), without leading '0's, as the decimal
// unpacking gives them; false for any other value.
inline bool whole_digits(const uint8_t* c, const uint8_t** digits, int* count) {
  if (!vs_packed(c) || c[0] != 0x80) return false;
  const uint8_t* d = c + 2;
  int n = c[1] & 0x40 ? 0 : c[1] & 0x3F;
  while (n > 0 && *d == '0') {
    ++d;
    --n;
  }
  *digits = d;
  *count = n;
  return true;
}

// A + B for two packed whole numbers that are not negative, the step of
// every counter: the digits added from the last with a carry, the sum
// packed as dec_add packs it (no decimals, a zero as the zero
// form without digits). False, with nothing pushed, for other operands and
// for sums near the digit limit, which dec_add takes.
}  // namespace

bool dec_add_whole(Machine& m) {
  const ValueStack& s = m.stack;
  const uint8_t *a, *b;
  int na, nb;
  if (!whole_digits(s.slot_a, &a, &na) || !whole_digits(s.slot_b, &b, &nb)) return false;
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (na >= kDecMaxDigits) return false;
  // sum[3] onward: a carry digit, then na digits; the tag and the header go
  // in front.
  uint8_t sum[3 + 1 + kDecMaxDigits];
  uint8_t* d = sum + 4;
  int k = na - 1, carry = 0;
  for (int j = nb - 1; j >= 0; --k, --j) {
    const int v = a[k] - '0' + b[j] - '0' + carry;
    carry = v >= 10;
    d[k] = static_cast<uint8_t>('0' + (carry ? v - 10 : v));
  }
  for (; carry && k >= 0; --k) {
    carry = a[k] == '9';
    d[k] = carry ? '0' : static_cast<uint8_t>(a[k] + 1);
  }
  vs_copy_bytes(d, a, k + 1);  // the digits the carry did not reach
  int n = na;
  if (carry) {
    *--d = '1';
    ++n;
  }
  d[-3] = tag::kPacked;
  d[-2] = 0x80;
  d[-1] = static_cast<uint8_t>(n == 0 ? 0xC0 : 0x80 | n);
  d[n] = 0;
  // The sum is never longer than the two operands were together, so it
  // fits where they were; push_space checks all the same.
  vs_copy_bytes(vs_push_space(m, n + 4), d - 3, n + 4);
  return true;
}


}  // namespace zev

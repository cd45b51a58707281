// Numbers read where they lie on the value stack, without unpacking. Each
// reading gives exactly what unpacking would, and stands aside (false)
// where it cannot; in line, as every comparison of a loop's test runs it.
#pragma once

#include <cstdint>

#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace in_place {

// A number of either form read where it lies, without copying its digits:
// the integer digits (no leading '0') and the decimal digits as two runs.
// The text form follows dec_parse: blanks and tabs,
// one sign, leading '0's, digits, then '.' and digits; the packed form is
// read as dec_unpack_packed reads it.
struct NumberView {
  const uint8_t* ints;
  const uint8_t* decimals;
  int int_count;
  int decimal_count;
  bool negative;
  bool zero;
};

inline bool digit(uint8_t c) { return static_cast<uint8_t>(c - '0') <= 9; }

inline bool all_zeros(const uint8_t* d, int n) {
  for (int k = 0; k < n; ++k)
    if (d[k] != '0') return false;
  return true;
}

// False for a number text with more digits than a number holds: the
// decimal module reports that.
[[gnu::always_inline]] inline bool view_number(const uint8_t* c, NumberView& x) {
  bool negative;
  if (vs_packed(c)) {
    x.decimal_count = c[0] & 0x3F;
    x.int_count = c[1] & 0x3F;
    negative = (c[0] & 0x40) != 0;
    const uint8_t* d = c + 2;
    if (c[1] & 0x40) {
      x.ints = x.decimals = d;
      x.int_count = x.decimal_count = 0;
      x.negative = false;
      x.zero = true;
      return true;
    }
    while (x.int_count > 0 && *d == '0') {
      ++d;
      --x.int_count;
    }
    x.ints = d;
    x.decimals = d + x.int_count;
  } else {
    const uint8_t* t = c;
    while (*t == ' ' || *t == '\t') ++t;
    negative = *t == '-';
    if (*t == '-' || *t == '+') ++t;
    while (*t == '0') ++t;
    x.ints = t;
    while (digit(*t)) ++t;
    x.int_count = static_cast<int>(t - x.ints);
    x.decimals = t;
    if (*t == '.') {
      x.decimals = ++t;
      while (digit(*t)) ++t;
    }
    x.decimal_count = static_cast<int>(t - x.decimals);
    if (x.int_count > kDecMaxDigits || x.decimal_count > kDecMaxDigits) return false;
  }
  x.zero = x.int_count == 0 && all_zeros(x.decimals, x.decimal_count);
  x.negative = negative && !x.zero;
  return true;
}

// -1, 0 or +1 for n digits of a against n of b.
inline int compare_digits(const uint8_t* a, const uint8_t* b, int n) {
  for (int k = 0; k < n; ++k)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// dec_compare on views: a zero is below
// every positive number and above every negative one; otherwise the signs,
// then the magnitudes, where the longer integer part is the larger and
// missing decimals count as '0'.
[[gnu::always_inline]] inline int compare_views(const NumberView& a, const NumberView& b) {
  if (a.zero) return b.zero ? 0 : (b.negative ? 1 : -1);
  if (b.zero || a.negative != b.negative) return a.negative ? -1 : 1;
  int c;
  if (a.int_count != b.int_count) {
    c = a.int_count > b.int_count ? 1 : -1;
  } else {
    c = compare_digits(a.ints, b.ints, a.int_count);
    if (c == 0) {
      const int shared = a.decimal_count < b.decimal_count ? a.decimal_count : b.decimal_count;
      c = compare_digits(a.decimals, b.decimals, shared);
      if (c == 0 && a.decimal_count != b.decimal_count)
        c = a.decimal_count > shared ? !all_zeros(a.decimals + shared, a.decimal_count - shared)
                                     : -!all_zeros(b.decimals + shared, b.decimal_count - shared);
    }
  }
  return a.negative ? -c : c;
}

}  // namespace in_place

[[gnu::always_inline]] inline bool dec_compare_in_place(const uint8_t* a, const uint8_t* b, int* result) {
  in_place::NumberView x, y;
  if (!in_place::view_number(a, x) || !in_place::view_number(b, y)) return false;
  *result = in_place::compare_views(x, y);
  return true;
}

}  // namespace zev

// Exact decimal arithmetic on ASCII digit strings: parsing, packing, the
// four operations, comparison, formatting, integers and the six-byte form.
// Sums, differences and comparisons go eight digits per machine word;
// products go through exact groups of eight decimal digits; quotients are
// found digit by digit by repeated subtraction. The word and SSE2 steps
// they are made of are in decimal_kernels.h; the binary operators on the
// value stack are at the end, the other forms that work on it in
// decimal_machine.cpp.
#include "values/decimal.h"
#include "values/decimal_in_place.h"

#include <array>
#include <cstring>

#include "machine/machine.h"
#include "values/decimal_kernels.h"
#include "values/value_stack.h"

namespace zev {

using namespace dec_kernels;

namespace {

constexpr std::array<char, 2 * kDecBufferSize> zero_digits() {
  std::array<char, 2 * kDecBufferSize> z{};
  for (char& c : z) c = '0';
  return z;
}

inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
inline int max_of(int a, int b) { return a > b ? a : b; }

inline DecStatus zero_result(int decimals, DecResult& r) {
  if (decimals > kDecMaxDigits) return DecStatus::TooManyDigits;
  r.buf[0] = static_cast<uint8_t>(kDecHeaderBit | decimals);
  r.buf[1] = kDecHeaderBit | kDecFlagBit;
  std::memset(r.buf + 2, '0', decimals);
  r.buf[2 + decimals] = 0;
  r.start = 0;
  r.length = 2 + decimals;
  return DecStatus::Ok;
}

// The digits at buf[first, first + total) become the result: leading '0's
// are skipped, but never into the decimals, and the header goes just before
// the first kept digit (first >= 2). kWithinLimits: the caller knows the
// counts fit, and they are not checked.
template <bool kWithinLimits = false>
inline DecStatus assemble(DecResult& r, int first, int total, int decimals, bool negative) {
  int ints = total - decimals;
  while (ints > 0 && r.buf[first] == '0') {
    ++first;
    --ints;
  }
  if (!kWithinLimits && (ints > kDecMaxDigits || decimals > kDecMaxDigits)) return DecStatus::TooManyDigits;
  r.buf[first - 2] = static_cast<uint8_t>(kDecHeaderBit | (negative ? kDecFlagBit : 0) | decimals);
  r.buf[first - 1] = static_cast<uint8_t>(kDecHeaderBit | ints);
  r.buf[first + ints + decimals] = 0;
  r.start = first - 2;
  r.length = 2 + ints + decimals;
  return DecStatus::Ok;
}

// Sums, differences and comparisons go eight digits per step over chunks
// of digit values (decimal_kernels.h).

// Results are built this far into DecResult::buf: a carry digit and the two
// header bytes go in front.
constexpr int kSlack = 8;

// An operand placed in the aligned digit positions: its string starts at
// position `lead` (I minus its integer-digit count).
struct Aligned {
  const char* d;
  int n;
  int lead;
  uint64_t chunk(int s) const { return chunk_at(d, n, s - lead); }
};

inline Aligned aligned(const DecNumber& x, int I) {
  return Aligned{x.digits, x.int_digits + x.decimals, I - x.int_digits};
}

// Compares magnitudes of two non-zero numbers, as if both were aligned to
// the same integer and decimal counts. Integer parts carry no leading '0',
// so a longer integer part is the larger number.
inline int compare_magnitude(const DecNumber& a, const DecNumber& b) {
  if (a.int_digits != b.int_digits) return a.int_digits > b.int_digits ? 1 : -1;
  const Aligned x = aligned(a, a.int_digits), y = aligned(b, a.int_digits);
  const int T = a.int_digits + max_of(a.decimals, b.decimals);
  for (int s = 0; s < T; s += 8) {
    const uint64_t u = x.chunk(s), v = y.chunk(s);
    if (u != v) return u > v ? 1 : -1;
  }
  return 0;
}

// Sum or difference of two numbers whose effective signs are given: both
// are aligned to I integer digits and D decimals, then added, or the smaller
// magnitude is taken from the larger. The digits go to y[0, T), with y[-1]
// for a final carry.
__attribute__((noinline)) DecStatus add_general(const DecNumber& a, bool a_neg, const DecNumber& b,
                                                bool b_neg, DecResult& r) {
  const int I = max_of(a.int_digits, b.int_digits);
  const int D = max_of(a.decimals, b.decimals);
  if (D > kDecMaxDigits) return DecStatus::TooManyDigits;
  if (a.zero && b.zero) return zero_result(D, r);
  char* y = reinterpret_cast<char*>(r.buf + kSlack);
  if (a.zero || b.zero) {
    // The other operand with its own integer digits, padded to D decimals.
    const DecNumber& x = a.zero ? b : a;
    const Aligned ax = aligned(x, x.int_digits);
    const int T = x.int_digits + D;
    for (int s = T - 8; s > -8; s -= 8) store_digits(y + s, ax.chunk(s));
    return assemble(r, kSlack, T, D, a.zero ? b_neg : a_neg);
  }
  const int T = I + D;
  const Aligned ax = aligned(a, I), bx = aligned(b, I);
  if (a_neg == b_neg) {
    y[-1] = '0';
    uint64_t carry = 0;
    for (int s = T - 8; s > -8; s -= 8) {
      const uint64_t u = ax.chunk(s) + kBias;
      const uint64_t sum = u + bx.chunk(s);
      const uint64_t with_carry = sum + carry;
      carry = (sum < u) | (with_carry < sum);
      store_digits(y + s, unbias(with_carry));
    }
    if (carry) y[-1] = '1';  // the first chunk began at digit 0
    if (y[-1] != '0') return assemble(r, kSlack - 1, T + 1, D, a_neg);
    return assemble(r, kSlack, T, D, a_neg);
  }
  // Equal magnitudes give zero with D decimals; otherwise the larger
  // magnitude gives the sign.
  int c = 0;
  for (int s = T - 8 * ((T + 7) / 8); s < T && c == 0; s += 8) {
    const uint64_t u = ax.chunk(s), v = bx.chunk(s);
    if (u != v) c = u > v ? 1 : -1;
  }
  if (c == 0) return zero_result(D, r);
  const Aligned& big = c > 0 ? ax : bx;
  const Aligned& small = c > 0 ? bx : ax;
  uint64_t borrow = 0;
  for (int s = T - 8; s > -8; s -= 8) {
    const uint64_t u = big.chunk(s), v = small.chunk(s);
    const uint64_t diff = u - v;
    const uint64_t with_borrow = diff - borrow;
    borrow = (u < v) | (diff < borrow);
    store_digits(y + s, unbias(with_borrow));
  }
  return assemble(r, kSlack, T, D, c > 0 ? a_neg : b_neg);
}

// The sum of two non-zero numbers of the same sign and decimal count, each
// of at least eight digits: their strings end at the same digit, so each
// chunk is read back from the ends, and the one before a string starts is
// its first eight digits shifted. Sums of money mostly look like this.
inline DecStatus add_same_decimals(const DecNumber& a, int na, const DecNumber& b, int nb, bool negative,
                                   DecResult& r) {
  const int T = max_of(na, nb);
  char* y = reinterpret_cast<char*>(r.buf + kSlack);
  const char* const ea = a.digits + na;
  const char* const eb = b.digits + nb;
  auto chunk = [](const char* d, const char* end, int n, int e) -> uint64_t {
    if (e <= n) return load_be64(end - e) - kAsciiZeros;
    if (e < n + 8) return (load_be64(d) - kAsciiZeros) >> (8 * (e - n));
    return 0;
  };
  y[-1] = '0';
  uint64_t carry = 0;
  for (int e = 8; e < T + 8; e += 8) {
    const uint64_t u = chunk(a.digits, ea, na, e) + kBias;
    const uint64_t sum = u + chunk(b.digits, eb, nb, e);
    const uint64_t with_carry = sum + carry;
    carry = (sum < u) | (with_carry < sum);
    store_digits(y + (T - e), unbias(with_carry));
  }
  if (carry) y[-1] = '1';  // the last chunk began at digit 0
  if (y[-1] != '0') return assemble(r, kSlack - 1, T + 1, a.decimals, negative);
  return assemble(r, kSlack, T, a.decimals, negative);
}

inline DecStatus add_signed(const DecNumber& a, bool a_neg, const DecNumber& b, bool b_neg, DecResult& r) {
  const int na = a.int_digits + a.decimals, nb = b.int_digits + b.decimals;
  if (!(a.zero | b.zero) && a_neg == b_neg && a.decimals == b.decimals && na >= 8 && nb >= 8)
    return add_same_decimals(a, na, b, nb, a_neg, r);
  return add_general(a, a_neg, b, b_neg, r);
}

// Products are formed from groups of eight decimal digits
// (decimal_kernels.h).

// Column k of the la + lb groups of a product sums group i of A times
// group k - 1 - i of B (groups most significant first); column 0 only takes
// the final carry. Groups wholly before the last T = na + nb digits are
// zero, since the product has at most T digits, and are not written; the
// product is the last T of the 8 * (la + lb) digits.

// The L groups of an n-digit string (8 * (L - 1) < n <= 8 * L), most
// significant first; the first holds the leading n - 8 * (L - 1) digits.
template <int L>
__attribute__((always_inline)) inline void short_groups(const char* d, int n, uint64_t* g) {
  if constexpr (L == 1) {
    g[0] = group_at(d, n, n - 8);
  } else if constexpr (L == 2) {
    const int lead = n - 8;
    g[0] = group_value(load_le64(d) << (8 * (8 - lead)));
    g[1] = group_value(load_le64(d + lead));
  } else {
    const int lead = n - 16;
    g[0] = group_value(load_le64(d) << (8 * (8 - lead)));
    sixteen_digit_groups(d + lead, g + 1);
  }
}

// A * B for operands of LA and LB groups (at most three each, so at most 24
// digits), with every loop unrolled and one carry chain through the
// columns. The leading column is split into a group and a carry only when
// the product reaches into one group more, which shortens the chain that
// ends in it.
template <int LA, int LB>
DecStatus short_product(const char* da, int na, const char* db, int nb, int D, bool negative,
                        DecResult& r) {
  constexpr int L = LA + LB;
  uint64_t ga[LA], gb[LB];
  if constexpr (LA == 1 || LB == 1) {
    short_groups<LA>(da, na, ga);
    short_groups<LB>(db, nb, gb);
  } else {
    // The last groups start the carry chain through the columns and are
    // read one at a time, which is quicker to a value; the groups before
    // them have time to spare and go two at a time: the leading groups of A
    // and B together, then their middle groups.
    const int lead_a = na - 8 * (LA - 1), lead_b = nb - 8 * (LB - 1);
    two_group_values(load_le64(da) << (8 * (8 - lead_a)), load_le64(db) << (8 * (8 - lead_b)), ga[0],
                     gb[0]);
    if constexpr (LA == 3 && LB == 3) {
      two_group_values(load_le64(da + lead_a), load_le64(db + lead_b), ga[1], gb[1]);
    } else {
      if constexpr (LA == 3) ga[1] = group_value(load_le64(da + lead_a));
      if constexpr (LB == 3) gb[1] = group_value(load_le64(db + lead_b));
    }
    ga[LA - 1] = group_value(load_le64(da + na - 8));
    gb[LB - 1] = group_value(load_le64(db + nb - 8));
  }
  char* const y = reinterpret_cast<char*>(r.buf + kSlack);
  const int T = na + nb;
  // Each operand fills more than its groups but one, so T > 8 * (L - 2):
  // the leading group is 0 (the final carry) if T > 8 * (L - 1), else 1.
  const bool carry_group = T > 8 * (L - 1);
  uint64_t group[L];
  uint64_t carry = 0;
#pragma GCC unroll 6
  for (int k = L - 1; k >= 1; --k) {
    uint64_t sum = carry;  // below 3 * 10^16 + 3 * 10^8
#pragma GCC unroll 3
    for (int i = k - LB > 0 ? k - LB : 0; i < (k < LA ? k : LA); ++i) sum += ga[i] * gb[k - 1 - i];
    if (k > 1 || carry_group) {
      carry = sum / kGroup;
      group[k] = sum - carry * kGroup;
    } else {
      // The product is below 10^T <= 10^(8 * (L - 1)): no carry is left.
      group[k] = sum;
    }
  }
  group[0] = carry;
  // Every group that holds product digits is written whole, two at a time
  // from the last, and an odd one left over in front on its own; the '0's
  // this puts in front of the product are skipped when it is assembled.
  const int first = carry_group ? 0 : 1;
  int k = L - 1;
#pragma GCC unroll 3
  for (; k > first; k -= 2) two_group_digits(group[k - 1], group[k], y + 8 * (k - 1));
  if (k == first) group_digits(group[first], y + 8 * first);
  return assemble<true>(r, kSlack + 8 * L - T, T, D, negative);
}

// A * B for any two operands within the digit limits (T = na + nb <= 127).
__attribute__((noinline)) DecStatus long_product(const DecNumber& a, int na, const DecNumber& b, int nb,
                                                 int D, DecResult& r) {
  const int T = na + nb;
  uint64_t ga[16], gb[16];
  const int la = to_groups(a.digits, na, ga);
  const int lb = to_groups(b.digits, nb, gb);
  // Each column is summed in a register (no zeroed array, no
  // read-modify-write); its sum stays below 2^64 for up to 16 groups.
  const int L = la + lb;  // <= 17 once T <= 127
  uint64_t column[18];
  column[0] = 0;
  for (int k = 1; k < L; ++k) {
    const int from = k - lb > 0 ? k - lb : 0, to = k < la ? k : la;
    uint64_t sum = 0;
    for (int i = from; i < to; ++i) sum += ga[i] * gb[k - 1 - i];
    column[k] = sum;
  }
  char* y = reinterpret_cast<char*>(r.buf + kSlack);
  const int first_group = (8 * L - T) / 8;
  uint64_t carry = 0;
  for (int k = L - 1; k >= first_group; --k) {
    const uint64_t v = column[k] + carry;
    carry = v / kGroup;
    group_digits(v - carry * kGroup, y + 8 * k);
  }
  return assemble(r, kSlack + 8 * L - T, T, D, a.negative != b.negative);
}

}  // namespace

constinit const std::array<char, 2 * kDecBufferSize> kDecZeroDigits = zero_digits();

DecStatus dec_parse(const uint8_t* t, char* scratch, DecNumber& x, bool* had_digit) {
  while (*t == ' ' || *t == '\t') ++t;
  bool negative = false;
  if (*t == '-') {
    negative = true;
    ++t;
  } else if (*t == '+') {
    ++t;
  }
  bool any = false;
  while (*t == '0') {
    ++t;
    any = true;
  }
  int n = 0;
  for (; is_digit(*t); ++t) {
    if (n == kDecMaxDigits) return DecStatus::TooManyDigits;
    scratch[n++] = static_cast<char>(*t);
  }
  const int ints = n;
  bool nonzero = ints > 0;
  if (*t == '.') {
    for (++t; is_digit(*t); ++t) {
      if (n - ints == kDecMaxDigits) return DecStatus::TooManyDigits;
      nonzero |= *t != '0';
      scratch[n++] = static_cast<char>(*t);
    }
  }
  any |= n > 0;
  if (had_digit) *had_digit = any;
  x.int_digits = ints;
  x.decimals = n - ints;
  x.zero = !nonzero;
  x.negative = negative && nonzero;
  x.digits = nonzero ? scratch : kDecZeroDigits.data();
  return DecStatus::Ok;
}

void dec_pack(const DecNumber& x, bool negate, DecResult& r) {
  const char* d = x.digits;
  int ints = x.int_digits;
  while (ints > 0 && *d == '0') {
    ++d;
    --ints;
  }
  const int n = ints + x.decimals;
  bool zero = x.zero;
  if (!zero) {
    zero = true;
    for (int k = 0; k < n; ++k) zero &= d[k] == '0';
  }
  if (zero) {
    zero_result(x.decimals, r);
    return;
  }
  const bool negative = x.negative != negate;
  r.buf[0] = static_cast<uint8_t>(kDecHeaderBit | (negative ? kDecFlagBit : 0) | x.decimals);
  r.buf[1] = static_cast<uint8_t>(kDecHeaderBit | ints);
  std::memcpy(r.buf + 2, d, n);
  r.buf[2 + n] = 0;
  r.start = 0;
  r.length = 2 + n;
}

int dec_pack_unsigned(uint16_t u, uint8_t* out) {
  out[0] = kDecHeaderBit;
  if (u == 0) {
    out[1] = kDecHeaderBit | kDecFlagBit;
    out[2] = 0;
    return 2;
  }
  char digits[5];
  int n = 0;
  for (unsigned v = u; v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  out[1] = static_cast<uint8_t>(kDecHeaderBit | n);
  for (int k = 0; k < n; ++k) out[2 + k] = static_cast<uint8_t>(digits[n - 1 - k]);
  out[2 + n] = 0;
  return 2 + n;
}

DecStatus dec_add(const DecNumber& a, const DecNumber& b, DecResult& out) {
  return add_signed(a, a.negative, b, b.negative, out);
}

DecStatus dec_sub(const DecNumber& a, const DecNumber& b, DecResult& out) {
  return add_signed(a, a.negative, b, !b.negative, out);
}

DecStatus dec_mul(const DecNumber& a, const DecNumber& b, DecResult& r) {
  const int na = a.int_digits + a.decimals;
  const int nb = b.int_digits + b.decimals;
  // Non-zero operands of 1 to 24 digits each: nothing can exceed the limits.
  if (!(a.zero | b.zero) && static_cast<unsigned>(na - 1) < 24u && static_cast<unsigned>(nb - 1) < 24u) {
    const int D = a.decimals + b.decimals;
    const bool negative = a.negative != b.negative;
    const char *da = a.digits, *db = b.digits;
    switch ((na - 1) / 8 * 3 + (nb - 1) / 8) {
      case 0: return short_product<1, 1>(da, na, db, nb, D, negative, r);
      case 1: return short_product<1, 2>(da, na, db, nb, D, negative, r);
      case 2: return short_product<1, 3>(da, na, db, nb, D, negative, r);
      case 3: return short_product<2, 1>(da, na, db, nb, D, negative, r);
      case 4: return short_product<2, 2>(da, na, db, nb, D, negative, r);
      case 5: return short_product<2, 3>(da, na, db, nb, D, negative, r);
      case 6: return short_product<3, 1>(da, na, db, nb, D, negative, r);
      case 7: return short_product<3, 2>(da, na, db, nb, D, negative, r);
      default: return short_product<3, 3>(da, na, db, nb, D, negative, r);
    }
  }
  const int D = a.decimals + b.decimals;
  if (D > kDecMaxDigits) return DecStatus::TooManyDigits;
  if (a.zero || b.zero) return zero_result(D, r);
  // Both integer parts start with a non-zero digit, so the product has at
  // least iA + iB - 1 integer digits.
  if (a.int_digits + b.int_digits > kDecMaxDigits + 1) return DecStatus::TooManyDigits;
  return long_product(a, na, b, nb, D, r);
}

DecStatus dec_div(const DecNumber& a, const DecNumber& b, DecResult& r) {
  const int D = max_of(a.decimals, b.decimals);
  if (D > kDecMaxDigits) return DecStatus::TooManyDigits;
  if (a.zero || b.zero) return zero_result(D, r);
  // The divisor without leading zeros (a value below 1 may have some).
  const char* bd = b.digits;
  int m = b.int_digits + b.decimals;
  while (*bd == '0') {
    ++bd;
    --m;
  }
  // Dividend: '0', A's digits, then zeros to iA + dB + D + 1 digits, so that
  // the quotient comes out with D decimals.
  const int na = a.int_digits + a.decimals;
  const int L = a.int_digits + b.decimals + D + 1;  // <= 190
  const int q = L - m;
  if (q <= 0) return zero_result(D, r);
  // Eight 0 bytes follow the row and surround the divisor, for the
  // chunks that reach past either.
  uint8_t dividend[3 * kDecMaxDigits + 2 + 16];
  uint8_t divisor_bytes[8 + 1 + 2 * kDecMaxDigits + 16];
  uint8_t quotient[3 * kDecMaxDigits + 2];
  dividend[0] = 0;
  for (int k = 0; k < na; ++k) dividend[1 + k] = static_cast<uint8_t>(a.digits[k] - '0');
  std::memset(dividend + 1 + na, 0, L - 1 - na + 16);
  uint8_t* const lead0 = divisor_bytes + 8;
  std::memset(divisor_bytes, 0, 9);
  for (int k = 0; k < m; ++k) lead0[1 + k] = static_cast<uint8_t>(bd[k] - '0');
  std::memset(lead0 + 1 + m, 0, 16);
  const uint8_t* const divisor = lead0 + 1;

  // Each window of m + 1 digits is below ten times the divisor (its first
  // digit is the 0 left by the step before), so each quotient digit is 0-9.
  // The digit is estimated from the leading digits, then completed by
  // subtracting while the window covers the divisor. The estimate divides
  // the window's first digits by the divisor's first three: exact for a
  // divisor of up to three digits; for a longer one the three are rounded
  // up, so the estimate is never above the true digit and at most one below.
  const int lead_digits = m < 3 ? m : 3;
  int lead = 0;
  for (int k = 0; k < lead_digits; ++k) lead = lead * 10 + divisor[k];
  if (m > 3) ++lead;
  bool all_zero = true;
  for (int k = 0; k < q; ++k) {
    const uint8_t* w = dividend + k;
    int top = 0;
    for (int j = 0; j <= lead_digits; ++j) top = top * 10 + w[j];
    int digit = top / lead;
    if (digit > 0) sub_multiple(dividend, k, lead0, m, digit);
    while (window_covers(dividend, k, lead0, m)) {
      sub_multiple(dividend, k, lead0, m, 1);
      ++digit;
    }
    quotient[k] = static_cast<uint8_t>(digit);
    all_zero &= digit == 0;
  }
  if (all_zero) return zero_result(D, r);
  const bool negative = a.negative != b.negative;
  char* y = reinterpret_cast<char*>(r.buf + 2);
  if (q < D) {
    // No integer digits: the quotient is the tail of the D decimals.
    std::memset(y, '0', D - q);
    for (int k = 0; k < q; ++k) y[D - q + k] = static_cast<char>('0' + quotient[k]);
    r.buf[0] = static_cast<uint8_t>(kDecHeaderBit | (negative ? kDecFlagBit : 0) | D);
    r.buf[1] = kDecHeaderBit;
    r.buf[2 + D] = 0;
    r.start = 0;
    r.length = 2 + D;
    return DecStatus::Ok;
  }
  int first = 0;
  while (first < q - D && quotient[first] == 0) ++first;
  if (q - D - first > kDecMaxDigits) return DecStatus::TooManyDigits;
  const int n = q - first;
  for (int k = 0; k < n; ++k) y[k] = static_cast<char>('0' + quotient[first + k]);
  return assemble(r, 2, n, D, negative);
}

int dec_compare(const DecNumber& a, const DecNumber& b) {
  if (a.zero) {
    if (b.zero) return 0;
    return b.negative ? 1 : -1;
  }
  if (b.zero || a.negative != b.negative) return a.negative ? -1 : 1;
  int c = compare_magnitude(a, b);
  return a.negative ? -c : c;
}

int dec_text(const DecNumber& x, char* out) {
  int n = 0;
  if (x.negative) out[n++] = '-';
  if (x.int_digits == 0) {
    out[n++] = '0';
  } else {
    std::memcpy(out + n, x.digits, x.int_digits);
    n += x.int_digits;
  }
  if (x.decimals > 0) {
    out[n++] = '.';
    std::memcpy(out + n, x.digits + x.int_digits, x.decimals);
    n += x.decimals;
  }
  out[n] = 0;
  return n;
}

int dec_format(const DecNumber& x, int w, int n, char* out) {
  if (w < 0) w = 0;
  if (n < 0) n = 0;
  const int stars = w < kDecFormatMax ? w : kDecFormatMax;
  int blanks = -1;
  if (!((w - n < 2 && n > 0) || w >= kDecFormatMax)) {
    const int room = w - n - (n > 0 ? 1 : 0);
    blanks = room - max_of(x.int_digits, 1) - (x.negative ? 1 : 0);
  }
  if (blanks < 0) {
    std::memset(out, '*', stars);
    out[stars] = 0;
    return stars;
  }
  int k = 0;
  std::memset(out, ' ', blanks);
  k += blanks;
  if (x.negative) out[k++] = '-';
  if (x.int_digits == 0) {
    out[k++] = '0';
  } else {
    std::memcpy(out + k, x.digits, x.int_digits);
    k += x.int_digits;
  }
  if (n > 0) {
    out[k++] = '.';
    const int kept = x.decimals < n ? x.decimals : n;
    std::memcpy(out + k, x.digits + x.int_digits, kept);
    std::memset(out + k + kept, '0', n - kept);
    k += n;
  }
  out[k] = 0;
  return k;
}

DecStatus dec_display_text(const uint8_t* content, char* out, int* length) {
  char scratch[kDecBufferSize];
  DecNumber x;
  DecStatus s = dec_unpack(content, scratch, x);
  if (s != DecStatus::Ok) return s;
  if (content[-1] & 0x80) {
    *length = dec_text(x, out);
  } else {
    const int width = static_cast<int>(std::strlen(reinterpret_cast<const char*>(content)));
    *length = dec_format(x, width, x.decimals, out);
  }
  return DecStatus::Ok;
}

int32_t dec_integer_of(const uint8_t* content, bool keep_sign) {
  uint32_t v = 0;
  bool negative = false;
  if (content[-1] & 0x80) {
    DecNumber x;
    dec_unpack_packed(content, x);
    for (int k = 0; k < x.int_digits; ++k) v = v * 10 + static_cast<uint32_t>(x.digits[k] - '0');
    negative = x.negative;
  } else {
    const uint8_t* t = content;
    while (*t == ' ' || *t == '\t') ++t;
    if (*t == '-') {
      negative = true;
      ++t;
    } else if (*t == '+') {
      ++t;
    }
    for (; is_digit(*t); ++t) v = v * 10 + static_cast<uint32_t>(*t - '0');
  }
  if (negative && keep_sign) v = 0u - v;
  return static_cast<int32_t>(v);
}

bool dec_is_zero(const uint8_t* content) {
  if (content[-1] & 0x80) {
    DecNumber x;
    dec_unpack_packed(content, x);
    return x.zero;
  }
  const uint8_t* t = content;
  while (*t == ' ' || *t == '\t') ++t;
  if (*t == '-' || *t == '+') ++t;
  for (; is_digit(*t); ++t)
    if (*t != '0') return false;
  if (*t == '.')
    for (++t; is_digit(*t); ++t)
      if (*t != '0') return false;
  return true;
}

void dec_to_six(const DecNumber& x, uint8_t* out) {
  out[0] = static_cast<uint8_t>(x.decimals);
  if (x.zero) {
    std::memset(out + 1, 0, 6);
    return;
  }
  // Leading zeros can only come from the decimals of a value below 1.
  const int n = x.int_digits + x.decimals;
  int z = 0;
  while (z < n && x.digits[z] == '0') ++z;
  int exponent_byte = x.int_digits > 0 ? 0x3F + x.int_digits : 0x3F - z;
  out[1] = static_cast<uint8_t>(exponent_byte | (x.negative ? 0x80 : 0));
  for (int k = 0; k < 10; k += 2) {
    const int hi = z + k < n ? x.digits[z + k] - '0' : 0;
    const int lo = z + k + 1 < n ? x.digits[z + k + 1] - '0' : 0;
    out[2 + k / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
}

DecStatus dec_from_six(const uint8_t* in, DecResult& out) {
  const int d = in[0];
  if (d > kDecMaxDigits) return DecStatus::TooManyDigits;
  // A line of '0's with the mantissa's first digit at 0x40: index E + k
  // holds the digit of weight 10^-k, so the point follows index E.
  constexpr int kMantissaAt = 0x40;
  char line[0x80 + kDecMaxDigits + 1];
  std::memset(line, '0', sizeof line);
  for (int k = 0; k < 5; ++k) {
    const int hi = in[2 + k] >> 4, lo = in[2 + k] & 0x0F;
    if (hi > 9 || lo > 9) return DecStatus::BadForm;
    line[kMantissaAt + 2 * k] = static_cast<char>('0' + hi);
    line[kMantissaAt + 2 * k + 1] = static_cast<char>('0' + lo);
  }
  const int E = in[1] & 0x7F;
  DecNumber x;
  x.negative = (in[1] & 0x80) != 0;
  x.decimals = d;
  x.zero = false;
  if (E < kMantissaAt) {
    x.int_digits = 0;
    x.digits = line + E + 1;
  } else {
    x.int_digits = E - 0x3F;
    if (x.int_digits > kDecMaxDigits) return DecStatus::TooManyDigits;
    x.digits = line + kMantissaAt;
  }
  // dec_pack drops a leading '0' a foreign form may carry and turns all-zero
  // digits into the zero form, so the result keeps the packed invariants.
  dec_pack(x, false, out);
  return DecStatus::Ok;
}

// ---- The binary operators on the value stack ----------------------------
// Here rather than with the other forms that work on the value stack, so
// that each operator's unpacking, operation and push are compiled as one
// also where the library is built without optimising across files.

namespace {

template <DecStatus (*Op)(const DecNumber&, const DecNumber&, DecResult&)>
inline void binary(Machine& m) {
  char scratch_a[kDecBufferSize], scratch_b[kDecBufferSize];
  DecNumber a, b;
  dec_check(m, dec_unpack(m.stack.slot_a, scratch_a, a));
  dec_check(m, dec_unpack(m.stack.slot_b, scratch_b, b));
  DecResult r;
  dec_check(m, Op(a, b, r));
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

}  // namespace

void dec_add(Machine& m) {
  if (!dec_add_whole(m)) binary<dec_add>(m);
}
void dec_sub(Machine& m) { binary<dec_sub>(m); }
void dec_mul(Machine& m) { binary<dec_mul>(m); }
void dec_div(Machine& m) { binary<dec_div>(m); }

}  // namespace zev

// Exact decimal arithmetic on ASCII digit strings: parsing, packing, the
// four operations, comparison, formatting, integers and the six-byte form.
// Sums, differences and comparisons go eight digits per machine word;
// products go through exact groups of eight decimal digits, which short
// products read and write two groups at a time in SSE2 registers where the
// machine has them; quotients are found digit by digit by repeated
// subtraction.
#include "values/decimal.h"
#include "values/decimal_in_place.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/errors.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr uint8_t kHeaderBit = 0x80;
constexpr uint8_t kFlagBit = 0x40;  // negative in byte 0, zero in byte 1
constexpr uint8_t kCountMask = 0x3F;

constexpr std::array<char, 2 * kDecBufferSize> zero_digits() {
  std::array<char, 2 * kDecBufferSize> z{};
  for (char& c : z) c = '0';
  return z;
}

inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
inline int max_of(int a, int b) { return a > b ? a : b; }

inline DecStatus zero_result(int decimals, DecResult& r) {
  if (decimals > kDecMaxDigits) return DecStatus::TooManyDigits;
  r.buf[0] = static_cast<uint8_t>(kHeaderBit | decimals);
  r.buf[1] = kHeaderBit | kFlagBit;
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
  r.buf[first - 2] = static_cast<uint8_t>(kHeaderBit | (negative ? kFlagBit : 0) | decimals);
  r.buf[first - 1] = static_cast<uint8_t>(kHeaderBit | ints);
  r.buf[first + ints + decimals] = 0;
  r.start = first - 2;
  r.length = 2 + ints + decimals;
  return DecStatus::Ok;
}

// ---- Eight digits at a time --------------------------------------------
// Digit strings are added, subtracted and compared eight digits per step. A
// chunk is a 64-bit word of digit values with the string's first digit in
// the top byte, so that once each byte is biased by 256 - 10 a decimal carry
// or borrow between digits is the binary carry between bytes. Chunks are
// read straight from the operands' digits (an operand is aligned by reading
// '0's outside its string), so nothing is copied and no read ever leaves
// the string.

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;
constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kBias = 0xF6F6F6F6F6F6F6F6ull;  // 256 - 10 in every byte
constexpr uint8_t kBiasByte = 0xF6;
// Results are built this far into DecResult::buf: a carry digit and the two
// header bytes go in front.
constexpr int kSlack = 8;

inline uint64_t load_be64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline uint64_t load_be32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline void store_digits(char* p, uint64_t values) {
  uint64_t v = values + kAsciiZeros;
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// A string of 1-7 digits as a chunk: its digits in the top n bytes.
inline uint64_t short_chunk(const char* d, int n) {
  uint64_t w;
  if (n >= 4) {
    // Two overlapping reads; the shared bytes are the same digits.
    w = load_be32(d) << 32 | load_be32(d + n - 4) << (8 * (8 - n));
  } else {
    w = 0;
    for (int k = 0; k < n; ++k) w |= static_cast<uint64_t>(static_cast<uint8_t>(d[k])) << (56 - 8 * k);
  }
  return w - (kAsciiZeros << (8 * (8 - n)));
}

// Digits [idx, idx + 8) of the n-digit string d, with '0' wherever that
// window lies outside the string.
inline uint64_t chunk_at(const char* d, int n, int idx) {
  if (idx >= 0 && idx + 8 <= n) return load_be64(d + idx) - kAsciiZeros;
  if (idx + 8 <= 0 || idx >= n) return 0;
  if (n >= 8) {
    if (idx < 0) return (load_be64(d) - kAsciiZeros) >> (8 * -idx);
    return (load_be64(d + n - 8) - kAsciiZeros) << (8 * (idx + 8 - n));
  }
  const uint64_t w = short_chunk(d, n);
  return idx < 0 ? w >> (8 * -idx) : w << (8 * idx);
}

// Bytes that hold 246-255 after a biased step are the ones that produced no
// carry (or took a borrow); taking 246 off them leaves the digit.
inline uint64_t unbias(uint64_t v) { return v - ((v >> 7) & kByteOnes) * kBiasByte; }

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

// ---- Products in groups of eight digits ------------------------------------
// A product is formed from groups of eight decimal digits (values below
// 10^8, exact in 64 bits, with column sums below 2^64 for up to 16 groups
// per operand) and written back as ASCII digits.

constexpr uint64_t kGroup = 100000000;  // 10^8

// The value of eight digits held one per byte, first digit in the low
// byte (only the low nibble of each byte counts, so '0' and 0 both pad).
inline uint64_t group_value(uint64_t v) {
  v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  return (v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

inline uint64_t load_le64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline uint64_t load_le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// The group of digits [idx, idx + 8) of an n-digit string, where idx + 8 <= n
// and only the first group may start before the string (idx < 0, padded
// with leading zeros).
inline uint64_t group_at(const char* d, int n, int idx) {
  if (idx >= 0) return group_value(load_le64(d + idx));
  if (n >= 8) return group_value(load_le64(d) << (8 * -idx));
  uint64_t w;
  if (n >= 4) {
    w = load_le32(d) | load_le32(d + n - 4) << (8 * (n - 4));
  } else {
    w = 0;
    for (int k = 0; k < n; ++k) w |= static_cast<uint64_t>(static_cast<uint8_t>(d[k])) << (8 * k);
  }
  return group_value(w << (8 * (8 - n)));
}

// "00" "01" ... "99": the two ASCII digits of each value below 100.
constexpr std::array<char, 200> digit_pairs() {
  std::array<char, 200> t{};
  for (int k = 0; k < 100; ++k) {
    t[2 * k] = static_cast<char>('0' + k / 10);
    t[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return t;
}
constexpr std::array<char, 200> kDigitPairs = digit_pairs();

// Reading digits out of a fixed-point fraction: `fraction` holds a value
// in [0, 1) in units of 2^-64; 100 times it is a pair of digits (the
// integer part, returned) and a new fraction (kept).
inline uint64_t next_pair(uint64_t& fraction) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide p = static_cast<Wide>(fraction) * 100;
  fraction = static_cast<uint64_t>(p);
  return static_cast<uint64_t>(p >> 64);
#else
  const uint64_t high = (fraction >> 32) * 100, low = (fraction & 0xFFFFFFFFu) * 100;
  const uint64_t pair = (high + (low >> 32)) >> 32;
  fraction = (high << 32) + low;
  return pair;
#endif
}

inline void put_pair(uint64_t pair, char* out) { std::memcpy(out, &kDigitPairs[2 * pair], 2); }

// The ASCII digits of v < 100^pairs (1-4 pairs), ending just before `end`.
// v * 2^47 / 100^(pairs - 1), with the multiplier rounded up, is v /
// 100^(pairs - 1) as a fixed-point number: its integer part is the first
// pair, and its fraction yields the others. The rounding adds less than
// 10^8 / 2^47 < 10^-6 to a fraction that is a multiple of 100^-(pairs - 1)
// (at least 10^-6 below the next one), so no pair ever comes out wrong.
inline void put_pairs(uint64_t v, int pairs, char* end) {
  constexpr int kPoint = 47;
  constexpr uint64_t kOne = uint64_t{1} << kPoint;
  static constexpr uint64_t kScale[4] = {kOne, (kOne + 99) / 100, (kOne + 9999) / 10000,
                                         (kOne + 999999) / 1000000};
  const uint64_t t = v * kScale[pairs - 1];  // below 100 * 2^47
  uint64_t fraction = t << (64 - kPoint);
  put_pair(t >> kPoint, end - 2 * pairs);
  switch (pairs) {
    case 4: put_pair(next_pair(fraction), end - 6); [[fallthrough]];
    case 3: put_pair(next_pair(fraction), end - 4); [[fallthrough]];
    case 2: put_pair(next_pair(fraction), end - 2); [[fallthrough]];
    default: break;
  }
}

// The eight ASCII digits of v < 10^8, at out.
inline void group_digits(uint64_t v, char* out) { put_pairs(v, 4, out + 8); }

// The sixteen ASCII digits of two groups below 10^8, `high` first, at out.
// With SSE2 both groups go through the same steps side by side: each is
// split into two halves of four digits, each half into two pairs and each
// pair into two digits, every quotient by multiplying with a rounded-up
// reciprocal, exact for the ranges met (below 10^8 for 10^4, below 10^4
// for 100, below 100 for 10). The quotient goes before the remainder at
// every split, so the sixteen bytes come out in writing order.
inline void two_group_digits(uint64_t high, uint64_t low, char* out) {
#if defined(__SSE2__)
  const __m128i v = _mm_set_epi64x(static_cast<long long>(low), static_cast<long long>(high));
  // x / 10^4 = x * 3518437209 >> 45 for x < 10^8.
  const __m128i q4 = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi32(-776530087)), 45);
  const __m128i r4 = _mm_sub_epi32(v, _mm_mul_epu32(q4, _mm_set1_epi32(10000)));
  const __m128i halves = _mm_or_si128(q4, _mm_slli_epi64(r4, 32));  // 32-bit lanes
  // x / 100 = (x * 5243 >> 16) >> 3 for x < 10^4.
  const __m128i q2 = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi32(5243)), 3);
  const __m128i r2 = _mm_sub_epi16(halves, _mm_mullo_epi16(q2, _mm_set1_epi32(100)));
  const __m128i pairs = _mm_or_si128(q2, _mm_slli_epi32(r2, 16));  // 16-bit lanes
  // x / 10 = x * 6554 >> 16 for x < 100.
  const __m128i q1 = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i r1 = _mm_sub_epi16(pairs, _mm_mullo_epi16(q1, _mm_set1_epi16(10)));
  const __m128i digits = _mm_or_si128(q1, _mm_slli_epi16(r1, 8));  // bytes
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
#else
  group_digits(high, out);
  group_digits(low, out + 8);
#endif
}

// The groups of a digit string, most significant first, the first one
// padded with leading '0's. Returns the number of groups.
__attribute__((always_inline)) inline int to_groups(const char* digits, int n, uint64_t* groups) {
  const int count = (n + 7) / 8;
  for (int k = 0; k < count; ++k) groups[k] = group_at(digits, n, n - 8 * (count - k));
  return count;
}

#if defined(__SSE2__)
// The values of the two groups of eight digits in the halves of w, each
// with its first digit in its lowest byte (only the low nibble of a byte
// counts). The digits are combined pairwise into 2-, 4- and 8-digit values
// by multiply-adds of 16-bit lanes; every partial value stays below 2^15
// until the last step.
inline void group_values(__m128i w, uint64_t& low, uint64_t& high) {
  const __m128i digits = _mm_and_si128(w, _mm_set1_epi8(0x0F));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ten_one = _mm_set1_epi32(0x0001000A);  // 10, 1 in each 32-bit lane
  const __m128i front = _mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), ten_one);
  const __m128i back = _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), ten_one);
  const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(front, back), _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  low = both & 0xFFFFFFFFu;
  high = both >> 32;
}
#endif

// group_value of two words at once.
inline void two_group_values(uint64_t w0, uint64_t w1, uint64_t& g0, uint64_t& g1) {
#if defined(__SSE2__)
  group_values(_mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0)), g0, g1);
#else
  g0 = group_value(w0);
  g1 = group_value(w1);
#endif
}

// The two groups of the sixteen digits at p.
inline void sixteen_digit_groups(const char* p, uint64_t* g) {
#if defined(__SSE2__)
  group_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), g[0], g[1]);
#else
  g[0] = group_value(load_le64(p));
  g[1] = group_value(load_le64(p + 8));
#endif
}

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

// ---- Long division ----------------------------------------------------------
// The dividend is a row of digit values; the window of quotient step k is
// row[k, k + m], and the divisor is kept as `lead0` = 0 followed by its m
// digits, with 0 bytes on both sides. Subtracting works eight digits at a
// time over chunks fixed in the row (so that each chunk is read back exactly
// as it was written), reading the divisor shifted to the window.

inline void store_be64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

inline uint64_t load_row(const uint8_t* p) { return load_be64(reinterpret_cast<const char*>(p)); }

// row[k, k + m] -= q * divisor. Each digit's w - q * d is split into
// 10 * c + e (c in -9..0) with no dependence on its neighbours, and e less
// the neighbour's -c is then a plain subtraction with 1-bit borrows. The
// caller makes sure the window stays >= 0.
inline void sub_multiple(uint8_t* row, int k, const uint8_t* lead0, int m, uint64_t q) {
  constexpr uint64_t kNinety = 0x5A5A5A5A5A5A5A5Aull;
  constexpr uint64_t kNines = 0x0909090909090909ull;
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kNibbles = 0x000F000F000F000Full;
  uint64_t borrow = 0;
  uint64_t right_high = 9;  // c = 0 to the right of the window
  for (int c = (k + m) & ~7; c >= (k & ~7); c -= 8) {
    const uint64_t u = load_row(row + c) + kNinety - load_row(lead0 + (c - k)) * q;  // 9..99
    // u / 10 per byte, in 16-bit lanes: (u * 205) >> 11 for u < 1029.
    const uint64_t high_even = ((u & kLanes) * 205) >> 11 & kNibbles;
    const uint64_t high_odd = (((u >> 8) & kLanes) * 205) >> 11 & kNibbles;
    const uint64_t high = high_even | high_odd << 8;
    const uint64_t e = u - high * 10;
    const uint64_t minus_c = kNines - (high << 8 | right_high);
    right_high = high >> 56;
    const uint64_t diff = e - minus_c;
    const uint64_t with_borrow = diff - borrow;
    borrow = (e < minus_c) | (diff < borrow);
    store_be64(row + c, unbias(with_borrow));
  }
}

// row[k, k + m] >= divisor?
inline bool window_covers(const uint8_t* row, int k, const uint8_t* lead0, int m) {
  const int last = k + m;
  for (int c = k & ~7; c <= last; c += 8) {
    uint64_t w = load_row(row + c), v = load_row(lead0 + (c - k));
    if (c + 7 > last) {  // bytes past the window are not part of it
      const uint64_t keep = ~0ull << (8 * (c + 7 - last));
      w &= keep;
      v &= keep;
    }
    if (w != v) return w > v;
  }
  return true;
}

// A number beyond the digit limits ends the run with error 22.
void check(Machine& m, DecStatus s) {
  if (s != DecStatus::Ok) report_error(m, err::kTooManyDigits);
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
  r.buf[0] = static_cast<uint8_t>(kHeaderBit | (negative ? kFlagBit : 0) | x.decimals);
  r.buf[1] = static_cast<uint8_t>(kHeaderBit | ints);
  std::memcpy(r.buf + 2, d, n);
  r.buf[2 + n] = 0;
  r.start = 0;
  r.length = 2 + n;
}

int dec_pack_unsigned(uint16_t u, uint8_t* out) {
  out[0] = kHeaderBit;
  if (u == 0) {
    out[1] = kHeaderBit | kFlagBit;
    out[2] = 0;
    return 2;
  }
  char digits[5];
  int n = 0;
  for (unsigned v = u; v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  out[1] = static_cast<uint8_t>(kHeaderBit | n);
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
    r.buf[0] = static_cast<uint8_t>(kHeaderBit | (negative ? kFlagBit : 0) | D);
    r.buf[1] = kHeaderBit;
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

// ---- Machine forms --------------------------------------------------------

namespace {

template <DecStatus (*Op)(const DecNumber&, const DecNumber&, DecResult&)>
inline void binary(Machine& m) {
  char scratch_a[kDecBufferSize], scratch_b[kDecBufferSize];
  DecNumber a, b;
  check(m, dec_unpack(m.stack.slot_a, scratch_a, a));
  check(m, dec_unpack(m.stack.slot_b, scratch_b, b));
  DecResult r;
  check(m, Op(a, b, r));
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

}  // namespace

void dec_add(Machine& m) {
  if (!dec_add_whole(m)) binary<dec_add>(m);
}
void dec_sub(Machine& m) { binary<dec_sub>(m); }
void dec_mul(Machine& m) { binary<dec_mul>(m); }
void dec_div(Machine& m) { binary<dec_div>(m); }

namespace {

// Out of line, so that its scratch buffers stay off the common path's frame.
[[gnu::noinline]] int compare_unpacked(Machine& m) {
  char scratch_a[kDecBufferSize], scratch_b[kDecBufferSize];
  DecNumber a, b;
  check(m, dec_unpack(m.stack.slot_a, scratch_a, a));
  check(m, dec_unpack(m.stack.slot_b, scratch_b, b));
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
  if (!(p[-1] & 0x80)) {
    dec_to_packed(m, true);
    return;
  }
  DecNumber x;
  dec_unpack_packed(p, x);
  if (!x.zero) p[0] ^= kFlagBit;
  vs_repush(m, p);
}

void dec_to_packed(Machine& m, bool negate) {
  char scratch[kDecBufferSize];
  DecNumber x;
  check(m, dec_unpack(m.stack.slot_a, scratch, x));
  DecResult r;
  dec_pack(x, negate, r);
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

void dec_push_text(Machine& m) {
  char scratch[kDecBufferSize];
  DecNumber x;
  check(m, dec_unpack(m.stack.slot_a, scratch, x));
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
  check(m, dec_unpack(content, scratch, x));
  return dec_format(x, width, decimals, out);
}

int dec_display_text(Machine& m, const uint8_t* content, char* out) {
  int n = 0;
  check(m, dec_display_text(content, out, &n));
  return n;
}

void dec_to_six(Machine& m, const uint8_t* content, uint8_t* out) {
  char scratch[kDecBufferSize];
  DecNumber x;
  check(m, dec_unpack(content, scratch, x));
  dec_to_six(x, out);
}

void dec_push_from_six(Machine& m, const uint8_t* in) {
  DecResult r;
  check(m, dec_from_six(in, r));
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

}  // namespace zev

// The word-parallel and SSE2 steps of the decimal arithmetic: digit
// strings read and written eight digits per 64-bit word, groups of eight
// digits as exact values (two at a time in SSE2 registers where the
// machine has them), and the subtraction step of long division. In line:
// every operation's loop is made of them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_words.h"

namespace zev::dec_kernels {

// Internal linkage, as in the one file that includes this: the compiler
// then weighs each step as part of its caller.
namespace {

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

inline void store_digits(char* p, uint64_t values) { store_be64(p, values + kAsciiZeros); }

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

// ---- Long division ----------------------------------------------------------
// The dividend is a row of digit values; the window of quotient step k is
// row[k, k + m], and the divisor is kept as `lead0` = 0 followed by its m
// digits, with 0 bytes on both sides. Subtracting works eight digits at a
// time over chunks fixed in the row (so that each chunk is read back exactly
// as it was written), reading the divisor shifted to the window.

inline uint64_t load_row(const uint8_t* p) { return load_be64(p); }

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

}  // namespace

}  // namespace zev::dec_kernels

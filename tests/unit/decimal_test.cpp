// Exact decimal numbers: tables of the rules for decimal counts, zero
// results, truncation, formatting, the integer modes and the six-byte form,
// each digit limit at the limit and one past it, and the operations as the
// value stack sees them.
#include "values/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/errors.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/value_stack.h"

namespace zev {
namespace {

// A value as it lies on the stack: tag, content, terminator.
struct Value {
  // The vector owns the bytes. Pointers from content() are valid while the Value lives and its
  // vector is unchanged, so the tests keep operands in named variables while they are in use.
  std::vector<uint8_t> bytes;
  // The tag lies one byte before the content pointer, the same layout as for an operand popped
  // from the value stack.
  const uint8_t* content() const { return bytes.data() + 1; }
};

Value make_value(uint8_t tag, const uint8_t* content, int length) {
  Value v;
  // The two extra bytes are the tag and the terminator. Filling with 0 first means that the
  // terminator needs no step of its own, and an empty content gives just tag and terminator.
  v.bytes.assign(length + 2, 0);
  v.bytes[0] = tag;
  if (length > 0) std::memcpy(v.bytes.data() + 1, content, length);
  return v;
}

Value text_value(const std::string& text, uint8_t tag = tag::kNumberText) {
  return make_value(tag, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// The packed value of a number text, through the parser.
Value packed(const std::string& text) {
  // The scratch buffer is local, but nothing returned refers to it: make_value copies the packed
  // bytes out of r. A text that does not parse fails the check without stopping the test.
  char scratch[kDecBufferSize];
  DecNumber x;
  Value t = text_value(text);
  EXPECT_EQ(dec_parse(t.content(), scratch, x), DecStatus::Ok) << text;
  DecResult r;
  dec_pack(x, false, r);
  return make_value(tag::kPacked, r.content(), r.length);
}

// The caller supplies the scratch buffer. Two numbers in use at once need a buffer each, as with
// sa and sb in apply, and the Value must outlive the DecNumber.
DecNumber unpacked(const Value& v, char* scratch) {
  DecNumber x;
  EXPECT_EQ(dec_unpack(v.content(), scratch, x), DecStatus::Ok);
  return x;
}

// The packed invariants: both header bits, the digit count matching the
// headers, no leading integer zero, and the one zero form.
::testing::AssertionResult well_formed(const uint8_t* c, int length) {
  if (length < 2 || !(c[0] & 0x80) || !(c[1] & 0x80))
    return ::testing::AssertionFailure() << "header bit 7 missing";
  // The low six bits hold the counts, decimals in the first byte and integer digits in the second.
  // Bit 6 is the sign in the first byte and the zero mark in the second. So -12.50 is C2 82 "1250"
  // and 0.00 is 82 C0 "00".
  const int d = c[0] & 0x3F, i = c[1] & 0x3F;
  const bool negative = c[0] & 0x40, zero = c[1] & 0x40;
  const int digits = length - 2;
  for (int k = 0; k < digits; ++k)
    if (c[2 + k] < '0' || c[2 + k] > '9') return ::testing::AssertionFailure() << "not a digit";
  if (zero) {
    if (negative || i != 0) return ::testing::AssertionFailure() << "zero with sign or integer digits";
    // A zero may carry its decimals as '0' digits or leave them out altogether; a count in between
    // is refused.
    if (digits != 0 && digits != d) return ::testing::AssertionFailure() << "zero digit count";
    for (int k = 0; k < digits; ++k)
      if (c[2 + k] != '0') return ::testing::AssertionFailure() << "zero with a non-zero digit";
    return ::testing::AssertionSuccess();
  }
  if (digits != i + d) return ::testing::AssertionFailure() << "digit count " << digits;
  // Leading zeros are allowed among the decimals: 0.05 has no integer digits and starts with the
  // digit '0'.
  if (i > 0 && c[2] == '0') return ::testing::AssertionFailure() << "leading integer zero";
  // A value whose digits are all '0' must have come through the zero branch above. Input may break
  // this rule, but results may not.
  bool nonzero = false;
  for (int k = 0; k < digits; ++k) nonzero |= c[2 + k] != '0';
  if (!nonzero) return ::testing::AssertionFailure() << "all-zero digits without the zero bit";
  return ::testing::AssertionSuccess();
}

// The text of a packed result, after checking its invariants.
std::string result_text(const DecResult& r) {
  // Since each result text is made here, the tests that compare texts also check the packed form
  // and its terminator. EXPECT lets the text be made even if the form is wrong, so that both show
  // up in the output.
  EXPECT_TRUE(well_formed(r.content(), r.length));
  EXPECT_EQ(r.content()[r.length], 0);
  Value v = make_value(tag::kPacked, r.content(), r.length);
  char scratch[kDecBufferSize];
  DecNumber x = unpacked(v, scratch);
  char text[kDecTextMax + 1];
  dec_text(x, text);
  return text;
}

enum class Op { Add, Sub, Mul, Div };

// Operands go from text to packed form and back before the operation, so a wrong result can also
// come from dec_parse, dec_pack or dec_unpack. The return after the switch is reached only by a
// value outside the four operators.
DecStatus apply(Op op, const std::string& a, const std::string& b, DecResult& r) {
  Value va = packed(a), vb = packed(b);
  char sa[kDecBufferSize], sb[kDecBufferSize];
  DecNumber x = unpacked(va, sa), y = unpacked(vb, sb);
  switch (op) {
    case Op::Add: return dec_add(x, y, r);
    case Op::Sub: return dec_sub(x, y, r);
    case Op::Mul: return dec_mul(x, y, r);
    case Op::Div: return dec_div(x, y, r);
  }
  return DecStatus::BadForm;
}

std::string repeat(char c, int n) { return std::string(n, c); }

struct ArithmeticRow {
  const char* a;
  Op op;
  const char* b;
  const char* expected;  // the text carries the decimal count and sign
};

// The expected text fixes the decimal count as well as the value: 2.50 - 2.5 is "0.00" and not
// "0". Quotients are cut toward zero, so -1 / -8.00 = 0.125 gives 0.12. Dividing by zero gives
// zero with the larger decimal count and no error. When the cut leaves nothing, the sign goes too:
// -0.1 / 3 is "0.0".
TEST(DecimalArithmetic, ExactResultsWithTheirDecimalCounts) {
  const ArithmeticRow rows[] = {
      // Sums and differences keep the larger decimal count.
      {"1.5", Op::Add, "2.25", "3.75"},
      {"2.50", Op::Sub, "2.5", "0.00"},
      {"99", Op::Add, "1", "100"},
      {"999.99", Op::Add, "0.01", "1000.00"},
      {"-3", Op::Add, "5", "2"},
      {"3", Op::Sub, "5", "-2"},
      {"-5", Op::Add, "5", "0"},
      {"-1.5", Op::Sub, "2.25", "-3.75"},
      {"0.001", Op::Sub, "0.002", "-0.001"},
      {"1000", Op::Sub, "0.001", "999.999"},
      // Carries and borrows that run across eight-digit steps.
      {"99999999999999999", Op::Add, "1", "100000000000000000"},
      {"100000000000000000.00000001", Op::Sub, "0.00000002", "99999999999999999.99999999"},
      {"-0.000000001", Op::Add, "0.000000001", "0.000000000"},
      {"0", Op::Add, "-1.5", "-1.5"},
      {"-1.50", Op::Add, "0", "-1.50"},
      {"0", Op::Sub, "1.5", "-1.5"},
      {"0.0", Op::Add, "0.00", "0.00"},
      // Products have the sum of the decimal counts.
      {"1.5", Op::Mul, "1.5", "2.25"},
      {"0.5", Op::Mul, "0.5", "0.25"},
      {"0.05", Op::Mul, "0.05", "0.0025"},
      {"-0.5", Op::Mul, "0", "0.0"},
      {"0.00", Op::Mul, "3.1", "0.000"},
      {"-2.0", Op::Mul, "-3.00", "6.000"},
      {"123456789", Op::Mul, "-987654321", "-121932631112635269"},
      {"12345678.9", Op::Mul, "87654321.1", "1082152102498094.79"},
      // Quotients have the larger decimal count and are truncated.
      {"10", Op::Div, "3", "3"},
      {"10.00", Op::Div, "3", "3.33"},
      {"1", Op::Div, "3.0", "0.3"},
      {"2", Op::Div, "0", "0"},
      {"2", Op::Div, "0.00", "0.00"},
      {"0", Op::Div, "5.0", "0.0"},
      {"-7", Op::Div, "2", "-3"},
      {"7", Op::Div, "-2.0", "-3.5"},
      {"-1", Op::Div, "-8.00", "0.12"},
      {"1", Op::Div, "3", "0"},
      {"-0.1", Op::Div, "3", "0.0"},
      {"1", Op::Div, "7.000", "0.142"},
      {"1", Op::Div, "0.001", "1000.000"},
      {"0.05", Op::Div, "0.5", "0.10"},
      {"0.50000", Op::Div, "300", "0.00166"},
      {"0.5", Op::Div, "100", "0.0"},
      {"99999999999999999999", Op::Div, "99999999999999999999", "1"},
      {"121932631112635269", Op::Div, "987654321", "123456789"},
      {"123456789012345678901234567890", Op::Div, "987654321987654321", "124999998748"},
      {"1000000000", Op::Div, "99999999.9999", "10.0000"},
      {"-7.5", Op::Div, "0.0003", "-25000.0000"},
      {"98765432109876543210", Op::Div, "-1234.5678", "-80000006569000538.6581"},
  };
  for (const ArithmeticRow& row : rows) {
    DecResult r;
    // An ASSERT, because r holds no result to look at when the status is not Ok.
    ASSERT_EQ(apply(row.op, row.a, row.b, r), DecStatus::Ok) << row.a << " " << row.b;
    EXPECT_EQ(result_text(r), row.expected) << row.a << " op " << static_cast<int>(row.op) << " " << row.b;
  }
}

TEST(DecimalArithmetic, ZeroResultsCarryDecimalsAsDigits) {
  DecResult r;
  ASSERT_EQ(apply(Op::Sub, "2.50", "2.5", r), DecStatus::Ok);
  // 0x82 is bit 7 plus two decimals, and 0xC0 is bit 7 plus the zero bit with no integer digits.
  // The length of 4 leaves out the terminator, while the comparison of 5 bytes includes it.
  const uint8_t zero2[] = {0x82, 0xC0, '0', '0', 0};
  ASSERT_EQ(r.length, 4);
  EXPECT_EQ(std::memcmp(r.content(), zero2, 5), 0);
}

// Products of operands of 1 to 25 digits: 19, 20 and 24 digits and one
// past them, carries through every group of eight, leading zeros of values
// below 1, signs and zero operands.
TEST(DecimalArithmetic, ProductsAcrossOperandLengths) {
  // The decimal counts add up even when the digits do not show it: 0.00000001 times itself has 8 +
  // 8 = 16 decimals, and 0.000 times a number with one decimal is "0.0000".
  const ArithmeticRow rows[] = {
      {"1234567890123456789", Op::Mul, "9876543210987654321", "12193263113702179522374638011112635269"},
      {"1234567890.1234567891", Op::Mul, "9876543210.9876543219",
       "12193263113702179524.47340343332251181129"},
      {"-999999999.9999999999", Op::Mul, "99999999.99999999999",
       "-99999999999999999.980000000000000000001"},
      {"99999999", Op::Mul, "99999999", "9999999800000001"},
      {"999999999999999999999999", Op::Mul, "999999999999999999999999",
       "999999999999999999999998000000000000000000000001"},
      {"1000000000000000000000000", Op::Mul, "0.5", "500000000000000000000000.0"},
      {"123456789012345678901234", Op::Mul, "1", "123456789012345678901234"},
      {"12345678", Op::Mul, "-0.1", "-1234567.8"},
      {"0.001", Op::Mul, "0.001", "0.000001"},
      {"0.00000001", Op::Mul, "0.00000001", "0.0000000000000001"},
      {"-0.000000000000000000000001", Op::Mul, "-0.000000000000000000000001",
       "0.000000000000000000000000000000000000000000000001"},
      {"0.000", Op::Mul, "123456789012345678901234.5", "0.0000"},
      {"-12345678901234567890", Op::Mul, "0.0", "0.0"},
  };
  for (const ArithmeticRow& row : rows) {
    DecResult r;
    ASSERT_EQ(apply(row.op, row.a, row.b, r), DecStatus::Ok) << row.a << " " << row.b;
    EXPECT_EQ(result_text(r), row.expected) << row.a << " * " << row.b;
  }
}

// The digits of x * y by the schoolbook rule, one digit at a time, with
// x.size() + y.size() digits (leading zeros kept).
std::string schoolbook_product(const std::string& x, const std::string& y) {
  // Digit i of x times digit j of y belongs in column i + j + 1, which leaves column 0 for the
  // last carry. For 12 * 34 the columns are 0, 3, 10, 8 and the result is "0408". A column sums at
  // most 26 products of 81 here, far below the range of int.
  std::vector<int> column(x.size() + y.size(), 0);
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j) column[i + j + 1] += (x[i] - '0') * (y[j] - '0');
  // Goes from the last column to the first, so that a column has received its carry before it is
  // split itself. Column 0 needs no split, because the product has no more digits than both
  // factors together.
  for (size_t k = column.size() - 1; k > 0; --k) {
    column[k - 1] += column[k] / 10;
    column[k] %= 10;
  }
  std::string digits;
  for (int d : column) digits += static_cast<char>('0' + d);
  return digits;
}

// A non-zero operand of n digits, d of them decimals, as number text and as
// its digit string (integer digits, then decimals). Kinds: 0 all 9s, 1
// mixed digits, 2 a value below 1 whose decimals start with zeros.
struct Factor {
  // digits has one character for each of the n digits, including leading zeros of a value below 1,
  // and its last `decimals` characters stand after the point. The sign is in text alone, so the
  // schoolbook functions work on magnitudes.
  std::string text, digits;
  int decimals;
};

// For kind 2 the argument d is replaced by n, so callers must read the decimal count from the
// Factor and not rely on the one they passed.
Factor make_factor(int n, int d, int kind, uint32_t& seed, bool negative) {
  auto next_digit = [&] {
    // A linear congruential generator; the unsigned product wraps modulo 2^32 by definition, so
    // the digits are the same on all platforms. The digit is taken from the upper half, because
    // the low bits of such a generator repeat after short periods. The seed is the caller's and
    // moves on with each digit drawn.
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>('0' + (seed >> 16) % 10);
  };
  std::string digits;
  for (int k = 0; k < n; ++k) digits += kind == 0 ? '9' : next_digit();
  if (kind == 2) {
    d = n;
    // The first half of the decimals becomes zeros: with n = 4 the value is 0.00xy. A single digit
    // keeps its value, since n / 2 is 0.
    for (int k = 0; k < n / 2; ++k) digits[k] = '0';
  } else if (d < n && digits[0] == '0') {
    digits[0] = '7';  // no leading integer zero
  }
  // Keeps the operand from being zero, which can happen only when all digits are decimals. A zero
  // has no sign, so the expected signs worked out from the texts would be wrong for it.
  if (digits.find_first_not_of('0') == std::string::npos) digits[n - 1] = '3';
  const std::string ints = digits.substr(0, n - d), decimals = digits.substr(n - d);
  std::string text = negative ? "-" : "";
  text += ints.empty() ? "0" : ints;
  if (d > 0) text += "." + decimals;
  return Factor{text, digits, d};
}

// Every pair of operand lengths from 1 to 26 digits, so every grouping of
// the operands and the switch to the general method, with integer-only,
// half-decimal and below-1 operands.
TEST(DecimalArithmetic, ProductsMatchDigitByDigitMultiplication) {
  // The longest product has 26 + 26 = 52 digits, below the limit of 63, so all pairs must give Ok.
  uint32_t seed = 2024;
  for (int na = 1; na <= 26; ++na) {
    for (int nb = 1; nb <= 26; ++nb) {
      for (int kind = 0; kind < 3; ++kind) {
        // The decimals of a are none for kind 0, a third of the digits for kind 1 and all of them
        // for kind 2. b's kind shifts with nb, so that the kinds meet in different pairings.
        const Factor a = make_factor(na, (na * kind) / 3, kind, seed, (na + kind) % 2 == 1);
        const Factor b = make_factor(nb, nb / 2, (kind + nb) % 3, seed, nb % 3 == 0);
        // Neither factor is zero, so the product carries a minus exactly when one of the signs is
        // a minus.
        const bool negative = (a.text[0] == '-') != (b.text[0] == '-');
        const std::string product = schoolbook_product(a.digits, b.digits);
        const int D = a.decimals + b.decimals;
        const int T = static_cast<int>(product.size());
        std::string ints = product.substr(0, T - D);
        // Drops the leading zeros that the schoolbook product keeps. When the integer part is
        // empty or all zeros, the search gives npos, erase removes everything, and the next step
        // writes "0".
        ints.erase(0, ints.find_first_not_of('0'));
        std::string expected = negative ? "-" : "";
        expected += ints.empty() ? "0" : ints;
        if (D > 0) expected += "." + product.substr(T - D);
        DecResult r;
        ASSERT_EQ(apply(Op::Mul, a.text, b.text, r), DecStatus::Ok) << a.text << " * " << b.text;
        ASSERT_EQ(result_text(r), expected) << a.text << " * " << b.text;
      }
    }
  }
}

// The sum of two magnitudes given as integer and decimal digit strings, by
// the schoolbook rule one digit at a time, as number text with the larger
// decimal count.
std::string schoolbook_sum(const Factor& a, const Factor& b, bool negative) {
  // Uses the Factor's own decimal count, which is right for kind 2 as well.
  auto split = [](const Factor& f) {
    const size_t ints = f.digits.size() - static_cast<size_t>(f.decimals);
    return std::make_pair(f.digits.substr(0, ints), f.digits.substr(ints));
  };
  auto [ai, ad] = split(a);
  auto [bi, bd] = split(b);
  const size_t I = std::max(ai.size(), bi.size()), D = std::max(ad.size(), bd.size());
  // Zeros on the left and the right bring both numbers to I + D digits, so equal positions have
  // equal weight. For 99.5 + 0.75 these are "9950" and "0075", and the sum is 10025, or 100.25.
  const std::string x = std::string(I - ai.size(), '0') + ai + ad + std::string(D - ad.size(), '0');
  const std::string y = std::string(I - bi.size(), '0') + bi + bd + std::string(D - bd.size(), '0');
  std::string digits(x.size(), '0');
  int carry = 0;
  // The condition compares k before it is reduced, so the body runs from the last digit down to 0.
  // A plain k >= 0 would always hold for this unsigned type.
  for (size_t k = x.size(); k-- > 0;) {
    const int sum = (x[k] - '0') + (y[k] - '0') + carry;
    digits[k] = static_cast<char>('0' + sum % 10);
    carry = sum / 10;
  }
  // The carry makes the string one digit longer, so the point is found from the end below and not
  // from I.
  if (carry) digits.insert(digits.begin(), '1');
  std::string ints = digits.substr(0, digits.size() - D);
  ints.erase(0, ints.find_first_not_of('0'));
  std::string text = negative ? "-" : "";
  text += ints.empty() ? "0" : ints;
  if (D > 0) text += "." + digits.substr(digits.size() - D);
  return text;
}

// Sums of two operands of the same sign (and differences of opposite signs)
// for every pair of lengths from 1 to 26 digits, with equal and with
// different decimal counts, all-9 digits that carry through every chunk of
// eight, mixed digits and values below 1.
TEST(DecimalArithmetic, SumsMatchDigitByDigitAddition) {
  uint32_t seed = 7;
  for (int na = 1; na <= 26; ++na) {
    for (int nb = 1; nb <= 26; ++nb) {
      for (int kind = 0; kind < 3; ++kind) {
        for (int same_decimals = 0; same_decimals < 2; ++same_decimals) {
          const bool negative = (na + nb + kind) % 2 == 1;
          // Equal counts are half the shorter operand; otherwise a gets a third of its digits and
          // b two thirds. For kind 2, a has only decimals whatever is passed here.
          const int da = same_decimals ? std::min(na, nb) / 2 : na / 3;
          const int db = same_decimals ? da : (nb * 2) / 3;
          const Factor a = make_factor(na, da, kind, seed, negative);
          // When a is below 1, b has mixed digits, so a small value is added to one that may have
          // integer digits.
          const Factor b = make_factor(nb, db, kind == 2 ? 1 : kind, seed, negative);
          // The seed has moved on, so for mixed digits minus_b is another number and not b with
          // its sign changed. It therefore needs its own expected sum. Subtracting it adds the
          // magnitudes, because its sign is the opposite of a's.
          const Factor minus_b = make_factor(nb, db, kind == 2 ? 1 : kind, seed, !negative);
          const std::string expected = schoolbook_sum(a, b, negative);
          const std::string expected_minus = schoolbook_sum(a, minus_b, negative);
          DecResult r;
          ASSERT_EQ(apply(Op::Add, a.text, b.text, r), DecStatus::Ok) << a.text << " + " << b.text;
          ASSERT_EQ(result_text(r), expected) << a.text << " + " << b.text;
          ASSERT_EQ(apply(Op::Sub, a.text, minus_b.text, r), DecStatus::Ok) << a.text << " - " << minus_b.text;
          ASSERT_EQ(result_text(r), expected_minus) << a.text << " - " << minus_b.text;
        }
      }
    }
  }
}

// The result must be exactly -1, 0 or 1. Missing decimals count as zeros, so 2.50 equals 2.5, and
// between two negatives the larger magnitude is the smaller value.
TEST(DecimalCompare, SignsZerosAndDecimalCounts) {
  struct Row {
    const char *a, *b;
    int expected;
  } rows[] = {
      {"2.50", "2.5", 0},   {"0", "0.00", 0},        {"0", "-1", 1},       {"0", "1", -1},
      {"-1", "0", -1},      {"1", "0", 1},           {"-2", "-3", 1},      {"-3", "-2", -1},
      {"1.05", "1.1", -1},  {"10", "9.99", 1},       {"-0.001", "0.001", -1},
      {"0.10", "0.1", 0},   {"0.1000001", "0.1", 1}, {"0.1", "0.1000001", -1},
      {"-0.1000001", "-0.1", -1},
  };
  for (const Row& row : rows) {
    Value va = packed(row.a), vb = packed(row.b);
    char sa[kDecBufferSize], sb[kDecBufferSize];
    EXPECT_EQ(dec_compare(unpacked(va, sa), unpacked(vb, sb)), row.expected) << row.a << " vs " << row.b;
  }
}

TEST(DecimalPacked, ForeignZerosWithoutTheZeroBitAreZero) {
  // Packed forms this system never makes but a literal file may hold:
  // only '0' digits and the zero bit clear, even with the sign bit set.
  const std::vector<std::vector<uint8_t>> zeros = {
      {0x80, 0x81, '0'}, {0x82, 0x81, '0', '0', '0'}, {0xC2, 0x80, '0', '0'}, {0x80, 0x83, '0', '0', '0'}};
  for (const auto& bytes : zeros) {
    // The content has no zero bit, so the digits have to be looked at to see that the value is
    // zero. Unpacking must also clear the sign: C2 80 "00" is not negative.
    Value z = make_value(tag::kPacked, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(dec_is_zero(z.content()));
    char sz[kDecBufferSize], so[kDecBufferSize];
    DecNumber x = unpacked(z, sz);
    EXPECT_TRUE(x.zero);
    EXPECT_FALSE(x.negative);
    Value seven = packed("7.5");
    DecNumber y = unpacked(seven, so);
    DecResult r;
    ASSERT_EQ(dec_div(y, x, r), DecStatus::Ok);  // by zero: zero
    // 7.5 has one decimal, so the result has at least one, and more when the zero's own count is
    // larger: 82 81 "000" gives "0.00".
    EXPECT_EQ(result_text(r), std::string("0.") + std::string(x.decimals > 1 ? x.decimals : 1, '0'));
    ASSERT_EQ(dec_div(x, y, r), DecStatus::Ok);
    EXPECT_TRUE(r.buf[r.start + 1] & 0x40);
    // The temporary from packed lives until the end of the full expression, so the DecNumber can
    // be used inside this call but could not be kept. The buffer `so` may be used again because y
    // is no longer needed.
    EXPECT_EQ(dec_compare(x, unpacked(packed("0"), so)), 0);
  }
}

// Parsing skips blanks and tabs, takes a sign and digits with one point, and stops at the first
// character that does not fit: 1e5 is 1 and 12.3.4 is 12.3. Nothing may stand between sign and
// number, so "- 5" has no digit. Leading integer zeros are dropped, while decimals are kept as
// written.
TEST(DecimalParse, TextParserRules) {
  struct Row {
    const char* text;
    const char* value;
    bool had_digit;
  } rows[] = {
      {"  -0012.50xyz", "-12.50", true},
      {"abc", "0", false},
      {"", "0", false},
      {"000", "0", true},
      {"-0.00", "0.00", true},
      {"+7", "7", true},
      {"\t 3.", "3", true},
      {".5", "0.5", true},
      {"- 5", "0", false},
      {"1e5", "1", true},
      {"12.3.4", "12.3", true},
      {"   12.50", "12.50", true},
      {"0.050", "0.050", true},
  };
  for (const Row& row : rows) {
    Value t = text_value(row.text, tag::kChar);
    char scratch[kDecBufferSize];
    DecNumber x;
    // Starts as the opposite of the expected answer, so a parser that leaves the flag alone fails
    // the check.
    bool had_digit = !row.had_digit;
    ASSERT_EQ(dec_parse(t.content(), scratch, x, &had_digit), DecStatus::Ok) << row.text;
    EXPECT_EQ(had_digit, row.had_digit) << row.text;
    DecResult r;
    dec_pack(x, false, r);
    EXPECT_EQ(result_text(r), row.value) << row.text;
    // dec_is_zero reads text as well as packed content and has to agree with the parser, also for
    // text without a digit.
    EXPECT_EQ(dec_is_zero(t.content()), x.zero) << row.text;
  }
}

TEST(DecimalText, ToTextIsPlainAndUnrounded) {
  const char* rows[][2] = {{"0.05", "0.05"}, {"12.50", "12.50"}, {"0.00", "0.00"},
                           {"-0.5", "-0.5"}, {"100", "100"},     {"0", "0"}};
  for (const auto& row : rows) {
    Value v = packed(row[0]);
    char scratch[kDecBufferSize], out[kDecTextMax + 1];
    // The return value is the length of the text without its terminator.
    EXPECT_EQ(dec_text(unpacked(v, scratch), out), static_cast<int>(std::strlen(row[1])));
    EXPECT_STREQ(out, row[1]);
  }
}

// Surplus decimals are cut and not rounded: 12.99 without decimals is 12. The sign stays even if
// only zeros are left, as in -0.00. A value that does not fit gives stars: 0.5 needs three places
// because its leading 0 is kept. Numbers go up to width 258, so 7 with 256 decimals (1 + 1 + 256)
// just fits; wider fields are stars, at most 259 of them.
TEST(DecimalFormat, WidthDecimalsAndOverflow) {
  struct Row {
    const char* value;
    int width, decimals;
    std::string expected;
  } rows[] = {
      {"3.14159", 6, 2, "  3.14"},
      {"-0.5", 5, 1, " -0.5"},
      {"123", 2, 0, "**"},
      {"1", 3, 2, "***"},
      {"123", 3, 0, "123"},
      {"-123", 4, 0, "-123"},
      {"-123", 3, 0, "***"},
      {"1234", 3, 0, "***"},
      {"0", 5, 0, "    0"},
      {"0.00", 6, 3, " 0.000"},
      {"12.5", 8, 3, "  12.500"},
      {"12.99", 4, 0, "  12"},
      {"-0.001", 6, 2, " -0.00"},
      {"0.5", 3, 1, "0.5"},
      {"0.5", 2, 1, "**"},
      {"5", 0, 0, ""},
      {"7", 258, 0, repeat(' ', 257) + "7"},
      {"7", 259, 0, repeat('*', 259)},
      {"7", 400, 0, repeat('*', 259)},
      {"7", 258, 256, "7." + repeat('0', 256)},
      {"7", 258, 257, repeat('*', 258)},
      {"7", 258, 200, repeat(' ', 56) + "7." + repeat('0', 200)},
  };
  for (const Row& row : rows) {
    Value v = packed(row.value);
    char scratch[kDecBufferSize], out[kDecFormatMax + 1];
    const int n = dec_format(unpacked(v, scratch), row.width, row.decimals, out);
    // Built from the returned length, so a wrong length shows up as a wrong text. The terminator
    // is checked on its own below.
    EXPECT_EQ(std::string(out, n), row.expected) << row.value << " w" << row.width << " d" << row.decimals;
    EXPECT_EQ(out[n], 0);
  }
}

// Packed values are shown plainly, without padding. Number text keeps its width when it is written
// anew: the seven characters "  012.5" become "   12.5", and five blanks become a 0 in a field of
// five.
TEST(DecimalFormat, DisplayTextOfBothForms) {
  struct Row {
    Value value;
    const char* expected;
  } rows[] = {
      {packed("12.50"), "12.50"},
      {packed("-0.05"), "-0.05"},
      {text_value("   12.50"), "   12.50"},
      {text_value("  012.5"), "   12.5"},
      {text_value("     "), "    0"},
      {text_value("  -3"), "  -3"},
  };
  for (const Row& row : rows) {
    char out[kDecFormatMax + 1];
    int n = -1;
    ASSERT_EQ(dec_display_text(row.value.content(), out, &n), DecStatus::Ok);
    EXPECT_EQ(std::string(out, n), row.expected);
  }
}

TEST(DecimalInteger, PackedFormOfUnsignedIntegers) {
  struct Row {
    uint16_t u;
    std::vector<uint8_t> content;
  } rows[] = {
      {0, {0x80, 0xC0}},
      {7, {0x80, 0x81, '7'}},
      {10, {0x80, 0x82, '1', '0'}},
      {65535, {0x80, 0x85, '6', '5', '5', '3', '5'}},
  };
  for (const Row& row : rows) {
    // Eight bytes are enough for the largest value: two header bytes, the five digits of 65535 and
    // the terminator. Zero has no digits at all and a length of 2.
    uint8_t out[8];
    const int n = dec_pack_unsigned(row.u, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), row.content) << row.u;
    EXPECT_EQ(out[n], 0);
    EXPECT_TRUE(well_formed(out, n));
  }
}

// Decimals are cut toward zero, so -12.99 gives 12 or -12 depending on the flag. The large value
// wraps modulo 2^32: 10^20 leaves 1661992960.
TEST(DecimalInteger, IntegerPartMagnitudeOrSigned) {
  struct Row {
    Value value;
    int32_t magnitude, with_sign;
  } rows[] = {
      {packed("12.99"), 12, 12},
      {packed("-12.99"), 12, -12},
      {text_value("  -12.99"), 12, -12},
      {text_value("  42abc"), 42, 42},
      {packed("-0.5"), 0, 0},
      {packed("0.00"), 0, 0},
      {text_value(""), 0, 0},
      // Beyond 32 bits the value wraps; its low 16 bits stay right.
      {packed("70000"), 70000, 70000},
      {packed("100000000000000000000"), 1661992960, 1661992960},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dec_integer_of(row.value.content(), false), row.magnitude);
    EXPECT_EQ(dec_integer_of(row.value.content(), true), row.with_sign);
  }
}

// The form has seven bytes: the decimal count, a byte with the sign in bit 7 and the exponent plus
// 0x40, and ten digits, two to a byte. 12.5 = 1.25 * 10^1 has 0x41, 0.05 = 5 * 10^-2 has 0x3E, and
// a minus turns 0x41 into 0xC1. Zero keeps its decimal count and has 0 in all other bytes.
TEST(DecimalSixByte, KnownFormsBothWays) {
  struct Row {
    const char* value;
    std::vector<uint8_t> six;
    const char* back;  // the value rebuilt from the form
  } rows[] = {
      {"12.5", {1, 0x41, 0x12, 0x50, 0, 0, 0}, "12.5"},
      {"0.05", {2, 0x3E, 0x50, 0, 0, 0, 0}, "0.05"},
      {"-12.5", {1, 0xC1, 0x12, 0x50, 0, 0, 0}, "-12.5"},
      {"0.00", {2, 0, 0, 0, 0, 0, 0}, "0.00"},
      {"0", {0, 0, 0, 0, 0, 0, 0}, "0"},
      {"1", {0, 0x40, 0x10, 0, 0, 0, 0}, "1"},
      {"-0.5", {1, 0xBF, 0x50, 0, 0, 0, 0}, "-0.5"},
      {"9999999999", {0, 0x49, 0x99, 0x99, 0x99, 0x99, 0x99}, "9999999999"},
      // Digits past the tenth are dropped.
      {"12345678901.5", {1, 0x4A, 0x12, 0x34, 0x56, 0x78, 0x90}, "12345678900.0"},
      {"0.000123456789012", {15, 0x3C, 0x12, 0x34, 0x56, 0x78, 0x90}, "0.000123456789000"},
  };
  for (const Row& row : rows) {
    Value v = packed(row.value);
    char scratch[kDecBufferSize];
    uint8_t six[kDecSixSize];
    dec_to_six(unpacked(v, scratch), six);
    EXPECT_EQ(std::vector<uint8_t>(six, six + kDecSixSize), row.six) << row.value;
    DecResult r;
    // Reads the table's bytes and not those just made, so the two directions are tested
    // independently of each other.
    ASSERT_EQ(dec_from_six(row.six.data(), r), DecStatus::Ok) << row.value;
    EXPECT_EQ(result_text(r), row.back);
  }
}

// 0x7E is exponent 62, which gives 63 integer digits, the most allowed; 0x7F needs 64. With 0
// decimals, 0x3E 0x50 = 0.05 is cut to 0. The byte 0x1A holds the half-byte A, which is no decimal
// digit, so the form is refused.
TEST(DecimalSixByte, ForeignFormsStayWellFormed) {
  struct Row {
    std::vector<uint8_t> six;
    DecStatus status;
    std::string value;  // empty when the form gives no number
  } rows[] = {
      {{2, 0x80, 0, 0, 0, 0, 0}, DecStatus::Ok, "0.00"},               // negative zero
      {{1, 0x41, 0x01, 0x20, 0, 0, 0}, DecStatus::Ok, "1.2"},           // leading 0 digit
      {{0, 0x3E, 0x50, 0, 0, 0, 0}, DecStatus::Ok, "0"},                // cut below its decimals
      {{0, 0x7E, 0x10, 0, 0, 0, 0}, DecStatus::Ok, "1" + repeat('0', 62)},
      {{0, 0x7F, 0x10, 0, 0, 0, 0}, DecStatus::TooManyDigits, ""},  // 64 integer digits
      {{63, 0x40, 0x10, 0, 0, 0, 0}, DecStatus::Ok, "1." + repeat('0', 63)},
      {{64, 0x40, 0x10, 0, 0, 0, 0}, DecStatus::TooManyDigits, ""},
      {{0, 0x41, 0x1A, 0, 0, 0, 0}, DecStatus::BadForm, ""},
  };
  for (const Row& row : rows) {
    DecResult r;
    ASSERT_EQ(dec_from_six(row.six.data(), r), row.status);
    // Rows with another status have an empty text, since r is then not a result that could be
    // read.
    if (!row.value.empty()) {
      EXPECT_EQ(result_text(r), row.value);
    }
  }
}

// Every limit at the limit and one past it.
TEST(DecimalLimits, TooManyDigitsAtEachLimit) {
  // Both are one short step from the limit: 62 nines plus 1 is 10^62 with 63 digits, which fits,
  // and 63 nines plus 1 needs 64. The limit holds for integer digits and decimals separately, so a
  // value may have 126 digits in all.
  const std::string nines62 = repeat('9', 62), nines63 = repeat('9', 63);
  const std::string one_e31 = "1" + repeat('0', 31), one_e32 = "1" + repeat('0', 32);
  // One in the 63rd decimal, the smallest value above zero that the form can hold.
  const std::string tiny63 = "0." + repeat('0', 62) + "1";
  struct Row {
    const char* what;
    Op op;
    std::string a, b;
    DecStatus status;
  } rows[] = {
      {"sum of 63 digits", Op::Add, nines62, "1", DecStatus::Ok},
      {"sum of 64 digits", Op::Add, nines63, "1", DecStatus::TooManyDigits},
      {"difference of 64 digits", Op::Sub, "-" + nines63, "1", DecStatus::TooManyDigits},
      {"63 decimals", Op::Add, tiny63, "1", DecStatus::Ok},
      {"product of 63 decimals", Op::Mul, "0." + repeat('1', 30), "0." + repeat('1', 33), DecStatus::Ok},
      {"product of 64 decimals", Op::Mul, "0." + repeat('1', 31), "0." + repeat('1', 33),
       DecStatus::TooManyDigits},
      {"zero product of 64 decimals", Op::Mul, "0." + repeat('0', 31), "0." + repeat('1', 33),
       DecStatus::TooManyDigits},
      {"product of 63 integer digits", Op::Mul, one_e31, one_e31, DecStatus::Ok},
      {"product of 64 integer digits", Op::Mul, repeat('9', 32), repeat('9', 32), DecStatus::TooManyDigits},
      {"product of 65 integer digits", Op::Mul, one_e32, one_e31, DecStatus::TooManyDigits},
      {"product of 126 digits", Op::Mul, one_e31 + "." + repeat('0', 31), one_e31 + "." + repeat('0', 32),
       DecStatus::Ok},
      {"zero product of wide operands", Op::Mul, nines63, "0", DecStatus::Ok},
      {"largest product of short operands", Op::Mul, repeat('9', 24), "0." + repeat('9', 24),
       DecStatus::Ok},
      {"short by long at 63 decimals", Op::Mul, "0." + repeat('1', 24), "0." + repeat('1', 39),
       DecStatus::Ok},
      {"short by long at 64 decimals", Op::Mul, "0." + repeat('1', 24), "0." + repeat('1', 40),
       DecStatus::TooManyDigits},
      {"short zero by long at 64 decimals", Op::Mul, "0." + repeat('0', 24), "0." + repeat('1', 40),
       DecStatus::TooManyDigits},
      {"quotient of 63 integer digits", Op::Div, "1" + repeat('0', 61), "0.1", DecStatus::Ok},
      {"quotient of 64 integer digits", Op::Div, "1" + repeat('0', 62), "0.1", DecStatus::TooManyDigits},
      {"quotient with the longest dividend", Op::Div, nines63, tiny63, DecStatus::TooManyDigits},
      {"longest dividend that fits", Op::Div, nines63, "1." + repeat('0', 63), DecStatus::Ok},
  };
  for (const Row& row : rows) {
    DecResult r;
    // An EXPECT, so one wrong limit does not hide the rows after it. A zero product is refused too
    // if its decimal counts add up to 64, because a zero keeps its decimals.
    EXPECT_EQ(apply(row.op, row.a, row.b, r), row.status) << row.what;
    if (row.status == DecStatus::Ok) {
      EXPECT_TRUE(well_formed(r.content(), r.length)) << row.what;
    }
  }
  DecResult r;
  // The quotient has 63 integer digits and 63 decimals, so both counts are at their limit in one
  // result.
  ASSERT_EQ(apply(Op::Div, nines63, "1." + repeat('0', 63), r), DecStatus::Ok);
  EXPECT_EQ(result_text(r), nines63 + "." + repeat('0', 63));
  ASSERT_EQ(apply(Op::Mul, one_e31, one_e31, r), DecStatus::Ok);
  EXPECT_EQ(result_text(r), "1" + repeat('0', 62));
}

// Leading zeros do not count toward the limit: 200 of them before a 1 are accepted. A number with
// too many digits is reported and not cut to fit, whatever its length.
TEST(DecimalLimits, ParserAtEachLimit) {
  struct Row {
    std::string text;
    DecStatus status;
  } rows[] = {
      {repeat('9', 63), DecStatus::Ok},
      {repeat('9', 64), DecStatus::TooManyDigits},
      {"-" + repeat('9', 64) + ".5", DecStatus::TooManyDigits},
      {"1." + repeat('0', 63), DecStatus::Ok},
      {"1." + repeat('0', 64), DecStatus::TooManyDigits},
      {repeat('0', 200) + "1", DecStatus::Ok},
      {repeat('7', 5000), DecStatus::TooManyDigits},
  };
  for (const Row& row : rows) {
    Value t = text_value(row.text, tag::kChar);
    char scratch[kDecBufferSize];
    DecNumber x;
    EXPECT_EQ(dec_parse(t.content(), scratch, x), row.status) << row.text.size();
  }
}

// ---- The operations on the value stack ------------------------------------

class DecimalMachineTest : public ::testing::Test {
 protected:
  // Some tests call this again in their loops to get a fresh machine with an empty stack. The new
  // Machine is built before the old one is released, and both use the same platform_.
  void SetUp() override {
    machine_ = std::make_unique<Machine>(platform_);
    vs_init(machine_->stack);
  }
  Machine& m() { return *machine_; }
  // No length is passed, so the end has to come from the 0 terminator. This works for packed
  // values too: their header bytes have bit 7 set and their digits are characters, so no 0 byte
  // lies inside.
  void push(const Value& v) { vs_push_text(m(), v.bytes.data()); }
  // Pops B then A into the operand slots, as a binary operator does; returns
  // the index of A's tag.
  int pop_operands() {
    // B was pushed last and so comes off first; popping in the other order would swap the operands
    // of dec_sub and dec_div. The slots point into the stack block, so the operator has to run
    // before anything else is pushed.
    m().stack.slot_b = vs_pop(m());
    m().stack.slot_a = vs_pop(m());
    return static_cast<int>(m().stack.slot_a - m().stack.block) - 1;
  }
  // Text of the packed value on top, popped.
  std::string pop_text() {
    // The popped bytes are read where they lie in the block, so the text must be made before the
    // next push.
    uint8_t* p = vs_pop(m());
    EXPECT_EQ(vs_tag(p), tag::kPacked);
    EXPECT_TRUE(well_formed(p, vs_content_length(p)));
    char scratch[kDecBufferSize], out[kDecTextMax + 1];
    DecNumber x;
    EXPECT_EQ(dec_unpack(p, scratch, x), DecStatus::Ok);
    dec_text(x, out);
    return out;
  }
  // Runs f, which must end the run with an error; returns the screen text.
  template <typename F>
  std::string run_to_error(F f) {
    // The error does not return to the caller but ends the run by throwing RunEnd, so code in f
    // after the failing call does not run. Exceptions of other types pass through to the test
    // framework.
    try {
      f();
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.status, kExitError);
      // Room for three bytes per screen cell and one more per row.
      char buffer[kScreenRows * (kScreenCols * 3 + 1)];
      int n = 0;
      platform_.snapshot().dump_displayed(buffer, sizeof buffer, &n);
      return std::string(buffer, n);
    }
    // Reached when f returns normally. The empty text then also fails the caller's search for the
    // message.
    ADD_FAILURE() << "the run did not end";
    return "";
  }

  // Declared before machine_, so it is destroyed after the Machine that was built on it.
  HeadlessPlatform platform_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(DecimalMachineTest, BinaryResultReplacesBothOperands) {
  struct Row {
    Value a, b;
    // The pointer's type selects the overloads that take a Machine, since the same names also
    // exist for DecNumber operands.
    void (*op)(Machine&);
    const char* expected;
  } rows[] = {
      {text_value("   12.50"), packed("1"), dec_add, "13.50"},
      {packed("1.5"), text_value(" 2.25"), dec_sub, "-0.75"},
      {text_value("  -3"), text_value("   1.5"), dec_mul, "-4.5"},
      {packed("10.00"), packed("3"), dec_div, "3.33"},
  };
  for (const Row& row : rows) {
    // The packed 42 shows whether an operation reaches below its operands. It is popped at the end
    // of each row, which leaves the stack empty for the next one.
    push(packed("42"));  // a value below the operands is left alone
    const int below = m().stack.top;
    push(row.a);
    push(row.b);
    const int a_tag = pop_operands();
    row.op(m());
    // The tag of a new value goes right after top, so A's tag is at below + 1. The result must lie
    // at the same place, and popping it must bring top back to below.
    EXPECT_EQ(a_tag, below + 1);
    EXPECT_EQ(m().stack.block[a_tag], tag::kPacked);
    EXPECT_EQ(pop_text(), row.expected);
    EXPECT_EQ(m().stack.top, below);
    EXPECT_EQ(pop_text(), "42");
  }
}

// Slot A is the value pushed first, so the second result means -1 < 0. Number text and packed
// values may be on either side.
TEST_F(DecimalMachineTest, CompareReadsBothForms) {
  push(text_value("  2.50"));
  push(packed("2.5"));
  pop_operands();
  EXPECT_EQ(dec_compare(m()), 0);
  push(packed("-1"));
  push(text_value("0"));
  pop_operands();
  EXPECT_EQ(dec_compare(m()), -1);
}

// The packed form allows no sign on a zero, so negating 0.00 leaves it as it is. Number text is
// read as a number first; "abc" has no digit and counts as 0. The result is packed in all cases.
TEST_F(DecimalMachineTest, NegationKeepsZeroPositive) {
  struct Row {
    Value value;
    const char* expected;
  } rows[] = {
      {packed("5"), "-5"},          {packed("-0.50"), "0.50"}, {packed("0.00"), "0.00"},
      {text_value("  -3.0"), "3.0"}, {text_value("  0.0"), "0.0"}, {text_value("abc"), "0"},
  };
  for (const Row& row : rows) {
    push(row.value);
    m().stack.slot_a = vs_pop(m());
    dec_negate(m());
    EXPECT_EQ(pop_text(), row.expected);
    EXPECT_EQ(m().stack.top, 0);
  }
}

// Character text follows the parser's rules: the two decimals are kept, what follows them is
// ignored, and text without a digit gives 0 and no error.
TEST_F(DecimalMachineTest, ValOfCharacterText) {
  push(text_value("  -0012.50xyz", tag::kChar));
  m().stack.slot_a = vs_pop(m());
  dec_to_packed(m(), false);
  EXPECT_EQ(pop_text(), "-12.50");
  push(text_value("abc", tag::kChar));
  m().stack.slot_a = vs_pop(m());
  dec_to_packed(m(), false);
  EXPECT_EQ(pop_text(), "0");
}

TEST_F(DecimalMachineTest, PushTextAndUnsigned) {
  push(packed("-0.05"));
  m().stack.slot_a = vs_pop(m());
  dec_push_text(m());
  uint8_t* p = vs_pop(m());
  EXPECT_EQ(vs_tag(p), tag::kNumberText);
  // The popped content still has its terminator, so it can be compared as a C string.
  EXPECT_STREQ(reinterpret_cast<char*>(p), "-0.05");
  dec_push_unsigned(m(), 1234);
  EXPECT_EQ(pop_text(), "1234");
}

// The sign survives only in Signed mode; the others give 12 for -12.99. Lenient answers character
// text with -1 and does not end the run.
TEST_F(DecimalMachineTest, IntegerModes) {
  struct Row {
    Value value;
    DecIntMode mode;
    int32_t expected;
  } rows[] = {
      {packed("-12.99"), DecIntMode::Current, 12}, {packed("-12.99"), DecIntMode::Popped, 12},
      {packed("-12.99"), DecIntMode::Signed, -12}, {packed("-12.99"), DecIntMode::Lenient, 12},
      {packed("12.99"), DecIntMode::Signed, 12},   {text_value(" -7.5"), DecIntMode::Signed, -7},
      {text_value("abc", tag::kChar), DecIntMode::Lenient, -1},
  };
  for (const Row& row : rows) {
    push(row.value);
    // Current takes the operand that is already in slot_a, while the other modes pop it
    // themselves. In either case the stack is empty afterwards.
    if (row.mode == DecIntMode::Current) m().stack.slot_a = vs_pop(m());
    EXPECT_EQ(dec_integer(m(), row.mode), row.expected);
    EXPECT_EQ(m().stack.top, 0);
  }
}

// The tag decides and not the text: "12" as character text is refused although it would parse.
// Lenient is left out because it returns -1 for such a value.
TEST_F(DecimalMachineTest, IntegerOfNonNumberIsError11) {
  for (DecIntMode mode : {DecIntMode::Current, DecIntMode::Popped, DecIntMode::Signed}) {
    SetUp();
    push(text_value("12", tag::kChar));
    if (mode == DecIntMode::Current) m().stack.slot_a = vs_pop(m());
    const std::string screen = run_to_error([&] { dec_integer(m(), mode); });
    EXPECT_NE(screen.find("Must operate on data type : N"), std::string::npos) << screen;
  }
}

TEST_F(DecimalMachineTest, TooManyDigitsIsError22) {
  // The lambdas capture by reference and run in the loop below, after SetUp, so m() gives them the
  // new machine. In the two arithmetic cases the operands are within the limits and the operation
  // goes past them: 40 + 40 = 80 decimals, and 63 nines plus 1.
  const std::function<void()> cases[] = {
      [&] {
        push(packed("0." + repeat('1', 40)));
        push(packed("0." + repeat('1', 40)));
        pop_operands();
        dec_mul(m());
      },
      [&] {
        push(packed(repeat('9', 63)));
        push(packed("1"));
        pop_operands();
        dec_add(m());
      },
      [&] {
        push(text_value(repeat('9', 64), tag::kChar));
        m().stack.slot_a = vs_pop(m());
        dec_to_packed(m(), false);
      },
      [&] {
        // The exponent byte 0x7F asks for 64 integer digits, one too many.
        const uint8_t six[] = {0, 0x7F, 0x10, 0, 0, 0, 0};
        dec_push_from_six(m(), six);
      },
  };
  for (const auto& f : cases) {
    // The previous case was cut off in the middle of an operation, so the next one starts on a new
    // machine.
    SetUp();
    const std::string screen = run_to_error(f);
    EXPECT_NE(screen.find("Too many digits"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace zev

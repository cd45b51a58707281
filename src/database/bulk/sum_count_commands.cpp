// SUM and COUNT: the steps that the compiled record loop reaches once per
// record, and the result that prints the totals or stores them in memory
// variables. Totals are exact decimals.
#include <cstdio>

#include "console/output.h"
#include "database/bulk/bulk_state.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// A packed zero of no decimals.
constexpr uint8_t kPackedZero[] = {0x80, 0xC0};
// SUM_RESULT's operand bit that stores the totals instead of printing them.
constexpr uint16_t kSumStore = 8;

void check(Machine& m, DecStatus s) {
  if (s != DecStatus::Ok) report_error(m, err::kTooManyDigits);
}

// The number of expressions a SUM instruction names: 1 to 5.
int sum_width(Machine& m, uint16_t n) {
  if (n < 1 || n > kSumSlots) report_error(m, err::kUnrecognizedDcode);
  return n;
}

constexpr int kFastDigits = 15;
constexpr int64_t kFastLimit = 1000000000000000000;  // 10^18
constexpr int64_t kPow10[19] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000};

// A number text of blanks, an optional '-', at most 15 digits with an
// optional '.' and at least one decimal after it, and nothing else; false
// for any other form, which the decimal parser reads instead.
bool parse_short(const uint8_t* t, int64_t& value, int& decimals) {
  while (*t == ' ') ++t;
  const bool negative = *t == '-';
  if (negative) ++t;
  int digits = 0;
  int64_t x = 0;
  for (; *t >= '0' && *t <= '9'; ++t) {
    if (++digits > kFastDigits) return false;
    x = x * 10 + (*t - '0');
  }
  decimals = 0;
  if (*t == '.') {
    for (++t; *t >= '0' && *t <= '9'; ++t, ++decimals) {
      if (++digits > kFastDigits) return false;
      x = x * 10 + (*t - '0');
    }
    if (decimals == 0) return false;
  }
  if (*t != 0 || digits == 0) return false;
  value = negative ? -x : x;
  return true;
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

// Adds value / 10^decimals to the fast total; false, with the total as it
// was, when either side would have to grow past 10^18 to line up.
bool fast_add(FastSum& f, int64_t value, int decimals) {
  if (magnitude(f.value) >= kFastLimit) return false;
  int64_t total = f.value;
  if (decimals > f.decimals) {
    const int up = decimals - f.decimals;
    if (magnitude(total) > kFastLimit / kPow10[up]) return false;
    total *= kPow10[up];
  } else if (decimals < f.decimals) {
    const int up = f.decimals - decimals;
    if (magnitude(value) > kFastLimit / kPow10[up]) return false;
    value *= kPow10[up];
  }
  f.value = total + value;
  if (decimals > f.decimals) f.decimals = decimals;
  f.touched = true;
  return true;
}

// Hands a fast total to its packed accumulator and stops the fast path.
void fast_hand_over(Machine& m, int k) {
  FastSum& f = m.bulk.fast_sums[k];
  if (!f.active) return;
  f.active = false;
  if (!f.touched) return;
  char text[24];
  char digits[21];
  const int n = std::snprintf(digits, sizeof digits, "%0*lld", f.decimals + 1,
                              static_cast<long long>(magnitude(f.value)));
  int at = 0;
  if (f.value < 0) text[at++] = '-';
  for (int i = 0; i < n; ++i) {
    if (i == n - f.decimals) text[at++] = '.';
    text[at++] = digits[i];
  }
  text[at] = 0;
  char scratch[kDecBufferSize];
  DecNumber x;
  check(m, dec_parse(reinterpret_cast<const uint8_t*>(text), scratch, x));
  DecResult packed;
  dec_pack(x, false, packed);
  m.bulk.sums[k].set_packed(packed.content(), packed.length);
}

}  // namespace

void op_count_step(Machine& m) { ++m.bulk.count; }

// Operand 0 prints the count; any other is the number of variable names
// on the stack, each of which gets it.
void op_count_result(Machine& m) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(m.bulk.count));
  m.bulk.count = 0;
  char scratch[kDecBufferSize];
  DecNumber x;
  check(m, dec_parse(reinterpret_cast<const uint8_t*>(digits), scratch, x));
  DecResult packed;
  dec_pack(x, false, packed);
  ResultValue v;
  v.set_packed(packed.content(), packed.length);
  if (m.regs.operand == 0) {
    out_newline(m);
    bulk_print_result(m, "Count is :", v);
    return;
  }
  for (int i = 0; i < m.regs.operand; ++i) bulk_store_result(m, v);
}

void op_sum_begin(Machine& m) {
  db_require_in_use(m);
  for (ResultValue& s : m.bulk.sums) s.set_packed(kPackedZero, sizeof kPackedZero);
  for (FastSum& f : m.bulk.fast_sums) f = FastSum{true, false, 0, 0};
}

// Operand: the number of values to pop; the k-th popped is added to
// accumulator k.
void op_sum_add(Machine& m) {
  const int n = sum_width(m, m.regs.operand);
  for (int k = 0; k < n; ++k) {
    const uint8_t* v = vs_pop(m);
    if (vs_undefined_or_error(v)) report_error_10(m);
    if (vs_type(v) != tag::kNumberText) report_error(m, err::kMustBeType, "N");
    if (m.bulk.fast_sums[k].active) {
      int64_t value;
      int decimals;
      if (!vs_packed(v) && parse_short(v, value, decimals) && fast_add(m.bulk.fast_sums[k], value, decimals)) continue;
      fast_hand_over(m, k);
    }
    char scratch[kDecBufferSize];
    DecNumber add, total;
    check(m, dec_unpack(v, scratch, add));
    ResultValue& sum = m.bulk.sums[k];
    dec_unpack_packed(sum.content(), total);
    DecResult r;
    check(m, dec_add(total, add, r));
    sum.set_packed(r.content(), r.length);
  }
}

// Operand n prints the n totals in the order the command wrote them;
// 8 + n pops n variable names, the last of the TO list first, and stores
// accumulator k in the k-th popped, so each total reaches the name in its
// own position.
void op_sum_result(Machine& m) {
  const uint16_t op = m.regs.operand;
  if (op > (kSumStore | kSumSlots)) report_error(m, err::kUnrecognizedDcode);
  const int n = sum_width(m, op & ~kSumStore);
  for (int k = 0; k < kSumSlots; ++k) fast_hand_over(m, k);
  if ((op & kSumStore) != 0) {
    for (int k = 0; k < n; ++k) bulk_store_result(m, m.bulk.sums[k]);
    return;
  }
  out_newline(m);
  for (int k = n - 1; k >= 0; --k) bulk_print_result(m, "Sum : ", m.bulk.sums[k]);
}

}  // namespace zev

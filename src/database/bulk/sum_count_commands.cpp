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
}

// Operand: the number of values to pop; the k-th popped is added to
// accumulator k.
void op_sum_add(Machine& m) {
  const int n = sum_width(m, m.regs.operand);
  for (int k = 0; k < n; ++k) {
    const uint8_t* v = vs_pop(m);
    if (vs_undefined_or_error(v)) report_error_10(m);
    if (vs_type(v) != tag::kNumberText) report_error(m, err::kMustBeType, "N");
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
  if ((op & kSumStore) != 0) {
    for (int k = 0; k < n; ++k) bulk_store_result(m, m.bulk.sums[k]);
    return;
  }
  out_newline(m);
  for (int k = n - 1; k >= 0; --k) bulk_print_result(m, "Sum : ", m.bulk.sums[k]);
}

}  // namespace zev

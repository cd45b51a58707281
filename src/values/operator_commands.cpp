// Binary operators: logical, @, $, comparisons, arithmetic and string
// concatenation, each operand code decoded by the table of binary_ops.def.
#include "values/operators.h"

#include <cstring>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/binary_ops.h"
#include "values/decimal.h"
#include "values/decimal_in_place.h"
#include "values/macro_concat.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Carries out two-operand instructions on the value stack. The operand code is decoded to a
// BinaryOperation, B is popped before A, and the helpers work on the two through slot_a and
// slot_b. Operands of different types, or of a type the operation does not take, give an error
// value instead of a result. Besides op_binary there are shortcuts that hand a comparison's
// outcome back as a bool or add a constant that was never pushed. When binary_comparison_holds
// returns false its result is already on the stack, while the other two then leave A there for the
// caller to go on with.
int len(const uint8_t* p) { return vs_content_length(p); }

// c is the sign of A compared with B; Gt is taken by the default, so callers pass comparisons
// only.
bool relation_holds(BinaryOperation relation, int c) {
  switch (relation) {
    case BinaryOperation::Ge: return c >= 0;
    case BinaryOperation::Le: return c <= 0;
    case BinaryOperation::Ne: return c != 0;
    case BinaryOperation::Eq: return c == 0;
    case BinaryOperation::Lt: return c < 0;
    default: return c > 0;
  }
}

// A + B in place: B's content moves down onto A's terminator and B's tag.
void concatenate(Machine& m, bool trailing_blanks_last) {
  ValueStack& s = m.stack;
  uint8_t* a = s.slot_a;
  int na = len(a);
  int nb = len(s.slot_b);
  int kept = na;
  if (trailing_blanks_last)
    while (kept > 0 && a[kept - 1] == ' ') --kept;
  // The regions can overlap, hence memmove; it must come before the blanks are written, since they
  // can land on B's old place. With trailing_blanks_last, 'AB  ' and 'CD' have na 4, nb 2 and kept
  // 2: CD goes to 2, two blanks to 4 and the 0 to 6.
  std::memmove(a + kept, s.slot_b, nb);
  std::memset(a + kept + nb, ' ', na - kept);
  a[na + nb] = 0;
  // top is the index of the value's closing 0, not of the byte after it.
  s.top = static_cast<int>(a - s.block) + na + nb;
}

}  // namespace

// Without exact, only B may be the shorter one: 'ABC' against 'AB' gives 0, but 'AB' against 'ABC'
// gives -1. An empty B therefore equals every A. With exact, 'ABC' against 'AB' gives 1.
int text_compare(const uint8_t* a, const uint8_t* b, bool exact) {
  int i = 0;
  while (a[i] && a[i] == b[i]) ++i;
  if (!exact && b[i] == 0) return 0;  // a begins with b
  if (a[i] == b[i]) return 0;
  return a[i] < b[i] ? -1 : 1;
}

// Positions count from 1, and 0 means not found or an empty needle: 'BC' in 'ABC' has last 1 and
// gives 2.
int text_position(const uint8_t* needle, const uint8_t* hay) {
  int n = len(needle);
  if (n == 0) return 0;
  // Only the places where the whole needle still fits: never past the
  // hay's own 0.
  const int last = len(hay) - n;
  for (int i = 0; i <= last; ++i)
    if (std::memcmp(hay + i, needle, n) == 0) return i + 1;
  return 0;
}

namespace {

// A REL B on the popped operands in slots A and B, both of type t; false
// when the type has no comparison.
inline bool comparison(Machine& m, BinaryOperation relation, uint8_t t, bool* holds) {
  const ValueStack& s = m.stack;
  int c;
  if (t == tag::kNumberText) {
    c = dec_compare(m);
  } else if (t == tag::kChar) {
    c = text_compare(s.slot_a, s.slot_b, flag_test(m, flag::kExact));
  } else {
    return false;
  }
  *holds = relation_holds(relation, c);
  return true;
}

}  // namespace

// True means holds is set and nothing was pushed; on false holds is not set.
bool binary_comparison_holds(Machine& m, bool* holds) {
  const BinaryOperation op = binary_operation(m.regs.operand);
  if (!binary_is_comparison(op)) {
    // op_binary pops the operands itself, so this must come before the pops below.
    op_binary(m);
    return false;
  }
  ValueStack& s = m.stack;
  s.slot_b = vs_pop(m);
  s.slot_a = vs_pop(m);
  const uint8_t ta = vs_type(s.slot_a);
  if (ta == vs_type(s.slot_b) && comparison(m, op, ta, holds)) return true;
  vs_push_error(m);
  return false;
}

bool constant_sum(Machine& m, int op, uint16_t n) {
  ValueStack& s = m.stack;
  constexpr int kLongest = 1 + 8;  // the constant's tag, content and 0
  const BinaryOperation sum = binary_operation(static_cast<uint16_t>(op));
  // An empty stack, or one without room for the constant, is declined before anything is popped.
  if ((sum != BinaryOperation::Add && sum != BinaryOperation::AddMacro) || s.top == 0 || s.get_low - s.top <= kLongest)
    return false;
  uint8_t b[kLongest];
  b[0] = tag::kPacked;
  vs_pack_unsigned(n, b + 1);
  const int end = s.top;
  uint8_t* a = vs_pop(m);
  s.slot_a = a;
  s.slot_b = b + 1;
  if (vs_type(a) == tag::kNumberText && dec_add_whole(m)) {
    // Slot B leaves the local array here. end is the index of A's closing 0, so the constant's tag
    // would be at end + 1 and its content at end + 2.
    s.slot_b = s.block + end + 2;  // where the constant would have been
    return true;
  }
  vs_repush(m, a);
  return false;
}

// b is the content of a literal that is not on the stack, with its tag in front for vs_type.
bool literal_comparison_holds(Machine& m, int op, const uint8_t* b, bool* holds) {
  const BinaryOperation relation = binary_operation(static_cast<uint16_t>(op));
  ValueStack& s = m.stack;
  if (!binary_is_comparison(relation) || s.top == 0) return false;
  uint8_t* a = vs_pop(m);
  const uint8_t t = vs_type(a);
  int c = 0;
  bool compared = false;
  if (t == vs_type(b) && t == tag::kNumberText) {
    compared = dec_compare_in_place(a, b, &c);
  } else if (t == vs_type(b) && t == tag::kChar) {
    c = text_compare(a, b, flag_test(m, flag::kExact));
    compared = true;
  }
  // Differing types, types without a comparison and numbers dec_compare_in_place declines all end
  // here, with A put back and holds untouched.
  if (!compared) {
    vs_repush(m, a);
    return false;
  }
  s.slot_a = a;
  s.slot_b = const_cast<uint8_t*>(b);
  *holds = relation_holds(relation, c);
  return true;
}

void op_binary(Machine& m) {
  const BinaryOperation op = binary_operation(m.regs.operand);
  ValueStack& s = m.stack;
  s.slot_b = vs_pop(m);
  s.slot_a = vs_pop(m);
  const uint8_t ta = vs_type(s.slot_a);
  // Tested before the types, so an invalid code is reported even when the operands differ in type.
  if (op == BinaryOperation::Invalid) report_error(m, err::kUnrecognizedDcode);
  if (ta != vs_type(s.slot_b)) {
    vs_push_error(m);
    return;
  }
  // A case that returns has left its result on the stack; one that breaks gets the error value
  // after the switch.
  switch (op) {
    case BinaryOperation::Or:
    case BinaryOperation::And:
      if (ta != tag::kLogical) break;
      if (op == BinaryOperation::Or) {
        vs_push_logical(m, logical_true(s.slot_a[0]) || logical_true(s.slot_b[0]));
      } else {
        vs_push_logical(m, logical_true(s.slot_a[0]) && logical_true(s.slot_b[0]));
      }
      return;
    case BinaryOperation::Position:
      if (ta != tag::kChar) break;
      vs_push_unsigned(m, static_cast<uint16_t>(text_position(s.slot_a, s.slot_b)));
      return;
    case BinaryOperation::Contains: {
      if (ta != tag::kChar) break;
      // text_position gives 0 for an empty needle, so an empty A is handled apart: it occurs in
      // any B that is not empty.
      bool found = s.slot_b[0] != 0 && (s.slot_a[0] == 0 || text_position(s.slot_a, s.slot_b) != 0);
      vs_push_logical(m, found);
      return;
    }
    case BinaryOperation::Ge:
    case BinaryOperation::Le:
    case BinaryOperation::Ne:
    case BinaryOperation::Eq:
    case BinaryOperation::Lt:
    case BinaryOperation::Gt: {
      bool holds;
      if (!comparison(m, op, ta, &holds)) break;
      vs_push_logical(m, holds);
      return;
    }
    case BinaryOperation::Subtract:
    case BinaryOperation::Add:
    case BinaryOperation::AddMacro:
      if (ta == tag::kNumberText) {
        if (op == BinaryOperation::Subtract) {
          dec_sub(m);
        } else {
          dec_add(m);
        }
        return;
      }
      if (ta != tag::kChar) break;
      concatenate(m, op == BinaryOperation::Subtract);
      // Works on the joined text through slot_a, which concatenate leaves at its start.
      if (op == BinaryOperation::AddMacro) macro_expand_top(m);
      return;
    case BinaryOperation::Multiply:
      if (ta != tag::kNumberText) break;
      dec_mul(m);
      return;
    case BinaryOperation::Divide:
      if (ta != tag::kNumberText) break;
      dec_div(m);
      return;
    case BinaryOperation::Mismatch:
    case BinaryOperation::Invalid:
      break;
  }
  vs_push_error(m);
}

}  // namespace zev

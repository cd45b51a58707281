// Binary operators: logical, @, $, comparisons, arithmetic and string
// concatenation.
#include "values/operators.h"

#include <cstring>
#include <utility>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/macro_concat.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Evaluates two-operand operations on the value stack. The operation code holds the relation or
// operator in its low three bits, the kind in the next three, and in 0x40 a request to expand
// macros after +. op_binary pops B and then A into the operand slots, requires equal types and
// pushes the result, or X when the combination has no meaning. The other entry points are
// shortcuts for conditional jumps and constants; they must agree with op_binary, so the
// comparisons share text_compare and relation_holds.
int len(const uint8_t* p) { return vs_content_length(p); }

// c is the sign of A compared with B. The default stands for relation 5 alone, because callers
// turn away 6 and 7 first.
bool relation_holds(int relation, int c) {
  switch (relation) {
    case 0: return c >= 0;
    case 1: return c <= 0;
    case 2: return c != 0;
    case 3: return c == 0;
    case 4: return c < 0;
    default: return c > 0;
  }
}

// A + B in place: B's content moves down onto A's terminator and B's tag.
void concatenate(Machine& m, bool trailing_blanks_last) {
  // B lies just above A, and the joined text is shorter than the two values were, so no room check
  // is needed. With trailing_blanks_last, 'AB  ' and 'CD' give 'ABCD  ': kept is 2, and A's two
  // blanks go to the end.
  ValueStack& s = m.stack;
  uint8_t* a = s.slot_a;
  int na = len(a);
  int nb = len(s.slot_b);
  int kept = na;
  if (trailing_blanks_last)
    while (kept > 0 && a[kept - 1] == ' ') --kept;
  // The ranges can overlap, hence memmove, and the move comes before the blanks, which may cover
  // B's old bytes.
  std::memmove(a + kept, s.slot_b, nb);
  std::memset(a + kept + nb, ' ', na - kept);
  a[na + nb] = 0;
  s.top = static_cast<int>(a - s.block) + na + nb;
}

// A number of either form read where it lies, without copying its digits:
// the integer digits (no leading '0') and the decimal digits as two runs.
// The text form follows the parser of the decimal module: blanks and tabs,
// one sign, leading '0's, digits, then '.' and digits; the packed form is
// read as the decimal module unpacks it.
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

// The numeric comparison of the decimal module, on views: a zero is below
// every positive number and above every negative one; otherwise the signs,
// then the magnitudes, where the longer integer part is the larger and
// missing decimals count as '0'.
int compare_views(const NumberView& a, const NumberView& b) {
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

// The decimal module's comparison, out of line: its scratch buffers stay
// off the common path's frame.
[[gnu::noinline]] int decimal_compare(Machine& m) { return dec_compare(m); }

int number_compare(Machine& m) {
  const ValueStack& s = m.stack;
  NumberView a, b;
  if (view_number(s.slot_a, a) && view_number(s.slot_b, b)) return compare_views(a, b);
  return decimal_compare(m);
}

// The digits of a packed whole number that is not negative (first header
// byte 0x80: no sign, no decimals), without leading '0's, as the decimal
// module unpacks them; false for any other value.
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
// packed as the decimal module packs it (no decimals, a zero as the zero
// form without digits). False, with nothing pushed, for other operands and
// for sums near the digit limit: the decimal module adds those.
bool add_whole(Machine& m) {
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

}  // namespace

int text_compare(const uint8_t* a, const uint8_t* b, bool exact) {
  int i = 0;
  while (a[i] && a[i] == b[i]) ++i;
  // One-sided: 'ABC' against 'AB' gives 0, but 'AB' against 'ABC' gives -1. An empty b matches any
  // a.
  if (!exact && b[i] == 0) return 0;  // a begins with b
  if (a[i] == b[i]) return 0;
  return a[i] < b[i] ? -1 : 1;
}

int text_position(const uint8_t* needle, const uint8_t* hay) {
  int n = len(needle);
  if (n == 0) return 0;
  // Only the places where the whole needle still fits: never past the
  // hay's own 0.
  const int last = len(hay) - n;
  // A needle longer than the hay makes last negative, so the loop does not run. 'CD' in 'ABCD' has
  // last = 2 and returns 3.
  for (int i = 0; i <= last; ++i)
    if (std::memcmp(hay + i, needle, n) == 0) return i + 1;
  return 0;
}

namespace {

// A REL B on the popped operands in slots A and B, both of type t; false
// when the relation or the type has no comparison.
inline bool comparison(Machine& m, int relation, uint8_t t, bool* holds) {
  if (relation > 5) return false;
  const ValueStack& s = m.stack;
  int c;
  if (t == tag::kNumberText) {
    c = number_compare(m);
  } else if (t == tag::kChar) {
    c = text_compare(s.slot_a, s.slot_b, flag_test(m, flag::kExact));
  } else {
    return false;
  }
  *holds = relation_holds(relation, c);
  return true;
}

}  // namespace

bool binary_comparison_holds(Machine& m, bool* holds) {
  const int op = m.regs.operand & 0xFF;
  // Decided before anything is popped, because op_binary pops both operands itself.
  if (((op >> 3) & 7) != 3) {
    op_binary(m);
    return false;
  }
  ValueStack& s = m.stack;
  s.slot_b = vs_pop(m);
  s.slot_a = vs_pop(m);
  const uint8_t ta = vs_type(s.slot_a);
  if (ta == vs_type(s.slot_b) && comparison(m, op & 7, ta, holds)) return true;
  vs_push_error(m);
  return false;
}

bool constant_sum(Machine& m, int op, uint16_t n) {
  ValueStack& s = m.stack;
  constexpr int kLongest = 1 + 8;  // the constant's tag, content and 0
  if (((op >> 3) & 7) != 4 || (op & 7) != 1 || s.top == 0 || s.get_low - s.top <= kLongest) return false;
  uint8_t b[kLongest];
  b[0] = tag::kPacked;
  vs_pack_unsigned(n, b + 1);
  const int end = s.top;
  uint8_t* a = vs_pop(m);
  s.slot_a = a;
  s.slot_b = b + 1;
  if (vs_type(a) == tag::kNumberText && add_whole(m)) {
    s.slot_b = s.block + end + 2;  // where the constant would have been
    return true;
  }
  vs_repush(m, a);
  return false;
}

bool literal_comparison_holds(Machine& m, int op, const uint8_t* b, bool* holds) {
  const int relation = op & 7;
  ValueStack& s = m.stack;
  if (((op >> 3) & 7) != 3 || relation > 5 || s.top == 0) return false;
  uint8_t* a = vs_pop(m);
  const uint8_t t = vs_type(a);
  int c;
  NumberView x, y;
  if (t != vs_type(b)) {
    vs_repush(m, a);
    return false;
  }
  if (t == tag::kNumberText && view_number(a, x) && view_number(b, y)) {
    c = compare_views(x, y);
  } else if (t == tag::kChar) {
    c = text_compare(a, b, flag_test(m, flag::kExact));
  } else {
    vs_repush(m, a);
    return false;
  }
  s.slot_a = a;
  s.slot_b = const_cast<uint8_t*>(b);
  *holds = relation_holds(relation, c);
  return true;
}

void op_binary(Machine& m) {
  const int op = m.regs.operand & 0xFF;
  const int relation = op & 7;
  const int kind = (op >> 3) & 7;
  ValueStack& s = m.stack;
  s.slot_b = vs_pop(m);
  s.slot_a = vs_pop(m);
  const uint8_t ta = vs_type(s.slot_a);
  if (kind > 4) report_error(m, err::kUnrecognizedDcode);
  if (ta != vs_type(s.slot_b)) {
    vs_push_error(m);
    return;
  }
  switch (kind) {
    case 0:  // .OR. and .AND.
      if (ta != tag::kLogical || relation > 1) break;
      if (relation == 0) {
        vs_push_logical(m, logical_true(s.slot_a[0]) || logical_true(s.slot_b[0]));
      } else {
        vs_push_logical(m, logical_true(s.slot_a[0]) && logical_true(s.slot_b[0]));
      }
      return;
    case 1:  // @: position of A in B
      if (ta != tag::kChar) break;
      vs_push_unsigned(m, static_cast<uint16_t>(text_position(s.slot_a, s.slot_b)));
      return;
    case 2: {  // $: A occurs in B
      if (ta != tag::kChar) break;
      bool found = s.slot_b[0] != 0 && (s.slot_a[0] == 0 || text_position(s.slot_a, s.slot_b) != 0);
      vs_push_logical(m, found);
      return;
    }
    case 3: {  // comparisons
      bool holds;
      if (!comparison(m, relation, ta, &holds)) break;
      vs_push_logical(m, holds);
      return;
    }
    case 4:  // arithmetic and concatenation
      if (ta == tag::kNumberText) {
        switch (relation) {
          case 0: dec_sub(m); return;
          case 1:
            if (!add_whole(m)) dec_add(m);
            return;
          case 2: dec_mul(m); return;
          case 3: dec_div(m); return;
          default: break;
        }
      } else if (ta == tag::kChar && relation <= 1) {
        concatenate(m, relation == 0);
        if (relation == 1 && (op & 0x40)) macro_expand_top(m);
        return;
      }
      break;
  }
  vs_push_error(m);
}

}  // namespace zev

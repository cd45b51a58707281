// The unary function instruction (.NOT., unary minus, !, TYPE, INT, VAL,
// LEN, CHR, FILE, TRIM, RANK, TEST), substring, STR, the cursor position and
// the record functions.
#include <cstring>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/file_function.h"
#include "values/unary_ops.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Carries out the instructions for unary functions, substring, STR and the cursor position. Each
// one takes its operands off the value stack, last argument first, and pushes one result. An
// argument of the wrong type mostly yields the error value rather than ending the run. op_unary
// leaves its argument in slot_a as well, because the decimal routines and integer_part read it
// there.
void push_char(Machine& m, uint8_t c) { vs_push_value(m, tag::kChar, &c, 1); }

void push_blanks(Machine& m, int n) {
  // Builds the value in place, byte by byte: type, content, then terminator, so no buffer of n
  // bytes is needed.
  vs_push_byte(m, tag::kChar);
  for (int i = 0; i < n; ++i) vs_push_byte(m, ' ');
  vs_push_terminator(m);
}

// The integer part, truncated toward zero; a zero integer part is +0.
void integer_part(Machine& m) {
  char scratch[kDecBufferSize];
  DecNumber n;
  if (dec_unpack(m.stack.slot_a, scratch, n) != DecStatus::Ok) report_error(m, err::kTooManyDigits);
  DecNumber whole = n;
  whole.decimals = 0;
  // With the decimals dropped, a number without integer digits is zero, and its sign goes too:
  // -3.7 gives -3, but -0.7 gives +0.
  whole.zero = n.int_digits == 0;
  whole.negative = n.negative && !whole.zero;
  DecResult r;
  dec_pack(whole, false, r);
  vs_push_value(m, tag::kPacked, r.content(), r.length);
}

}  // namespace

void op_unary(Machine& m) {
  const unsigned number = m.regs.operand;
  ValueStack& s = m.stack;
  uint8_t* a = s.slot_a = vs_pop(m);
  // Must come before the table lookup, which uses the number as an index.
  if (number >= kUnaryFunctions) report_error(m, err::kUnrecognizedDcode);
  const uint8_t argument = kUnaryOps[number].argument;
  // An entry of 0 accepts a value of any type.
  if (argument != 0 && vs_type(a) != argument) {
    vs_push_error(m);
    return;
  }
  switch (static_cast<UnaryFunction>(number)) {
    case UnaryFunction::NOT:
      vs_push_logical(m, !logical_true(a[0]));
      return;
    case UnaryFunction::MINUS:
      dec_negate(m);
      return;
    case UnaryFunction::UPPER: {
      // Changes the bytes where they lie on the stack; the length stays the same, so the value is
      // simply pushed again.
      ascii_upper_bytes(a, vs_content_length(a));
      vs_repush(m, a);
      return;
    }
    case UnaryFunction::TYPE: {
      uint8_t t = vs_type(a);
      if (t == tag::kError) {
        // An error value passes through as itself instead of giving its type letter.
        vs_push_error(m);
      } else {
        push_char(m, t);
      }
      return;
    }
    case UnaryFunction::INT:
      integer_part(m);
      return;
    case UnaryFunction::VAL:
      dec_to_packed(m, false);
      return;
    case UnaryFunction::LEN:
      vs_push_unsigned(m, static_cast<uint16_t>(vs_content_length(a)));
      return;
    case UnaryFunction::CHR: {
      // Only the low byte counts: 321 gives 65, the letter A. Codes 0 and 256 both end as 0, which
      // is stored as 0xFF; RANK turns that back into 0.
      int32_t code = dec_integer(m, DecIntMode::Current) & 0xFF;
      push_char(m, code == 0 ? 0xFF : static_cast<uint8_t>(code));
      return;
    }
    case UnaryFunction::FILE:
      vs_push_logical(m, file_exists_function(m, a));
      return;
    case UnaryFunction::TRIM: {
      int n = vs_content_length(a);
      while (n > 0 && a[n - 1] == ' ') --n;
      if (n == 0) {
        // A string of blanks only becomes one blank, not an empty string.
        push_char(m, ' ');
      } else {
        vs_push_value(m, tag::kChar, a, n);
      }
      return;
    }
    case UnaryFunction::RANK: {
      uint8_t c = a[0];
      vs_push_unsigned(m, c == 0xFF ? 0 : c);
      return;
    }
    case UnaryFunction::TEST:  // the number of content bytes
      vs_push_unsigned(m, static_cast<uint16_t>(vs_content_length(a)));
      return;
  }
}

void op_substring(Machine& m) {
  // The length was pushed last, so it comes off first. All three operands are popped before any
  // check, so the error value replaces them all.
  int32_t length = dec_integer(m, DecIntMode::Lenient);
  int32_t start = dec_integer(m, DecIntMode::Lenient);
  uint8_t* s = vs_pop(m);
  if (length == -1 || start == -1 || vs_type(s) != tag::kChar) {
    vs_push_error(m);
    return;
  }
  int n = vs_content_length(s);
  if (length == 0) {
    // Length 0 asks a question instead of cutting: whether the start lies within the string.
    vs_push_logical(m, start != 0 && start <= n);
    return;
  }
  if (start == 0 || start > n) {
    // Past the end the result is blanks of the requested length, but a single one for 500, the
    // length the expression compiler supplies when none is written.
    push_blanks(m, length == 500 ? 1 : length);
    return;
  }
  // For ABCDE from 4 with length 5, two characters are available, so the result is DE.
  int available = n - (start - 1);
  vs_push_value(m, tag::kChar, s + start - 1, length < available ? length : available);
}

void op_str(Machine& m) {
  int32_t decimals = dec_integer(m, DecIntMode::Lenient);
  int32_t width = dec_integer(m, DecIntMode::Lenient);
  uint8_t* n = vs_pop(m);
  if (width == -1 || decimals == -1 || vs_type(n) != tag::kNumberText) {
    vs_push_error(m);
    return;
  }
  if (width == 0) {
    vs_push_logical(m, false);
    return;
  }
  // As many decimals as the width leaves no room for a number, so the field is filled with blanks.
  if (decimals == width) {
    push_blanks(m, width);
    return;
  }
  char text[kDecFormatMax + 1];
  int len = dec_format(m, n, width, decimals, text);
  vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>(text), len);
}

void op_row_col(Machine& m) {
  // With @ SAY on the screen (flag 3 on) the screen position; otherwise the
  // printer's. Rows read one less than the position counter, so on row 0
  // the row is -1: "$" in an @ row adds the 1 back and stays on row 0.
  const ConsoleState& c = m.console;
  bool screen = flag_test(m, flag::kScreenFormat);
  int value = m.regs.operand == 0 ? (screen ? c.at_col : c.printer_col)
                                   : (screen ? c.at_row : c.printer_line) - 1;
  if (value < 0) {
    // Pushed as ready-made number text, since vs_push_unsigned takes only values from 0 up.
    static const uint8_t kMinusOne[] = {'-', '1'};
    vs_push_value(m, tag::kNumberText, kMinusOne, 2);
    return;
  }
  vs_push_unsigned(m, static_cast<uint16_t>(value));
}

}  // namespace zev

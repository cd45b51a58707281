// Channel routing and the value display of ? and ??.
#include "console/output.h"

#include <cstring>

#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Number text of a packed number: '-' if negative, the integer digits or a
// single 0, and the decimals after a point when there are any.
int packed_text(const uint8_t* content, char* out) {
  int decimals = content[0] & 0x3F;
  bool negative = (content[0] & 0x40) != 0;
  int integers = content[1] & 0x3F;
  const uint8_t* digits = content + 2;
  int n = 0;
  if (negative) out[n++] = '-';
  if (integers == 0) out[n++] = '0';
  for (int i = 0; i < integers && digits[i]; ++i) out[n++] = static_cast<char>(digits[i]);
  if (decimals > 0) {
    out[n++] = '.';
    for (int i = 0; i < decimals && digits[integers + i]; ++i)
      out[n++] = static_cast<char>(digits[integers + i]);
  }
  out[n] = 0;
  return n;
}

}  // namespace

void out_char(Machine& m, uint8_t c) {
  uint16_t mask = m.console.mask;
  if (mask & channel::kScreen) scr_putc(m, c);
  if (mask & channel::kPrinter) prn_putc(m, c);
}

void out_space(Machine& m) { out_char(m, ' '); }

void out_spaces(Machine& m, int count) {
  for (int i = 0; i < count; ++i) out_space(m);
}

void out_newline(Machine& m) {
  out_char(m, 0x0D);
  out_char(m, 0x0A);
}

void out_string(Machine& m, const uint8_t* s) {
  kbd_poll_interrupts(m);
  for (; *s; ++s) out_char(m, *s);
}

void out_string(Machine& m, const char* s) { out_string(m, reinterpret_cast<const uint8_t*>(s)); }

void out_logical(Machine& m, uint8_t value) { out_string(m, logical_true(value) ? ".T." : ".F."); }

void prn_putc(Machine& m, uint8_t c) {
  m.platform.printer_out(c == 0xFF ? 0x00 : c);
  if (c == 0x0A)
    for (int i = 0; i < m.console.printer_margin; ++i) m.platform.printer_out(' ');
}

void op_out_char(Machine& m) {
  if (m.regs.operand == 13) {
    out_newline(m);
  } else {
    out_char(m, static_cast<uint8_t>(m.regs.operand));
  }
}

void op_display_value(Machine& m) {
  uint8_t* v = vs_pop(m);
  switch (vs_type(v)) {
    case tag::kChar:
      out_string(m, v);
      break;
    case tag::kLogical:
      out_logical(m, v[0]);
      break;
    case tag::kNumberText:
      if (vs_packed(v)) {
        char text[140];
        packed_text(v, text);
        out_space(m);
        out_string(m, text);
      } else {
        out_space(m);
        out_string(m, v);
      }
      break;
    default:
      report_error_10(m);
  }
  if (!m.flags.test(15)) out_space(m);
}

}  // namespace zev

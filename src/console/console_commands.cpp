// The console commands: the character output and ? item, SET COLOR, the fill
// byte, EJECT, ERASE, closing the alternate file and SET MARGIN TO.
#include "console/alternate_file.h"
#include "console/output.h"
#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

// A popped colour value: a value that is not a number reads as -1, which
// leaves its attribute as it is.
void set_attribute(int32_t value, uint8_t& attribute) {
  if (value != -1) attribute = static_cast<uint8_t>(value);
}

}  // namespace

// SET COLOR with 0, 1 or 2 values: one sets the enhanced attribute; with two
// the top one is the normal attribute and the one beneath it the enhanced.
// The current attribute then becomes the normal one.
void op_set_color(Machine& m) {
  ConsoleState& c = m.console;
  switch (m.regs.operand) {
    case 0:
      return;
    case 1:
      set_attribute(dec_integer(m, DecIntMode::Lenient), c.enhanced_attr);
      break;
    case 2:
      set_attribute(dec_integer(m, DecIntMode::Lenient), c.normal_attr);
      set_attribute(dec_integer(m, DecIntMode::Lenient), c.enhanced_attr);
      break;
    default:
      report_error(m, err::kUnrecognizedDcode);
  }
  c.current_attr = c.normal_attr;
  m.platform.scr_set_field_attr(c.enhanced_attr);
}

// The fill byte FFh, operand times, to each device whose flag is on: the
// console and the printer untranslated, the alternate file (when one is
// open) as 00h. The mask and the printer margin play no part.
void op_fill_byte(Machine& m) {
  for (int i = 0; i < m.regs.operand; ++i) {
    if (flag_test(m, flag::kConsole)) scr_putc(m, 0xFF);
    if (flag_test(m, flag::kPrint)) m.platform.printer_out(0xFF);
    if (flag_test(m, flag::kAlternate)) alt_putc(m, 0xFF);
  }
}

void op_eject(Machine& m) { prn_eject(m); }

void op_erase(Machine& m) { scr_erase(m); }

void op_close_alternate(Machine& m) {
  alt_close(m);
  flag_clear(m, flag::kAlternate);
}

// SET MARGIN TO: the low 16 bits of the popped number's integer value.
void op_set_margin(Machine& m) {
  m.console.printer_margin = static_cast<uint16_t>(dec_integer(m, DecIntMode::Popped) & 0xFFFF);
}

// The character-output instruction: its operand as one character, 13 as a
// new line.
void op_out_char(Machine& m) {
  if (m.regs.operand == kCarriageReturn) {
    out_newline(m);
  } else {
    out_char(m, static_cast<uint8_t>(m.regs.operand));
  }
}

// The ? and ?? item: the popped value as out_value shows it.
void op_display_value(Machine& m) { out_value(m, vs_pop(m)); }

}  // namespace zev

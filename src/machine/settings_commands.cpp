// The set-flag word with its three operations, and the SET commands: flags
// ON and OFF, SET ... TO (alternate file, date, heading), SET FORMAT, SELECT
// and SET DEFAULT.
#include "machine/settings.h"

#include <cstring>

#include "console/alternate_file.h"
#include "console/console_state.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/value_stack.h"

namespace zev {

void flag_set(Machine& m, int n) {
  n &= 15;
  m.flags.word = static_cast<uint16_t>(m.flags.word | (1u << n));
  if (n == flag::kConsole) m.console.mask |= channel::kScreen;
  if (n == flag::kPrint) m.console.mask |= channel::kPrinter;
  if (n == flag::kAlternate && m.console.alt_handle != -1) m.console.mask |= channel::kAlternate;
}

void flag_clear(Machine& m, int n) {
  n &= 15;
  m.flags.word = static_cast<uint16_t>(m.flags.word & ~(1u << n));
  if (n == flag::kConsole) m.console.mask &= 3;
  if (n == flag::kPrint) m.console.mask &= 5;
  if (n == flag::kAlternate) m.console.mask &= 6;
}

void flag_switch(Machine& m, int n) {
  if (flag_test(m, n)) {
    flag_clear(m, n);
  } else {
    flag_set(m, n);
  }
}

void op_set_on(Machine& m) { flag_set(m, m.regs.operand); }

void op_set_off(Machine& m) { flag_clear(m, m.regs.operand); }

void op_set_format_screen(Machine& m) {
  flag_clear(m, flag::kFormatActive);
  flag_set(m, flag::kScreenFormat);
}

void op_set_format_print(Machine& m) {
  flag_clear(m, flag::kFormatActive);
  flag_clear(m, flag::kScreenFormat);
}

void op_select(Machine& m) { m.current_area = m.regs.operand ? 1 : 0; }

void op_set_default(Machine& m) {
  uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kNameNotCharacter);
  const uint8_t* p = v;
  while (*p == ' ') ++p;
  if (*p == 0) report_error(m, err::kNullDrive);
  m.default_drive = static_cast<char>(ascii_upper(*p));
}

namespace {

// One part of a SET DATE text: two digits, "0" and one digit, or "00";
// then past what it took and one more character (the separator).
const uint8_t* date_part(const uint8_t* p, char* out) {
  while (*p == ' ' || *p == '\t') ++p;
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  if (digit(p[0]) && digit(p[1])) {
    out[0] = static_cast<char>(p[0]);
    out[1] = static_cast<char>(p[1]);
    p += 2;
  } else if (digit(p[0])) {
    out[0] = '0';
    out[1] = static_cast<char>(p[0]);
    p += 1;
  } else {
    // A part that does not begin with a digit still takes its character.
    out[0] = out[1] = '0';
    if (*p) ++p;
  }
  return *p ? p + 1 : p;
}

void set_date(Machine& m) {
  uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kCharacterExpected);
  // The text with eight zeros after it, so that every part finds digits.
  uint8_t text[300];
  int n = 0;
  for (const uint8_t* p = v; *p && n < 280; ++p) text[n++] = *p;
  std::memcpy(text + n, "00000000", 9);
  const uint8_t* p = text;
  for (int part = 0; part < 3; ++part) p = date_part(p, m.system_date + 3 * part);
}

void set_heading(Machine& m) {
  uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kCharacterExpected);
  int n = 0;
  for (; v[n] && n < kReportHeadingMax; ++n) m.report_heading[n] = static_cast<char>(v[n]);
  m.report_heading[n] = 0;
}

}  // namespace

// SET ALTERNATE TO: the name as the program gave it.
void set_alternate_to(Machine& m) {
  uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error(m, err::kNameNotCharacter);
  alt_open(m, v);
}

void op_set_to(Machine& m) {
  switch (m.regs.operand) {
    case 0:
      set_alternate_to(m);
      break;
    case 1:
      set_date(m);
      break;
    case 2:
      set_heading(m);
      break;
    case 4:
      std::memcpy(m.system_date, "00/00/00", 9);
      break;
    default:
      m.report_heading[0] = 0;
      break;
  }
}

}  // namespace zev

// Channel routing, the printer and full-screen device routing.
#include "console/output.h"

#include "console/alternate_file.h"
#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

using ChannelRoutine = void (*)(Machine&, uint8_t);

// The routine of one mask value: the screen, the printer and the alternate
// file, always in that order.
template <uint16_t Mask>
void channel_routine(Machine& m, uint8_t c) {
  if constexpr ((Mask & channel::kScreen) != 0) scr_putc(m, c);
  if constexpr ((Mask & channel::kPrinter) != 0) prn_putc(m, c);
  if constexpr ((Mask & channel::kAlternate) != 0) alt_putc(m, c);
}

constexpr ChannelRoutine kChannelRoutines[8] = {
    channel_routine<0>, channel_routine<1>, channel_routine<2>, channel_routine<3>,
    channel_routine<4>, channel_routine<5>, channel_routine<6>, channel_routine<7>,
};

constexpr uint8_t kCR = 0x0D, kLF = 0x0A, kFormFeed = 0x0C;

}  // namespace

void out_char(Machine& m, uint8_t c) { kChannelRoutines[m.console.mask & 7](m, c); }

void out_space(Machine& m) { out_char(m, ' '); }

void out_spaces(Machine& m, int count) {
  for (int i = 0; i < count; ++i) out_space(m);
}

void out_newline(Machine& m) {
  out_char(m, kCR);
  out_char(m, kLF);
}

void out_string(Machine& m, const uint8_t* s) {
  kbd_poll_interrupts(m);
  for (; *s; ++s) out_char(m, *s);
}

void out_string(Machine& m, const char* s) { out_string(m, reinterpret_cast<const uint8_t*>(s)); }

void out_logical(Machine& m, uint8_t value) { out_string(m, logical_true(value) ? ".T." : ".F."); }

void out_value(Machine& m, const uint8_t* v) {
  const bool raw = flag_test(m, flag::kRaw);
  switch (vs_type(v)) {
    case tag::kChar:
      out_string(m, v);
      break;
    case tag::kLogical:
      out_logical(m, v[0]);
      break;
    case tag::kNumberText:
      out_space(m);
      if (raw && !vs_packed(v)) {
        out_string(m, v);
      } else {
        char text[kDecFormatMax + 1];
        dec_display_text(m, v, text);
        out_string(m, text);
      }
      break;
    default:
      report_error_10(m);
  }
  if (!raw) out_space(m);
}

char* zero_pad(uint32_t value, char* buffer, int width) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int k = 0;
  for (int pad = width - n; pad > 0; --pad) buffer[k++] = '0';
  while (n > 0) buffer[k++] = digits[--n];
  buffer[k] = 0;
  return buffer;
}

void prn_putc(Machine& m, uint8_t c) {
  Platform& p = m.platform;
  p.printer_out(c == 0xFF ? 0x00 : c);
  if (c == kLF)
    for (int i = 0; i < m.console.printer_margin; ++i) p.printer_out(' ');
}

void prn_eject(Machine& m) {
  if (!flag_test(m, flag::kPrint) && flag_test(m, flag::kScreenFormat)) return;
  m.platform.printer_out(kCR);
  m.platform.printer_out(kFormFeed);
  m.console.printer_line = 0;
  m.console.printer_col = 0;
}

void set_device_printer(Machine& m) {
  m.console.saved_mask = m.console.mask;
  m.console.saved_flags = m.flags.word;
  flag_set(m, flag::kPrint);
  flag_clear(m, flag::kConsole);
}

void restore_device(Machine& m) {
  m.console.mask = m.console.saved_mask;
  m.flags.word = m.console.saved_flags;
}

void say_putc(Machine& m, uint8_t c) {
  if (flag_test(m, flag::kScreenFormat)) {
    scr_putc(m, c);
    ++m.console.at_col;
    return;
  }
  if (c >= 0x20 && c <= 0x7E) ++m.console.printer_col;
  set_device_printer(m);
  out_char(m, c);
  restore_device(m);
}

void say_string(Machine& m, const uint8_t* s) {
  kbd_poll_interrupts(m);
  for (; *s; ++s) say_putc(m, *s);
}

void say_string(Machine& m, const char* s) { say_string(m, reinterpret_cast<const uint8_t*>(s)); }

}  // namespace zev

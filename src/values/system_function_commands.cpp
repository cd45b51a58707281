// INKEY(), TIME() and DATE(): the functions that read the keyboard and the
// clock.
#include <cstdio>

#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

// Each handler leaves one character value on the stack; the date is copied from machine state,
// while the time is read from the platform at each call.
void op_inkey(Machine& m) {
  const uint8_t c = kbd_take_pending(m);
  vs_push_value(m, tag::kChar, &c, 1);
}

void op_time(Machine& m) {
  TimeParts t = m.platform.get_time();
  int parts[3] = {t.hour, t.minute, t.second};
  uint8_t text[8];
  for (int i = 0; i < 3; ++i) {
    // Keeps every part at two digits: 7 gives 07, 123 gives 23, a negative gives 00.
    int v = parts[i] < 0 ? 0 : parts[i] % 100;
    text[3 * i] = static_cast<uint8_t>('0' + v / 10);
    text[3 * i + 1] = static_cast<uint8_t>('0' + v % 10);
    if (i < 2) text[3 * i + 2] = ':';
  }
  vs_push_value(m, tag::kChar, text, 8);
}

void op_date(Machine& m) {
  // Exactly 8 bytes are copied, without looking for a terminator; vs_push_value adds the closing
  // 0.
  vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>(m.system_date), 8);
}

}  // namespace zev

// Keyboard poll and wait.
#include "machine/keyboard.h"

#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/run_end.h"

namespace zev {

void kbd_poll_interrupts(Machine& m) {
  Platform& p = m.platform;
  if (p.stop_requested()) end_run_by_signal(m);
  BiosKey key = p.kbd_poll();
  if (key != 0) m.keys.pending = key;
}

uint16_t kbd_wait(Machine& m) {
  uint32_t key = m.platform.kbd_read();
  if (key == kStopRequested) end_run_by_signal(m);
  if (key == kNoMoreKeys) end_run_keys_ran_out(m);
  return static_cast<uint16_t>(key);
}

}  // namespace zev

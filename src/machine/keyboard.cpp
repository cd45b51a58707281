// The keyboard poll with its interruption keys and the keys it keeps typed
// ahead, and the wait for a key, which takes those first.
#include "machine/keyboard.h"

#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/run_end.h"
#include "machine/settings.h"
#include "machine/write_back.h"
#include "platform/ascii.h"

namespace zev {

namespace {

constexpr uint8_t kCtrlP = 16, kCtrlS = 19, kEsc = 27;

// A key for every wait: changed files are written back first (the
// reporter writes back itself, when what failed lets it). The
// interruption keys' own waits (the pause and the Esc question) hold up
// output without ending the print job.
uint16_t interruption_wait(Machine& m) {
  if (!m.run.in_reporter) write_back_before_wait(m);
  uint32_t key = m.platform.kbd_read();
  // Inside the error reporter no key ends the run early: the reporter ends
  // it itself, after closing what it can.
  if (m.run.in_reporter && (key == kStopRequested || key == kNoMoreKeys)) return 0;
  // Held, a stop ends a pause as a key does (it stays requested) and keys
  // that ran out end the run once the command has finished.
  if (m.run.interrupts_held && (key == kStopRequested || key == kNoMoreKeys)) {
    if (key == kNoMoreKeys && m.run.held_end == HeldEnd::None) m.run.held_end = HeldEnd::KeysRanOut;
    return 0;
  }
  if (key == kStopRequested) end_run_by_signal(m);
  if (key == kNoMoreKeys) end_run_keys_ran_out(m);
  return static_cast<uint16_t>(key);
}

// Waits until a key other than Ctrl-P; each Ctrl-P switches the printer.
void pause(Machine& m) {
  for (;;) {
    uint8_t c = static_cast<uint8_t>(interruption_wait(m));
    if (c != kCtrlP) return;
    flag_switch(m, flag::kPrint);
  }
}

void confirm_escape(Machine& m) {
  scr_putc(m, 0x07);
  for (const char* s = "\r\nAre you sure? (Y/N)"; *s; ++s) scr_putc(m, static_cast<uint8_t>(*s));
  const uint8_t c = ascii_upper(static_cast<uint8_t>(interruption_wait(m)));
  bool yes = c == 'T' || c == 'Y';
  scr_putc(m, yes ? 'Y' : 'N');
  if (!yes) return;
  if (m.run.interrupts_held) {
    m.run.held_end = HeldEnd::Quit;
    return;
  }
  end_run_quit(m);
}

// A full buffer refuses the key, with the bell, as a PC keyboard does: the
// keys kept are then the first ones typed, in order, and the user hears
// where the input stopped. Dropping the oldest instead would hand the next
// wait the tail of what was typed, as a quietly different answer.
bool keep_typed_ahead(Machine& m, BiosKey key) {
  KeyState& k = m.keys;
  if (k.ahead_count == kTypeAheadMax) {
    m.platform.console_bell();
    return false;
  }
  k.ahead[(k.ahead_first + k.ahead_count) % kTypeAheadMax] = key;
  ++k.ahead_count;
  return true;
}

void forget_typed_ahead(KeyState& k) {
  k.ahead_first = 0;
  k.ahead_count = 0;
  k.pending_kept = false;
}

}  // namespace

void kbd_poll_interrupts(Machine& m) {
  Platform& p = m.platform;
  // Inside the error reporter a stop request lets the reporter finish.
  if (p.stop_requested() && !m.run.in_reporter && !m.run.interrupts_held) end_run_by_signal(m);
  BiosKey key = p.kbd_poll();
  if (key == 0) return;
  uint8_t c = static_cast<uint8_t>(key & 0xFF);
  if (c == kCtrlP) {
    flag_switch(m, flag::kPrint);
    pause(m);
  } else if (c == kCtrlS) {
    if (flag_test(m, flag::kConsole) || flag_test(m, flag::kScreenFormat)) pause(m);
  } else if (c == kEsc) {
    if (flag_test(m, flag::kEscape)) confirm_escape(m);
  } else {
    m.keys.pending = c;
    m.keys.pending_kept = keep_typed_ahead(m, key);
  }
}

uint16_t kbd_wait(Machine& m) {
  // What the program printed before it waits for the user is one job.
  m.platform.printer_end_job();
  KeyState& k = m.keys;
  // A key typed ahead is taken as if it had been waited for, files written
  // back too, so that what is on disk does not hang on how fast the user
  // types; a stop asked for meanwhile goes first.
  if (k.ahead_count > 0 && !m.platform.stop_requested()) {
    if (!m.run.in_reporter) write_back_before_wait(m);
    const BiosKey key = k.ahead[k.ahead_first];
    k.ahead_first = static_cast<uint8_t>((k.ahead_first + 1) % kTypeAheadMax);
    --k.ahead_count;
    if (k.ahead_count == 0 && k.pending_kept) {
      k.pending = kNoPendingKey;
      k.pending_kept = false;
    }
    return key;
  }
  return interruption_wait(m);
}

uint8_t kbd_take_pending(Machine& m) {
  KeyState& k = m.keys;
  // No key pending gives the character 0xFF, as does a key without a
  // character (an arrow): that one stays typed ahead for a later READ.
  const uint8_t c = k.pending == 0 ? 0xFF : k.pending;
  k.pending = kNoPendingKey;
  k.pending_kept = false;
  if (c != 0xFF) forget_typed_ahead(k);
  return c;
}

void confirm_escape_key(Machine& m) { confirm_escape(m); }

InterruptHold::InterruptHold(Machine& m) : m_(m) {
  m.run.interrupts_held = true;
  m.run.held_end = HeldEnd::None;
}

InterruptHold::~InterruptHold() { m_.run.interrupts_held = false; }

void InterruptHold::release() {
  m_.run.interrupts_held = false;
  const HeldEnd end = m_.run.held_end;
  m_.run.held_end = HeldEnd::None;
  if (m_.platform.stop_requested()) end_run_by_signal(m_);
  if (end == HeldEnd::Quit) end_run_quit(m_);
  if (end == HeldEnd::KeysRanOut) end_run_keys_ran_out(m_);
}

}  // namespace zev

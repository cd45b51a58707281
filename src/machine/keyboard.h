// The machine's side of the keyboard: the poll made on every jump and before
// printed strings, and the wait for a key that ends the run when no key can
// ever come.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// Reads a waiting key, if any: Ctrl-P, Ctrl-S and Esc act at once; any
// other key becomes INKEY()'s pending key and is kept, in order, for the
// program's next waits.
void kbd_poll_interrupts(Machine& m);
// Esc with the escape flag on: "Are you sure? (Y/N)"; yes ends the run as
// QUIT does, anything else goes on.
void confirm_escape_key(Machine& m);
// Writes back every changed file (write_back_before_wait) and ends the
// print job in progress, since the program now waits for the user; then
// returns the oldest key typed ahead, or waits for a key (character low,
// scan code high). Taking the key INKEY() would return leaves it none.
uint16_t kbd_wait(Machine& m);
// INKEY(): the pending key (the character FFh for none), which is then
// none. A key it returns takes the keys typed ahead with it: no later wait
// sees them again.
uint8_t kbd_take_pending(Machine& m);

// Holds the ends of the run that the keyboard and signals bring while a
// command moves records in place, so that the file is never left with
// records moved and its count not yet written; Ctrl-S and Ctrl-P still
// work. An error ending the run passes through and drops the hold.
class InterruptHold {
 public:
  explicit InterruptHold(Machine& m);
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  // The command has finished: an end that came meanwhile ends the run now.
  void release();

 private:
  Machine& m_;
};

}  // namespace zev

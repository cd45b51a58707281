// The ways a run ends. Each closes what the run has open, writes the screen
// dump, resets the screen and throws RunEnd, which the top level catches.
#pragma once

namespace zev {

struct Machine;

// The closing steps every end shares, then RunEnd{status}.
[[noreturn]] void end_run(Machine& m, int status);
// QUIT with operand 0, RETURN from the main program, a confirmed Esc.
[[noreturn]] void end_run_quit(Machine& m);
// A hang-up, termination or interrupt signal: closes as QUIT does, exit
// status 128 + the signal's number.
[[noreturn]] void end_run_by_signal(Machine& m);
// A wait for a key when the key script has no more keys.
[[noreturn]] void end_run_keys_ran_out(Machine& m);
// The screen reset of the end of a run: the start mode again unless it was
// a text mode, both pages cleared, cursor home on page 0.
void screen_reset(Machine& m);

}  // namespace zev

// Start-up: locate and open the program files, set up every working area,
// the date, the drive, break checking and the screen, then run.
#pragma once

namespace zev {

class Platform;
struct DateParts;
struct Machine;

// Runs the program found through argv / the current directory / KRU on this
// platform and returns the process exit status.
int zev_main(int argc, const char* const* argv, Platform& platform);
// The same with a step limit (0: none), for fuzzing and tests.
int zev_run(int argc, const char* const* argv, Platform& platform, unsigned long long step_limit);
// Runs start-up and the program on a machine the caller made (tests look at
// it afterwards); returns the exit status.
int zev_run_machine(Machine& m, int argc, const char* const* argv);
// The system date as MM/DD/YY (order 0) or DD/MM/YY (any other order).
void format_system_date(char out[9], DateParts date, int order);
// Opens both program files with this prefix; false as soon as one fails.
bool open_program_files(Machine& m, const char* prefix);

}  // namespace zev

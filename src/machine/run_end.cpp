// Ending the run.
#include "machine/run_end.h"

#include "console/alternate_file.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/machine.h"

namespace zev {

void screen_reset(Machine& m) {
  Platform& p = m.platform;
  if (m.run.start_mode != 3 && m.run.start_mode != 7) p.scr_set_mode(m.run.start_mode);
  p.scr_set_page(1);
  p.scr_clear();
  p.scr_set_page(0);
  p.scr_clear();
  p.scr_set_cursor(0, 0, 0);
  m.console.working_page = 0;
}

namespace {
// What QUIT closes before the run ends.
void finish_files(Machine& m) {
  db_close_all(m);
  alt_close(m);
}
}  // namespace

void end_run(Machine& m, int status) {
  Platform& p = m.platform;
  p.set_break(m.run.saved_break);
  p.printer_end_job();
  p.snapshot_screen();
  screen_reset(m);
  throw RunEnd{status};
}

void end_run_quit(Machine& m) {
  finish_files(m);
  end_run(m, kExitQuit);
}

void end_run_by_signal(Machine& m) {
  const int sig = m.platform.stop_signal();
  finish_files(m);
  end_run(m, sig > 0 ? kExitSignalBase + sig : kExitQuit);
}

void end_run_keys_ran_out(Machine& m) {
  // Inside the error reporter the run ends as the reporter ends it.
  if (m.run.in_reporter) end_run(m, kExitError);
  m.platform.final_message("zev: no more keys can arrive (the key script ran out or input ended) while the program waited for one\n");
  finish_files(m);
  end_run(m, kExitKeysRanOut);
}

}  // namespace zev

// The error message table and the reporter that ends the run.
#include "machine/errors.h"

#include <cstdio>

#include "console/alternate_file.h"
#include "console/output.h"
#include "console/screen_driver.h"
#include "database/work_area.h"
#include "machine/machine.h"
#include "machine/run_end.h"
#include "machine/settings.h"
#include "machine/status_report.h"
#include "machine/write_back.h"

namespace zev {

namespace {

// Turns an error number into a message and ends the run with it. The number selects two texts that
// are printed around an optional detail; the reporter then offers a dump of variables and
// databases, closes what it can and leaves through end_run. The message goes straight to the
// screen driver, while the dump goes through the output channel. The in_reporter flag in the run
// state ties this together: once it is set, a further error takes a short path, and the keyboard
// code no longer ends the run by itself.
struct ErrorRow {
  int number;
  ErrorText text;
};

const ErrorRow kErrors[] = {
#define ERROR(number, name, first, second) {number, {first, second}},
#include "machine/errors.def"
#undef ERROR
};

void screen_text(Machine& m, const char* s) {
  for (; *s; ++s) scr_putc(m, static_cast<uint8_t>(*s));
}

// The message line as the screen shows it, kept for standard error: a
// terminal's screen is gone once the run ends.
void message_to_stderr(Machine& m, const ErrorText& t, const char* extra) {
  char line[400];
  std::snprintf(line, sizeof line, "zev: %s%s%s\n", t.first, extra ? extra : "", t.second);
  m.platform.final_message(line);
}

}  // namespace

// The caller puts its detail between the two texts: number 5 with detail CUST reads "File : CUST
// does not exist !".
ErrorText error_text(int number) {
  for (const auto& row : kErrors)
    if (row.number == number) return row.text;
  return ErrorText{"OPERATION ERROR", " !"};
}

namespace {

// Closing could fail again after a closing, writing or positioning error.
bool files_can_close(int number) { return number != err::kClose && number != err::kWrite && number != err::kSeek; }

// A key for the reporter's own waits, the files written back first when
// they can be; when no key can come (the key script ran out, or a stop was
// asked for) the report goes on as after any key.
uint8_t reporter_key(Machine& m, int number) {
  if (files_can_close(number)) write_back_before_wait(m);
  m.platform.printer_end_job();
  uint32_t key = m.platform.kbd_read();
  if (key == kNoMoreKeys || key == kStopRequested) return 0;
  return static_cast<uint8_t>(key & 0xFF);
}

void channel_lines(Machine& m, int n) {
  for (int i = 0; i < n; ++i) out_newline(m);
}

constexpr uint8_t kCtrlC = 3, kCtrlP = 16, kCtrlS = 19;

}  // namespace

void report_error(Machine& m, int number, const char* extra) {
  ErrorText t = error_text(number);
  if (m.run.in_reporter) {
    // An error while reporting another: show it and end at once.
    screen_text(m, "\r\n");
    screen_text(m, t.first);
    if (extra) screen_text(m, extra);
    screen_text(m, t.second);
    message_to_stderr(m, t, extra);
    end_run(m, kExitError);
  }
  m.run.in_reporter = true;
  m.run.error_number = number;
  m.run.error_counter = m.regs.counter;
  std::snprintf(m.run.error_extra, sizeof m.run.error_extra, "%s", extra ? extra : "");
  Platform& p = m.platform;

  // The page the program was writing is shown before anything is written:
  // a scroll moves only the page shown, so on a hidden page (a format
  // procedure drawing the next form) the message and the prompts would be
  // written over one another on its last row.
  p.scr_set_page(m.console.working_page);
  screen_text(m, "\a\r\n\r\n");
  screen_text(m, t.first);
  if (extra) screen_text(m, extra);
  screen_text(m, t.second);
  message_to_stderr(m, t, extra);
  p.set_break(m.run.saved_break);
  screen_text(m, "\r\n\r\n");

  flag_set(m, flag::kConsole);
  channel_lines(m, 2);
  out_string(m, " ******** INTERNAL STATUS REPORT : ");
  channel_lines(m, 2);
  out_string(m, "       type ^P to turn on/off the printer, ^C to abort : ");
  uint8_t key = reporter_key(m, number);
  if (key == kCtrlP) flag_set(m, flag::kPrint);
  if (key != kCtrlC) {
    channel_lines(m, 3);
    out_string(m, "Memory variables contents :");
    channel_lines(m, 1);
    display_memory(m);
    channel_lines(m, 3);
    out_string(m, "Data base information :");
    channel_lines(m, 2);
    db_status_report(m);
  }
  channel_lines(m, 2);

  if (files_can_close(number)) {
    clear_for_reporter(m);
    alt_close(m);
  }

  screen_text(m, "\r\n          ++++++<<   ABORTING  ");
  screen_text(m, kBaseName);
  screen_text(m, " !!   >>++++++\r\n\r\n");
  screen_text(m, "                  ....... type any key");
  while (reporter_key(m, number) == kCtrlS) {
  }
  end_run(m, kExitError);
}

// With no detail the two texts of error 10 join into one sentence.
void report_error_10(Machine& m) { report_error(m, err::kSyntaxOrType); }

}  // namespace zev

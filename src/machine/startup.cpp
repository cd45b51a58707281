// From the start of the process to the first instruction.
#include "machine/startup.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "console/screen_driver.h"
#include "machine/dispatch.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/pager.h"
#include "machine/run_end.h"
#include "machine/source_map.h"
#include "values/variables.h"

namespace zev {

namespace {

// Takes a machine from process start to its first instruction and turns the way the run ends into
// an exit status. zev_run allocates the machine, and zev_run_machine sets the screen mode, opens
// the two program files, loads their first pages, resets the run state and enters run. Endings
// inside it, start-up failures included, arrive as a thrown RunEnd, so one catch leads them all to
// the terminal restore and the optional source line report.
enum class Failure { Open, Read, Memory };

// Prints the failure on the screen and where it stays readable after the
// process ends, then ends the run.
[[noreturn]] void startup_failure(Machine* m, Platform& p, Failure kind, const char* name) {
  const char* message = kind == Failure::Open   ? "Error opening file : "
                        : kind == Failure::Read ? "Error reading file : "
                                                : "Not enough memory !";
  if (!name) name = "";
  // Without a machine there is no console to write through, so only the final message carries the
  // failure.
  if (m) {
    for (const char* s : {"\a\r\n", message, name, "\r\n"})
      for (; *s; ++s) scr_putc(*m, static_cast<uint8_t>(*s));
  }
  char text[600];
  std::snprintf(text, sizeof text, "%s%s\n", message, name);
  p.snapshot_screen();
  p.final_message(text);
  throw RunEnd{kExitStartup};
}

bool build_name(char* out, const char* prefix, const char* extension) {
  int n = std::snprintf(out, kProgramNameBuffer, "%s%s%s", prefix, kBaseName, extension);
  // snprintf returns the length it wanted, so a result equal to the buffer size already means a
  // cut name.
  return n > 0 && n < kProgramNameBuffer;
}

}  // namespace

void format_system_date(char out[9], DateParts d, int order) {
  int year = d.year % 100;
  if (year < 0) year = -year;
  // The remainders keep each part to two digits: 5 March 2024 gives 03/05/24 for order 0 and
  // 05/03/24 otherwise. The third separator is the terminator, which fills the ninth byte.
  const int parts[3] = {(order == 0 ? d.month : d.day) % 100, (order == 0 ? d.day : d.month) % 100, year};
  for (int i = 0; i < 3; ++i) {
    int v = parts[i] < 0 ? 0 : parts[i];
    *out++ = static_cast<char>('0' + v / 10);
    *out++ = static_cast<char>('0' + v % 10);
    *out++ = i < 2 ? '/' : '\0';
  }
}

bool open_program_files(Machine& m, const char* prefix) {
  Platform& p = m.platform;
  // Both handles start at -1 so that the caller can tell afterwards which file failed. When only
  // the literal file fails, the code file is still open on return.
  m.code.handle = m.literals.handle = -1;
  m.code.file_name[0] = m.literals.file_name[0] = 0;
  bool code_fits = build_name(m.code.file_name, prefix, ".OV1");
  bool literal_fits = build_name(m.literals.file_name, prefix, ".OV2");
  if (!code_fits) return false;
  m.code.handle = p.file_open(m.code.file_name, FileMode::Read);
  if (m.code.handle < 0) return false;
  if (!literal_fits) return false;
  m.literals.handle = p.file_open(m.literals.file_name, FileMode::Read);
  return m.literals.handle >= 0;
}

// A compiled source program leaves ZEV.MAP beside its program files: the
// failing instruction's statement is named as FILE:LINE: message.
static void report_source_line(Machine& m) {
  char map_name[kProgramNameBuffer];
  const size_t n = std::strlen(m.code.file_name);
  if (n < 4 || n >= sizeof map_name) return;
  std::memcpy(map_name, m.code.file_name, n - 4);
  // The map's extension is as long as the one it replaces, and the fifth byte copied is the
  // terminator.
  std::memcpy(map_name + n - 4, ".MAP", 5);
  char file[128];
  int line = 0;
  if (!map_lookup(m.platform, map_name, m.run.error_counter, file, sizeof file, &line)) return;
  const ErrorText t = error_text(m.run.error_number);
  std::fprintf(stderr, "%s:%d: %s%s%s\n", file, line, t.first, m.run.error_extra, t.second);
}

int zev_run(int argc, const char* const* argv, Platform& platform, unsigned long long step_limit) {
  Machine* m = new (std::nothrow) Machine(platform);
  int status = kExitStartup;
  // The failure is thrown as RunEnd even here, so it needs its own catch and terminal restore:
  // zev_run_machine is never entered.
  if (!m) {
    try {
      startup_failure(nullptr, platform, Failure::Memory, nullptr);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    platform.restore_terminal();
    return status;
  }
  m->run.step_limit = step_limit;
  status = zev_run_machine(*m, argc, argv);
  delete m;
  return status;
}

int zev_run_machine(Machine& machine, int argc, const char* const* argv) {
  Machine* m = &machine;
  Platform& platform = m->platform;
  int status = kExitQuit;
  try {

    // Screen mode: keep a text mode, else switch to colour text.
    int mode = platform.scr_get_mode() & 0x0F;
    m->run.start_mode = mode;
    m->console.video_mode = mode;
    if (mode != 3 && mode != 7) {
      platform.scr_set_mode(3);
      m->console.video_mode = 3;
    }

    // The program files: the first argument is the only attempt; without
    // one, the current directory, then the prefix in KRU.
    auto failing_name = [&]() -> const char* {
      return m->code.handle < 0 ? m->code.file_name : m->literals.file_name;
    };
    if (argc > 1) {
      if (!open_program_files(*m, argv[1])) startup_failure(m, platform, Failure::Open, failing_name());
    } else if (!open_program_files(*m, "")) {
      char first_failure[kProgramNameBuffer];
      // The name is copied because a second attempt overwrites both name buffers, while a missing
      // KRU must report the first failure.
      std::strcpy(first_failure, failing_name());
      // Closed before the retry, which resets the handle to -1 and would lose it.
      if (m->code.handle >= 0) platform.file_close(m->code.handle);
      const char* kru = platform.env_lookup("KRU");
      if (!kru) startup_failure(m, platform, Failure::Open, first_failure);
      if (!open_program_files(*m, kru)) startup_failure(m, platform, Failure::Open, failing_name());
    }

    pager_init_code(m->code);
    pager_init_literals(m->literals);
    // One read fills code slots 0 to 5 with pages 0 to 5; a short file is
    // not an error.
    if (pager_read(platform, m->code.handle, m->code.slots, sizeof m->code.slots) < 0)
      startup_failure(m, platform, Failure::Read, m->code.file_name);
    // Counter 0 and the start of slot 0 belong together, since that slot has just received page 0.
    m->regs.counter = 0;
    m->regs.code_ptr = m->code.slots[0];
    m->control.depth = 0;
    if (pager_read(platform, m->literals.handle, m->literals.slots[0], kLiteralWindowBytes) < 0)
      startup_failure(m, platform, Failure::Read, m->literals.file_name);

    vs_init(m->stack);
    m->report_heading[0] = 0;
    var_clear_all(m->vars);
    format_system_date(m->system_date, platform.get_date(), kDateOrder);
    m->default_drive = static_cast<char>('A' + (platform.get_current_drive() & 0x1F));
    // Read before break checking is turned off, because end_run puts this value back.
    m->run.saved_break = platform.get_break();
    platform.set_break(false);

    platform.scr_set_page(1);
    platform.scr_clear();
    platform.scr_set_page(0);
    platform.scr_clear();
    platform.scr_set_cursor(0, 0, 0);

    run(*m);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  // The terminal comes back before the source line goes to stderr. The machine must still exist
  // here, as the report reads its code file name and error fields; zev_run deletes it only after
  // this returns.
  platform.restore_terminal();
  if (status == kExitError && m->run.error_number) report_source_line(*m);
  return status;
}

int zev_main(int argc, const char* const* argv, Platform& platform) {
  return zev_run(argc, argv, platform, 0);
}

}  // namespace zev

// The machine context: every piece of run-time state, in plain structs that
// one Machine owns. Handlers take Machine&; tests can run machines side by
// side. The fixed sizes of the design are arrays inside it, allocated once.
#pragma once

#include <cstdint>

#include "console/console_state.h"
#include "console/forms/forms_state.h"
#include "console/report/report_state.h"
#include "database/bulk/bulk_state.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/call_area.h"
#include "machine/pager.h"
#include "machine/set_flags.h"
#include "platform/platform.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

// Settings built into the delivered run-time.
constexpr const char* kBaseName = "ZEV";
constexpr uint8_t kDateOrder = 0;       // 0: month first
constexpr uint8_t kDoubleByteMode = 0;  // non-zero: keys outside the printable range are data

enum class HandlerResult : uint8_t { Next = 0, RelativeJump = 1, CounterSet = 2 };

struct Registers {
  uint32_t counter = 0;               // index of the current instruction
  const uint8_t* code_ptr = nullptr;  // next instruction byte in a code slot
  uint8_t opcode = 0;
  uint16_t operand = 0;
  HandlerResult result = HandlerResult::Next;
  uint32_t format_address = 0;
};

// The end of JUMP_IF_FALSE once its condition is known, alone or paired
// with the comparison before it: a false condition leaves the jump to the
// dispatch loop, which looks at the keyboard first.
inline void jump_unless(Registers& r, bool condition) {
  if (!condition) r.result = HandlerResult::RelativeJump;
}

constexpr int kReturnStackDepth = 30;

struct ControlState {
  uint32_t return_stack[kReturnStackDepth] = {};
  int depth = 0;
  uint16_t scope_counter[2] = {0, 0};
  uint32_t exit_target[2] = {0, 0};
};

// The 16 ON/OFF settings of set_flags.def.
struct SetFlags {
  uint16_t word = kInitialFlagWord;
  bool test(int n) const { return (word >> n) & 1; }
};

constexpr uint8_t kNoPendingKey = 0xFF;
// Keys a poll read while the program was busy, for its next waits: as many
// as a PC keyboard holds.
constexpr int kTypeAheadMax = 16;

struct KeyState {
  uint8_t pending = kNoPendingKey;  // a key seen by a poll, kept for INKEY()
  // The keys other than the interruption keys that polls read since the
  // program last took a key, oldest at `ahead_first`, as the keyboard
  // reported them (character low, scan code high).
  BiosKey ahead[kTypeAheadMax] = {};
  uint8_t ahead_first = 0;
  uint8_t ahead_count = 0;
  // The pending key is the newest kept one: the wait that takes it takes
  // INKEY()'s key too, so that no key reaches the program twice.
  bool pending_kept = false;
};

constexpr int kReportHeadingMax = 60;

enum class HeldEnd : uint8_t { None, Quit, KeysRanOut };

struct RunState {
  bool in_reporter = false;
  uint64_t step_limit = 0;  // 0: unlimited (fuzzing sets a limit)
  uint64_t steps = 0;
  bool saved_break = false;
  int start_mode = 3;
  // The run-time error that ended the run, and the instruction it stopped
  // at, for the source line named after the terminal is restored.
  int error_number = 0;
  uint32_t error_counter = 0;
  char error_extra[64] = {};
  // A command that rewrites a file in place holds the ways a run can end
  // from the keyboard (a stop signal, a confirmed Esc, a key script that
  // ran out) until it has finished; `held_end` keeps the one that came.
  bool interrupts_held = false;
  HeldEnd held_end = HeldEnd::None;
};

struct Machine {
  explicit Machine(Platform& p) : platform(p) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform& platform;
  Registers regs;
  CodePager code;
  LiteralPager literals;
  ValueStack stack;
  VariableStore vars;
  ControlState control;
  SetFlags flags;
  ConsoleState console;
  FormsState forms;
  ReportState report;
  KeyState keys;
  RunState run;
  char system_date[9] = "00/00/00";
  char default_drive = 'C';
  int current_area = 0;  // 0 PRIMARY, 1 SECONDARY
  Database db;
  BulkState bulk;
  IndexEngine index;
  CallArea call;
  char report_heading[kReportHeadingMax + 1] = {};
};

}  // namespace zev

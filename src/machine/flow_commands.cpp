// Jumps, the truth test, procedure return, loop exits, scope steps and QUIT.
#include <cstring>

#include "console/output.h"
#include "database/work_area.h"
#include "machine/dispatch.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/pager.h"
#include "machine/run_end.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Marking the counter as set keeps run() from adding 1 to it, which would skip the instruction
// jumped to. The code page is brought in here because run() does not do so on that path.
void jump_to(Machine& m, uint32_t counter) {
  m.regs.counter = counter;
  page_in_code(m);
  m.regs.result = HandlerResult::CounterSet;
}

// True for a number that is not zero, a logical T or Y in either case, and
// any character value; U and X are error 10.
bool truth(Machine& m, const uint8_t* v) {
  switch (vs_type(v)) {
    case tag::kNumberText: {
      char scratch[kDecBufferSize];
      DecNumber n;
      if (dec_unpack(v, scratch, n) != DecStatus::Ok) report_error(m, err::kTooManyDigits);
      return !n.zero;
    }
    case tag::kLogical:
      return logical_true(v[0]);
    case tag::kChar:
      return true;
    default:
      report_error_10(m);
  }
}

constexpr const char* kCheckMarker = "%%%%%%%%.%%%";
constexpr int kCommandScan = 128;
constexpr int kMaxWords = 64;

void run_command(Machine& m, const uint8_t* text) {
  // Words are split at spaces within the first 128 characters.
  char line[kCommandScan + 1];
  int n = 0;
  while (n < kCommandScan && text[n]) {
    line[n] = static_cast<char>(text[n]);
    ++n;
  }
  line[n] = 0;
  const char* words[kMaxWords + 1];
  int count = 0;
  for (int i = 0; i < n && count < kMaxWords; ++i) {
    if (line[i] == ' ') {
      line[i] = 0;
      continue;
    }
    // A word starts where the byte before is already 0, since the space there was overwritten one
    // step earlier. "DIR  A:" zeroes bytes 3 and 4 and gives the words "DIR" and "A:".
    if (i == 0 || line[i - 1] == 0) words[count++] = line + i;
  }
  // The null ends the argument list handed to run_program; the array's extra slot holds it even
  // after 64 words.
  words[count] = nullptr;
  const char* program = count > 0 ? words[0] : "";

  char upper[kCommandScan + 1];
  int k = 0;
  for (; program[k]; ++k) upper[k] = ascii_upper(program[k]);
  upper[k] = 0;
  Platform& p = m.platform;
  bool marker = false;
  if (std::strcmp(upper, "CHECK") == 0) {
    // A marker that cannot be created is no error: the command still runs, and nothing is deleted
    // afterwards.
    int h = p.file_create(kCheckMarker);
    if (h >= 0) {
      p.file_close(h);
      marker = true;
    }
  }
  p.scr_clear();
  p.scr_set_page(0);
  m.console.working_page = 0;
  p.scr_clear();
  p.scr_set_cursor(0, 0, 0);
  out_string(m, program);
  out_newline(m);
  // An empty or all-space text has no words, so nothing is run and it is reported as not found.
  const bool ran = count != 0 && p.run_program(program, words + 1) == 0;
  db_forget_kept_sectors(m);
  if (!ran) {
    out_string(m, "Command not found");
    out_newline(m);
  }
  if (marker) p.file_delete(kCheckMarker);
}

}  // namespace

void op_jump(Machine& m) { m.regs.result = HandlerResult::RelativeJump; }

// The popped value can still be read because nothing is pushed before the test.
void op_jump_if_false(Machine& m) {
  uint8_t* v = vs_pop(m);
  jump_unless(m.regs, truth(m, v));
}

void op_return(Machine& m) {
  ControlState& c = m.control;
  if (c.depth == 0) end_run_quit(m);
  jump_to(m, c.return_stack[--c.depth]);
}

// The counter still stands at this instruction, as run() advances it only after the handler. At
// 100, operand 0xFFF6 (-10) stores 90, an absolute target.
void op_mark_exit(Machine& m) {
  int slot = m.regs.opcode == OP_MARK_EXIT_0 ? 0 : 1;
  m.control.exit_target[slot] =
      m.regs.counter + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(m.regs.operand)));
}

// A target of 0 means no exit: the run goes on with the next instruction.
void op_jump_to_exit(Machine& m) {
  uint32_t target = m.control.exit_target[m.regs.operand & 1];
  if (target != 0) jump_to(m, target);
}

// A counter of 3 lets three steps through, and the fourth takes the relative jump.
void op_scope_step(Machine& m) {
  uint16_t& counter = m.control.scope_counter[0];
  if (counter == 0) {
    m.regs.result = HandlerResult::RelativeJump;
  } else {
    --counter;
  }
}

// At 0 this leaves through a marked exit, whose slot is the low bit of this instruction's own
// operand.
void op_scope_step_2(Machine& m) {
  uint16_t& counter = m.control.scope_counter[1];
  if (counter != 0) {
    --counter;
  } else {
    op_jump_to_exit(m);
  }
}

void op_quit(Machine& m) {
  db_close_all(m);
  int n = m.regs.operand;
  if (n == 0) end_run_quit(m);
  // The texts run in the order they were pushed: pop them all first.
  const uint8_t* texts[256];
  // The 16-bit operand can exceed the array, so it is checked before anything is popped.
  if (n > 256) report_error(m, err::kUnrecognizedDcode);
  for (int i = n - 1; i >= 0; --i) {
    uint8_t* v = vs_pop(m);
    if (vs_type(v) != tag::kChar) report_error(m, err::kCharacterExpected);
    texts[i] = v;
  }
  // The popped texts stay intact: nothing is pushed while they run.
  for (int i = 0; i < n; ++i) run_command(m, texts[i]);
  out_newline(m);
  out_newline(m);
}

}  // namespace zev

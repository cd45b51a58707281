// The loop steps that the compiled record loops of the bulk commands share:
// the jump at the scratch file's end, the next-record steps, and closing
// the scratch slot.
#include "database/bulk/bulk_state.h"
#include "database/bulk/bulk_steps.h"
#include "database/bulk/scratch_area.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"

namespace zev {

namespace {

// SKIP 1 forward in the current work area; at its end the instruction
// after this one is passed over (a jump of 2).
void skip_passing_at_end(Machine& m) {
  db_require_in_use(m);
  db_skip(m, 1);
  if (db_current(m).end_flag) {
    m.regs.operand = 2;
    m.regs.result = HandlerResult::RelativeJump;
  }
}

}  // namespace

void op_jump_if_scratch_end(Machine& m) {
  if (m.db.slot[kScratchSlot].end_flag) m.regs.result = HandlerResult::RelativeJump;
}

// Operand 0: the next source record of APPEND FROM; 1: SKIP in the current
// work area; 2: the same in the other one.
void op_scratch_step(Machine& m) {
  switch (m.regs.operand) {
    case 0:
      append_next_source_record(m);
      return;
    case 1:
      skip_passing_at_end(m);
      return;
    case 2: {
      const int area = m.current_area;
      m.current_area = 1 - area;
      skip_passing_at_end(m);
      m.current_area = area;
      return;
    }
    default:
      report_error(m, err::kUnrecognizedDcode);
  }
}

// Operand 0: finish COPY; 1: GO TOP in the current work area, then close
// the scratch slot; 2: close it.
void op_scratch_close(Machine& m) {
  switch (m.regs.operand) {
    case 0:
      copy_finish(m);
      return;
    case 1:
      db_go_top(m);
      scratch_close(m);
      return;
    case 2:
      scratch_close(m);
      return;
    default:
      report_error(m, err::kUnrecognizedDcode);
  }
}

}  // namespace zev

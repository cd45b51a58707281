// The error reporter's closing step, which the CLEAR instruction owns.
#include "machine/status_report.h"

#include "machine/handlers.h"
#include "machine/machine.h"

namespace zev {

void clear_for_reporter(Machine& m) {
  m.regs.operand = 0;
  op_clear(m);
}

}  // namespace zev

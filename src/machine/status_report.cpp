// The work-area part of the status report and the reporter's closing step,
// until the database engine supplies its own.
#include "machine/status_report.h"

#include "console/output.h"
#include "database/work_area.h"
#include "machine/handlers.h"
#include "machine/machine.h"

namespace zev {

void status_report_databases(Machine& m) { db_status_report(m); }

void clear_for_reporter(Machine& m) {
  m.regs.operand = 0;
  op_clear(m);
}

}  // namespace zev

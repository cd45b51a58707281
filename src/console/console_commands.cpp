// Placeholder handlers of the console commands, replaced by the output
// channels' own implementation.
#include "machine/errors.h"
#include "machine/handlers.h"

namespace zev {

void op_set_color(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_fill_byte(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_eject(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_erase(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_close_alternate(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_set_margin(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

}  // namespace zev

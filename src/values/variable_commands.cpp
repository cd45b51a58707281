// Placeholder handlers of the variable commands, replaced by the variable
// store's own implementation.
#include "machine/errors.h"
#include "machine/handlers.h"

namespace zev {

void op_push_name(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_store(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_clear(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_release_all(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_release(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

}  // namespace zev

// Placeholder handlers of the index commands, replaced by the index
// engine's own implementation.
#include "machine/errors.h"
#include "machine/handlers.h"

namespace zev {

void op_find(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_set_index_to(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_index_on(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_reindex(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
void op_update_indexes(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

}  // namespace zev

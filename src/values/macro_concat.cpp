// Macro expansion of a concatenated text.
#include "values/macro_concat.h"

#include "machine/errors.h"

namespace zev {

void macro_expand_top(Machine& m) { report_error(m, err::kUnrecognizedDcode); }

}  // namespace zev

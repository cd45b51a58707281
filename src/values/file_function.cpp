// FILE() through the file-name builder and a directory search.
#include "values/file_function.h"

#include "machine/errors.h"

namespace zev {

bool file_exists_function(Machine& m, uint8_t*) { report_error(m, err::kUnrecognizedDcode); }

}  // namespace zev

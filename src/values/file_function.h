// FILE(): whether a file of the given name exists.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// The name (content of the popped argument) completed with the default
// drive and .DBF; a name with '*' is never found. A non-character argument
// is error 23.
bool file_exists_function(Machine& m, uint8_t* name);

}  // namespace zev

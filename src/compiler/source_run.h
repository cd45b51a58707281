// Running an application by its source: `zev MAIN.PRG` compiles it into a
// cache directory, reused while every source it read keeps its name, size
// and time, and runs the result from the source's directory.
#pragma once

#include <string>

namespace zev::compiler {

// True for a name ending in .PRG or .CMD (any case).
bool source_has_program_name(const char* arg);
// True for an existing file whose name ends in .PRG or .CMD (any case).
bool source_is_program(const char* arg);

// Compiles when the cache is stale and makes the source's directory the
// current one. On success sets *prefix to the cache directory (ending in
// '/') and returns 0; on a compile error prints the messages and returns 2.
int source_prepare(const char* path, std::string* prefix);

}  // namespace zev::compiler

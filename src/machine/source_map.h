// ZEV.MAP beside the program files, as the compiler writes it
// (tools/MAP.md): one statement line is "ADDRESS FILE:LINE". The run-time
// reads it only after a run-time error, to name the failing source line.
#pragma once

#include <cstdint>
#include <string_view>

namespace zev {

class Platform;

struct MapStatement {
  uint32_t address;      // first instruction of the statement
  std::string_view file;
  int line;
};

// Parses one line of the map; false for headings, comments and damage.
bool map_parse_line(std::string_view text, MapStatement* out);

// The statement holding the instruction at address, read from the map file
// in pieces through a fixed buffer: its file (cut to cap - 1) and line.
// False when there is no map or no statement at or before the address.
bool map_lookup(Platform& platform, const char* map_name, uint32_t address, char* file, int cap, int* line);

}  // namespace zev

// ZEV.MAP, the text that ties instructions to source lines (tools/MAP.md):
// written by the compiler, read by the disassembler and the run-time's
// error path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zev::compiler {

struct Program;
std::string map_write(const Program& prog);

struct MapLine {
  uint32_t address;
  std::string file;
  int line;
};
// The statements of a map in address order; lines that do not parse are passed over.
std::vector<MapLine> map_read(std::string_view text);
// The statement holding the instruction at address, or nullptr.
const MapLine* map_find(const std::vector<MapLine>& map, uint32_t address);

}  // namespace zev::compiler

// Writing and reading ZEV.MAP.
#include "compiler/map_writer.h"

#include <algorithm>
#include <cstdio>

#include "compiler/program_state.h"
#include "machine/source_map.h"

namespace zev::compiler {

// Turns placed procedures into address lines, and such lines back into a table searched by
// address. Writing needs each procedure's address set beforehand, since a statement's address is
// that plus its index in the procedure. Reading sorts the entries, which the binary search in
// map_find relies on.
std::string map_write(const Program& prog) {
  std::string out = "; ZEV.MAP: procedures and statements by instruction address\n";
  char buf[32];
  for (const Procedure& p : prog.procs) {
    if (p.code.empty()) continue;
    std::snprintf(buf, sizeof buf, "procedure %06u ", p.address);
    out += buf + (p.stub ? std::string("(CONTINUE)") : p.name) + "\n";
    for (const MapEntry& e : p.map) {
      std::snprintf(buf, sizeof buf, "%06u ", static_cast<unsigned>(p.address + e.index));
      out += buf + p.name + ":" + std::to_string(e.line) + "\n";
    }
  }
  return out;
}

std::vector<MapLine> map_read(std::string_view text) {
  std::vector<MapLine> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    MapStatement s;
    if (map_parse_line(text.substr(0, nl), &s)) out.push_back({s.address, std::string(s.file), s.line});
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  std::stable_sort(out.begin(), out.end(), [](const MapLine& a, const MapLine& b) { return a.address < b.address; });
  return out;
}

const MapLine* map_find(const std::vector<MapLine>& map, uint32_t address) {
  // This finds the first entry past the address, so the one before it holds it: with entries at 0,
  // 5 and 9, address 7 gives 5.
  auto it = std::upper_bound(map.begin(), map.end(), address,
                             [](uint32_t a, const MapLine& m) { return a < m.address; });
  if (it == map.begin()) return nullptr;
  return &*(it - 1);
}

}  // namespace zev::compiler

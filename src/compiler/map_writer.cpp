// Writing and reading ZEV.MAP.
#include "compiler/map_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compiler/program_state.h"

namespace zev::compiler {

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
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    const size_t space = line.find(' ');
    const size_t colon = line.rfind(':');
    if (space == std::string_view::npos || colon == std::string_view::npos || colon < space) continue;
    const std::string addr(line.substr(0, space)), num(line.substr(colon + 1));
    char* end = nullptr;
    const unsigned long a = std::strtoul(addr.c_str(), &end, 10);
    if (*end) continue;
    const long n = std::strtol(num.c_str(), &end, 10);
    if (*end || n <= 0 || num.empty()) continue;
    out.push_back({static_cast<uint32_t>(a), std::string(line.substr(space + 1, colon - space - 1)), static_cast<int>(n)});
  }
  std::stable_sort(out.begin(), out.end(), [](const MapLine& a, const MapLine& b) { return a.address < b.address; });
  return out;
}

const MapLine* map_find(const std::vector<MapLine>& map, uint32_t address) {
  auto it = std::upper_bound(map.begin(), map.end(), address,
                             [](uint32_t a, const MapLine& m) { return a < m.address; });
  if (it == map.begin()) return nullptr;
  return &*(it - 1);
}

}  // namespace zev::compiler

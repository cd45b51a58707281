// Reading ZEV.MAP lines, and finding the statement of a failing instruction.
#include "machine/source_map.h"

#include <cstring>

#include "platform/platform.h"

namespace zev {

// Finds the source statement behind an instruction address by one pass over a text map. map_lookup
// cuts the file into lines and gives each to map_parse_line, and a line that does not parse is
// simply ignored. The parsed file name is a view into the read buffer, so it is copied out before
// the buffer is shifted and refilled.
bool map_parse_line(std::string_view text, MapStatement* out) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const size_t space = text.find(' ');
  const size_t colon = text.rfind(':');
  if (space == 0 || space == std::string_view::npos || colon == std::string_view::npos || colon <= space + 1 ||
      colon + 1 >= text.size() || space > 7)
    return false;
  uint64_t address = 0;
  for (size_t i = 0; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    address = address * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  long line = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || line > 100000000) return false;
    line = line * 10 + (text[i] - '0');
  }
  if (line <= 0 || address >= (1u << 20)) return false;
  *out = {static_cast<uint32_t>(address), text.substr(space + 1, colon - space - 1), static_cast<int>(line)};
  return true;
}

bool map_lookup(Platform& platform, const char* map_name, uint32_t address, char* file, int cap, int* line) {
  const int handle = platform.file_open(map_name, FileMode::Read);
  if (handle < 0) return false;
  // Lines longer than the buffer are passed over.
  char buffer[1024];
  size_t held = 0;
  bool found = false, skipping = false;
  uint32_t best = 0;
  auto consider = [&](std::string_view text) {
    MapStatement s;
    // The map need not be sorted: for address 50, statements at 10, 40 and 60 leave 40. On equal
    // addresses the later line wins.
    if (!map_parse_line(text, &s) || s.address > address || (found && s.address < best)) return;
    found = true;
    best = s.address;
    const size_t n = s.file.size() < static_cast<size_t>(cap - 1) ? s.file.size() : static_cast<size_t>(cap - 1);
    std::memcpy(file, s.file.data(), n);
    file[n] = 0;
    *line = s.line;
  };
  for (;;) {
    const int32_t got = platform.file_read(handle, buffer + held, static_cast<uint32_t>(sizeof buffer - held));
    if (got <= 0) {
      // A last line without a newline still counts.
      if (held && !skipping) consider(std::string_view(buffer, held));
      break;
    }
    held += static_cast<size_t>(got);
    size_t start = 0;
    for (size_t i = 0; i < held; ++i) {
      if (buffer[i] != '\n') continue;
      if (!skipping) consider(std::string_view(buffer + start, i - start));
      skipping = false;
      start = i + 1;
    }
    std::memmove(buffer, buffer + start, held - start);
    held -= start;
    // A full buffer without a newline is dropped up to the next one, which also keeps the next
    // read's size above zero.
    if (held == sizeof buffer) {
      held = 0;
      skipping = true;
    }
  }
  platform.file_close(handle);
  return found;
}

}  // namespace zev

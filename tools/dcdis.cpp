// dcdis: lists a compiled program as dCode source. Usage: dcdis PREFIX,
// which reads PREFIX + ZEV.OV1 and PREFIX + ZEV.OV2 ("dir/" reads
// dir/ZEV.OV1). The listing goes to standard output; damage found in the
// files is listed there as comments and reported on standard error. When a
// ZEV.MAP lies beside them, each statement's code follows "; FILE:LINE".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "dcode/dcode_text.h"
#include "machine/source_map.h"

namespace {

std::optional<zev::dcode::Bytes> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot read: " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  zev::dcode::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << path << ": cannot read: " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dcdis PREFIX   (reads PREFIX + ZEV.OV1 and PREFIX + ZEV.OV2)\n";
    return 2;
  }
  const std::string prefix = argv[1];
  const std::string code_path = prefix + "ZEV.OV1";
  const auto code = read_file(code_path);
  const auto literals = read_file(prefix + "ZEV.OV2");
  if (!code || !literals) return 1;

  const zev::dcode::Listing listing = zev::dcode::dis_listing(*code, *literals);
  std::map<uint32_t, std::string> statements;
  if (std::ifstream map_file(prefix + "ZEV.MAP", std::ios::binary); map_file) {
    std::string line;
    zev::MapStatement s;
    while (std::getline(map_file, line))
      if (zev::map_parse_line(line, &s)) statements[s.address] = std::string(s.file) + ":" + std::to_string(s.line);
  }
  if (statements.empty()) {
    std::cout << listing.text;
  } else {
    // An instruction line starts with its six-digit address.
    size_t start = 0;
    const std::string& text = listing.text;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string_view line(text.data() + start, end - start);
      if (line.size() > 6 && line.find_first_not_of("0123456789") == 6) {
        const auto it = statements.find(static_cast<uint32_t>(std::stoul(std::string(line.substr(0, 6)))));
        if (it != statements.end()) std::cout << "; " << it->second << "\n";
      }
      std::cout << line;
      start = end;
    }
  }
  std::cout.flush();
  for (const auto& note : listing.notes) {
    char address[16];
    std::snprintf(address, sizeof address, "%06u", note.instruction);
    std::cerr << code_path << ":" << address << ": " << note.message << "\n";
  }
  if (!std::cout) {
    std::cerr << "dcdis: cannot write the listing\n";
    return 1;
  }
  return 0;
}

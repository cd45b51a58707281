// dcasm: assembles a dCode source file into the code file ZEV.OV1 and the
// literal file ZEV.OV2. Usage: dcasm SOURCE.dcs -o PREFIX, where PREFIX is
// put verbatim before the file names ("out/" writes out/ZEV.OV1).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "dcode/dcode_text.h"

namespace {

// Exit status 2 marks a bad command line; failures in reading, assembling or writing return 1.
int usage() {
  std::cerr << "usage: dcasm SOURCE.dcs -o PREFIX   (writes PREFIX + ZEV.OV1 and PREFIX + ZEV.OV2)\n";
  return 2;
}

bool write_file(const std::string& path, const zev::dcode::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test below also catches a write that fails only at
  // that point, such as on a full disk. A failed open shows up there too.
  out.close();
  if (out) return true;
  std::cerr << "dcasm: cannot write " << path << ": " << std::strerror(errno) << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source_path, prefix;
  // Tells a missing -o from an empty prefix: -o "" is accepted and writes into the current
  // directory.
  bool have_prefix = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o") {
      if (++i >= argc) return usage();
      prefix = argv[i];
      have_prefix = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "-o") == 0) {
      // The joined form: "-oout/" gives the prefix "out/". When -o is repeated, the last one wins.
      prefix = arg.substr(2);
      have_prefix = true;
    } else if (source_path.empty() && (arg.empty() || arg[0] != '-')) {
      source_path = arg;
    } else {
      return usage();
    }
  }
  if (source_path.empty() || !have_prefix) return usage();

  std::ifstream in(source_path, std::ios::binary);
  if (!in) {
    std::cerr << source_path << ": cannot read: " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << source_path << ": cannot read: " << std::strerror(errno) << "\n";
    return 1;
  }

  const zev::dcode::Assembly assembly = zev::dcode::asm_assemble(source);
  // Errors end the run before any output is opened, so files from an earlier run keep their
  // contents.
  if (!assembly.errors.empty()) {
    for (const auto& e : assembly.errors) std::cerr << source_path << ":" << e.line << ": " << e.message << "\n";
    return 1;
  }

  // Only a prefix ending in '/' names a directory as a whole. With "out/a" the files are
  // out/aZEV.OV1 and out/aZEV.OV2, and out has to exist already.
  if (!prefix.empty() && prefix.back() == '/') {
    std::error_code ec;
    std::filesystem::create_directories(prefix, ec);
    if (ec) {
      std::cerr << "dcasm: cannot create directory " << prefix << ": " << ec.message() << "\n";
      return 1;
    }
  }
  if (!write_file(prefix + "ZEV.OV1", assembly.code)) return 1;
  if (!write_file(prefix + "ZEV.OV2", assembly.literals)) return 1;
  return 0;
}

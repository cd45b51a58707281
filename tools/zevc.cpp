// zevc: compiles a command file and every file it reaches into PREFIX +
// ZEV.OV1, ZEV.OV2 and ZEV.MAP. Usage: zevc MAIN.PRG -o PREFIX [-I DIR]...
// [--hints FILE] [--raw] [-Werror] [--map-slash] [--stub-unsupported]
// [--stub-missing] [--lenient]; --help lists them. Nothing is written when
// there is an error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compiler/compiler.h"

namespace {

// Printed to standard output for --help, and to standard error with exit
// status 2 for a command line it cannot read (1 stays a failed compile).
void print_usage(std::ostream& out) {
  out << "usage: zevc MAIN.PRG -o PREFIX [-I DIR]... [--hints FILE] [--raw] [-Werror] [--map-slash]\n"
         "            [--stub-unsupported] [--stub-missing] [--lenient]\n"
         "Compiles MAIN.PRG and every file it reaches into PREFIX + ZEV.OV1, ZEV.OV2 and ZEV.MAP;\n"
         "nothing is written when there is an error.\n"
         "  -o PREFIX           where the files go: PREFIX ZEV.OV1 ..., a directory when it ends in /\n"
         "  -I DIR              a directory to look in for DO, SET FORMAT TO and REPORT FORM files\n"
         "                      after the main file's own (may be given more than once)\n"
         "  --hints FILE        the texts command and clause macros (&cmd, LOCATE &cond) may hold,\n"
         "                      by FILE:LINE or by &name (tools/HINTS.md)\n"
         "  --raw               takes source bytes as they are, with no conversion from UTF-8\n"
         "  -Werror             makes warnings errors\n"
         "  --map-slash         reads / in a DO file name as _\n"
         "  --stub-unsupported  compiles a command that needs the interactive system (APPEND, EDIT,\n"
         "                      BROWSE ...) as a message line, with a warning\n"
         "  --stub-missing      compiles a DO or REPORT FORM of a missing file as \"File does not\n"
         "                      exist\", with a warning\n"
         "  --lenient           compiles a line that is no command, and RESTORE without FROM, as\n"
         "                      WAIT, and ignores text after a complete statement, with a warning\n"
         "  -h, --help          prints this text\n";
}

// Returns the status so that main can leave with "return usage()" from wherever the command line
// stops making sense.
int usage() {
  print_usage(std::cerr);
  return 2;
}

bool write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing comes before the test because the last buffered bytes go out only here; a full disk
  // may show up no earlier. A failed open or write also leaves the stream in a failed state, so
  // the one test below covers all three steps.
  out.close();
  if (out) return true;
  std::cerr << "zevc: cannot write " << path << ": " << std::strerror(errno) << "\n";
  return false;
}

// Appends to bytes without clearing it, so the caller passes an empty string; after a false return
// it may hold part of the file. Only a regular file is accepted, since on some systems fopen
// succeeds on a directory. The error_code overload keeps a bad path from throwing.
bool read_file(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart,
  // and it must be asked before fclose ends the stream's life.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string main_path, prefix;
  // Kept apart from the prefix because an empty one is valid: -o "" puts ZEV.OV1 and the others in
  // the current directory, while leaving out -o is a usage error.
  bool have_prefix = false;
  std::vector<std::string> includes;
  zev::compiler::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      print_usage(std::cout);
      return 0;
    }
    if (arg == "-o" || arg == "-I" || arg == "--hints") {
      // Steps onto the option's value, so the loop does not look at it again. The value is taken
      // as it stands, even when it begins with "-".
      if (++i >= argc) return usage();
      if (arg == "-o") {
        prefix = argv[i];
        have_prefix = true;
      } else if (arg == "--hints") {
        std::string bytes;
        if (!read_file(argv[i], bytes)) {
          std::cerr << "zevc: cannot read the hints file " << argv[i] << "\n";
          return 1;
        }
        // The hints keep the path as typed beside their text. Repeating --hints replaces the
        // earlier file, unlike -I, which adds to a list.
        options.hints = zev::compiler::SourceFile{argv[i], std::move(bytes)};
      } else {
        includes.push_back(argv[i]);
      }
    } else if (arg == "--raw") {
      options.raw = true;
    } else if (arg == "-Werror") {
      options.werror = true;
    } else if (arg == "--map-slash") {
      options.map_slash = true;
    } else if (arg == "--stub-unsupported") {
      options.stub_unsupported = true;
    } else if (arg == "--stub-missing") {
      options.stub_missing = true;
    } else if (arg == "--lenient") {
      options.lenient = true;
    } else if (main_path.empty() && !arg.empty() && arg[0] != '-') {
      // Only the first plain argument lands here; a second one, an empty one or an unknown option
      // ends in usage.
      main_path = arg;
    } else {
      return usage();
    }
  }
  if (main_path.empty() || !have_prefix) return usage();
  namespace fs = std::filesystem;
  const fs::path main(main_path);
  // The main file's directory goes first, ahead of the -I ones in the order given. For
  // src/MAIN.PRG the list starts with "src" and the compiler is handed just MAIN.PRG; for a bare
  // MAIN.PRG the first entry is an empty string.
  std::vector<std::string> dirs{main.parent_path().string()};
  dirs.insert(dirs.end(), includes.begin(), includes.end());
  options.source_files = zev::compiler::disk_source_files(dirs);
  const auto out = zev::compiler::compile_program(main.filename().string(), zev::compiler::disk_finder(dirs), options);
  // Printed before the result is tested, so that warnings from a successful compile are shown too.
  std::cerr << out.diags.format();
  if (!out.ok) return 1;

  // Only a prefix ending in / has its directory made: "out/" gives out/ZEV.OV1, while "out/A"
  // gives out/AZEV.OV1 and needs out to exist already. A directory that is already there is no
  // error.
  if (!prefix.empty() && prefix.back() == '/') {
    std::error_code ec;
    fs::create_directories(prefix, ec);
    if (ec) {
      std::cerr << "zevc: cannot create directory " << prefix << ": " << ec.message() << "\n";
      return 1;
    }
  }
  // Written under temporary names and renamed into place, so that a failed
  // write leaves the earlier files whole.
  const char* const names[] = {"ZEV.OV1", "ZEV.OV2", "ZEV.MAP"};
  // In the same order as names, since the loop below pairs them by index. The pointers refer to
  // buffers owned by out, which must outlive the writes.
  const std::pair<const void*, size_t> data[] = {
      {out.code.data(), out.code.size()}, {out.literals.data(), out.literals.size()}, {out.map.data(), out.map.size()}};
  for (int k = 0; k < 3; ++k) {
    if (!write_file(prefix + names[k] + ".tmp", data[k].first, data[k].second)) {
      // Counts up to and including k, because the write that failed may have left a partial file
      // of its own.
      for (int j = 0; j <= k; ++j) std::remove((prefix + names[j] + ".tmp").c_str());
      return 1;
    }
  }
  // Starts only once all three temporary files are complete, so a write error can never reach this
  // point with the earlier output already replaced.
  for (const char* n : names) {
    if (std::rename((prefix + n + ".tmp").c_str(), (prefix + n).c_str()) != 0) {
      std::cerr << "zevc: cannot rename " << prefix << n << ".tmp: " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  return 0;
}

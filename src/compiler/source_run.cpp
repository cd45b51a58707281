// The compile cache of run-by-source: $XDG_CACHE_HOME/zev (else
// ~/.cache/zev), one directory per main file, holding the program files,
// the map and SOURCES: the names of the source files beside the main one
// and of its hints file, then a line per file read: size, time, path.
#include "compiler/source_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "compiler/compiler.h"
#include "compiler/cursor.h"

namespace zev::compiler {

namespace fs = std::filesystem;

namespace {

std::string stamp(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return "";
  const auto time = fs::last_write_time(path, ec);
  if (ec) return "";
  return std::to_string(size) + " " + std::to_string(time.time_since_epoch().count()) + " " + path.string();
}

// The hints file of a main file run by its source: the main file's name
// with the extension .HNT, whatever its case, beside it in the current
// directory; empty when there is none.
std::string hints_name(const fs::path& main) {
  const std::string wanted = upper(main.stem().string()) + ".HNT";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (upper(name) == wanted && entry.is_regular_file(ec)) return name;
  }
  return "";
}

// The names of the command, format and form files beside the main one (a
// DO, SET FORMAT TO or REPORT FORM of a macro name may reach any of them)
// and of the hints file: one added or removed makes the cache stale too.
std::string source_names(const std::string& hints) {
  std::string names = "#";
  for (const std::string& n : disk_source_files({""})()) names += " " + n;
  if (!hints.empty()) names += " hints " + hints;
  return names;
}

bool cache_fresh(const fs::path& dir, const std::string& hints) {
  std::ifstream in(dir / "SOURCES");
  if (!in) return false;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) {
      if (line != source_names(hints)) return false;
      continue;
    }
    const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || stamp(line.substr(b + 1)) != line) return false;
    ++n;
  }
  std::error_code ec;
  return n > 0 && fs::exists(dir / "ZEV.OV1", ec) && fs::exists(dir / "ZEV.OV2", ec);
}

bool write_all(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool source_has_program_name(const char* arg) {
  const std::string name = upper(arg);
  if (name.size() < 5) return false;
  const std::string ext = name.substr(name.size() - 4);
  return ext == ".PRG" || ext == ".CMD";
}

bool source_is_program(const char* arg) {
  std::error_code ec;
  return source_has_program_name(arg) && fs::is_regular_file(arg, ec);
}

int source_prepare(const char* path, std::string* prefix) {
  std::error_code ec;
  const fs::path main = fs::absolute(path, ec).lexically_normal();
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".cache";
  else base = fs::temp_directory_path(ec);
  // One directory per main file: FNV-1a of its path.
  uint64_t h = 1469598103934665603ull;
  for (char c : main.string()) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
  const fs::path dir = base / "zev" / key;

  // The program runs from the source's directory; messages name files from there.
  if (chdir(main.parent_path().c_str()) != 0) {
    std::fprintf(stderr, "zev: cannot change to %s\n", main.parent_path().c_str());
    return 2;
  }
  const std::string hints = hints_name(main);
  if (!cache_fresh(dir, hints)) {
    Options options;
    options.source_files = disk_source_files({""});
    options.hints_where = "a hints file " + main.stem().string() + ".HNT beside " + main.filename().string();
    if (!hints.empty()) {
      std::ifstream in(hints, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in && !in.eof()) {
        std::fprintf(stderr, "zev: cannot read the hints file %s\n", hints.c_str());
        return 2;
      }
      options.hints = SourceFile{hints, std::move(bytes)};
    }
    const auto out = compile_program(main.filename().string(), disk_finder({""}), options);
    std::fputs(out.diags.format().c_str(), stderr);
    if (!out.ok) return 2;
    fs::create_directories(dir, ec);
    std::string sources = source_names(hints) + "\n";
    for (const std::string& f : out.files) sources += stamp(fs::absolute(f, ec).lexically_normal()) + "\n";
    if (!hints.empty()) sources += stamp(fs::absolute(hints, ec).lexically_normal()) + "\n";
    if (ec || !write_all(dir / "ZEV.OV1", out.code.data(), out.code.size()) ||
        !write_all(dir / "ZEV.OV2", out.literals.data(), out.literals.size()) ||
        !write_all(dir / "ZEV.MAP", out.map.data(), out.map.size()) ||
        !write_all(dir / "SOURCES", sources.data(), sources.size())) {
      std::fprintf(stderr, "zev: cannot write the compiled program into %s\n", dir.string().c_str());
      return 2;
    }
  }
  *prefix = dir.string() + "/";
  return 0;
}

}  // namespace zev::compiler

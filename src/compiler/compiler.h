// The compiler's entry point: a main command file and every file it
// reaches (DO, SET FORMAT TO, REPORT FORM) to the code file, the literal
// file and the map, or to the diagnostics that stopped it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "dcode/dcode_text.h"

namespace zev::compiler {

struct Procedure;

// A source file: its path as messages show it and its bytes.
struct SourceFile {
  std::string path;
  std::string bytes;
};

struct Options {
  bool raw = false;        // source bytes as they are, never converted from UTF-8
  bool werror = false;     // warnings count as errors
  bool map_slash = false;  // '/' in a DO file name stands for '_'
  bool stub_unsupported = false;  // interactive commands print a message at run time (warning)
  bool stub_missing = false;      // DO of a missing file prints "File does not exist" at run time (warning)
  // A line that is no command and RESTORE without FROM pause like WAIT, and
  // text after a complete statement is ignored; each with a warning.
  bool lenient = false;
  // The names of every command, format and form file (.PRG, .CMD, .FMT,
  // .FRM) of the application: what DO, SET FORMAT TO or REPORT FORM of a
  // macro name may reach.
  // Unset: only those named elsewhere.
  std::function<std::vector<std::string>()> source_files;
  // For the tests of the compiler's own checks: changes each procedure's
  // code just before it is checked and placed, to break what they catch.
  std::function<void(Procedure&)> tamper;
  // The hints file: the texts command and clause macros may hold beyond those stored
  // to their variables where the compiler can follow them.
  std::optional<SourceFile> hints;
  // Where a hints file would be given, for the message of a macro with no
  // texts when there is none.
  std::string hints_where = "a hints file (--hints)";
};

// Finds a source file by the name a program wrote (any case); gives its
// path and bytes, or nullopt when there is none.
using SourceFinder = std::function<std::optional<SourceFile>(const std::string& name)>;

struct Output {
  dcode::Bytes code;      // ZEV.OV1
  dcode::Bytes literals;  // ZEV.OV2
  std::string map;        // ZEV.MAP
  Diagnostics diags;
  bool ok = false;        // no errors (with -Werror: no warnings either)
  std::vector<std::string> files;  // every source read, main first
};

Output compile_program(const std::string& main_name, const SourceFinder& find, const Options& options);

// The finder over the host's directories: the name as written, then each
// directory (the main file's first, then the -I ones), any case.
SourceFinder disk_finder(std::vector<std::string> dirs);
// The .PRG, .CMD, .FMT and .FRM files of those directories.
std::function<std::vector<std::string>()> disk_source_files(std::vector<std::string> dirs);

}  // namespace zev::compiler

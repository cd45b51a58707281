// The hints file: for a command macro at FILE:LINE, or for every command
// macro of a variable, the texts it may hold beyond those the compiler
// finds stored to it. The format is in tools/HINTS.md.
#pragma once

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/diagnostics.h"

namespace zev::compiler {

struct MacroHint {
  int line = 0;             // in the hints file
  int column = 0;           // of the hint's target, for messages
  std::string physical;     // the hints file's line, for messages
  std::string target;       // &name or FILE:LINE as written
  std::string file;         // FILE:LINE: the file's name without directories, upper case; empty for &name
  int source_line = 0;      // FILE:LINE: the line
  std::string variable;     // &name: the name, upper case
  std::vector<std::string> texts;
  bool used = false;
};

struct MacroHints {
  std::string name;  // the hints file as messages show it; empty when there is none
  std::vector<MacroHint> list;
};

// Reads the hints file; each malformed line is an error at its own line and column.
MacroHints hints_read(const SourceFile& file, bool raw, Diagnostics& diags);
// The texts the hints give the macro of `variable` at file:line, marking
// the hints used.
std::vector<std::string> hints_for(MacroHints& hints, const std::string& file, int line, const std::string& variable);
// A warning for each hint that no command or clause macro used.
void hints_warn_unused(const MacroHints& hints, Diagnostics& diags, bool werror);

}  // namespace zev::compiler

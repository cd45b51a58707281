// Messages of a compile run, kept in the order they were found and printed
// the way compilers print them: FILE:LINE:COLUMN, the source line and a
// caret under the column.
#pragma once

#include <string>
#include <vector>

namespace zev::compiler {

struct Diagnostic {
  bool error;
  std::string file;
  int line;    // 1-based physical line of the statement
  int column;  // 1-based; 0 when the message concerns the whole file
  std::string message;
  std::string source_line;  // the physical line, for the caret display
};

struct Diagnostics {
  std::vector<Diagnostic> list;
  int errors = 0;
  int warnings = 0;

  void add(bool error, std::string file, int line, int column, std::string message, std::string source_line);
  // Every message as printed: "FILE:LINE:COLUMN: error: message", the line, the caret.
  std::string format() const;
};

}  // namespace zev::compiler

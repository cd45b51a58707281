// Source files as the compiler reads them: bytes in code page 437 (a valid
// UTF-8 file with non-ASCII characters is converted), the text up to the
// first 0x1A, and logical lines with ';' continuations joined.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"

namespace zev::compiler {

struct SourceLine {
  int line;              // physical line the statement starts on
  std::string text;      // the line without its line break (joined: the logical line)
  std::string physical;  // the first physical line, for messages
};

struct SourceText {
  std::string name;  // the file name as messages show it
  std::vector<SourceLine> lines;  // physical lines
};

// Splits the bytes of a file into logical lines. raw: take bytes as they
// are, never converting UTF-8.
SourceText source_read(std::string name, std::string_view bytes, bool raw, Diagnostics& diags);

// The logical line starting at physical line *i, joined over the lines
// whose last non-blank character is ';'; moves *i past it.
SourceLine source_logical_line(const SourceText& source, size_t* i);

}  // namespace zev::compiler

// The printed form of compile messages.
#include "compiler/diagnostics.h"

namespace zev::compiler {

// Collects messages with running counts of errors and warnings, and prints them in the order
// added; only add() keeps the counts in step, so code that removes entries from list must correct
// them itself.
void Diagnostics::add(bool error, std::string file, int line, int column, std::string message,
                      std::string source_line) {
  (error ? errors : warnings) += 1;
  list.push_back({error, std::move(file), line, column, std::move(message), std::move(source_line)});
}

std::string Diagnostics::format() const {
  std::string out;
  for (const Diagnostic& d : list) {
    out += d.file;
    if (d.line > 0) out += ":" + std::to_string(d.line);
    if (d.column > 0) out += ":" + std::to_string(d.column);
    out += d.error ? ": error: " : ": warning: ";
    out += d.message + "\n";
    if (d.line > 0 && d.column > 0) {
      std::string shown;
      for (char c : d.source_line) shown += (c == '\t') ? ' ' : c;
      out += shown + "\n";
      // A column past the text, as for an operand missing at the end of the line, puts the caret
      // just after it.
      const size_t caret = std::min<size_t>(static_cast<size_t>(d.column - 1), shown.size());
      out += std::string(caret, ' ') + "^\n";
    }
  }
  return out;
}

}  // namespace zev::compiler

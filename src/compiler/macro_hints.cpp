// Reading the hints file line by line: '#' comments, a target (&name or
// FILE:LINE) and one or more quoted texts; matching hints to the command
// macros being compiled.
#include "compiler/macro_hints.h"

#include <algorithm>

#include "compiler/cursor.h"
#include "compiler/expression.h"
#include "compiler/source_reader.h"

namespace zev::compiler {

namespace {

// Path and case are dropped, so src/main.prg and MAIN.PRG compare equal, and so do files of one
// name in different directories.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Thrown by read_target and read_texts and caught in hints_read, so one line yields at most one
// such message.
struct HintError {
  size_t at;  // 0-based position in the line
  std::string message;
};

// The target of a hint: &name, or FILE:LINE with the line after the last ':'.
void read_target(MacroHint& hint, std::string_view token, size_t at) {
  // The token holds at least one character, since hints_read passes over blank lines.
  if (token[0] == '&') {
    size_t e = 1;
    if (e < token.size() && is_name_start(token[e]))
      while (e < token.size() && is_name_char(token[e])) ++e;
    // One dot may end the name: &name. gives NAME, while &name.x is refused. e is still 1 when no
    // name starts after the '&'.
    if (e == 1 || (e < token.size() && !(token[e] == '.' && e + 1 == token.size())))
      throw HintError{at, "'&' is followed by the name of a variable here"};
    hint.variable = upper(token.substr(1, e - 1));
    return;
  }
  const size_t colon = token.rfind(':');
  const std::string_view digits = colon == std::string_view::npos ? "" : token.substr(colon + 1);
  if (colon == std::string_view::npos || colon == 0 || digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw HintError{at, "a hint starts with &name or FILE:LINE"};
  // Nine digits at most keep std::stoi within a 32-bit int; 0 and 000 are refused because lines
  // count from 1.
  if (digits.size() > 9 || std::stoi(std::string(digits)) == 0)
    throw HintError{at + colon + 1, "'" + std::string(digits) + "' is no line of a file"};
  hint.file = base_name(std::string(token.substr(0, colon)));
  hint.source_line = std::stoi(std::string(digits));
}

void read_texts(MacroHint& hint, std::string_view text, size_t pos) {
  for (;;) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const char open = text[pos];
    if (open != '\'' && open != '"' && open != '[')
      throw HintError{pos, "a text is written in quotes: '...', \"...\" or [...]"};
    // Quotes have no escape: a text holding ' has to stand in "..." or [...]. An empty text '' is
    // accepted.
    const char close = open == '[' ? ']' : open;
    const size_t end = text.find(close, pos + 1);
    if (end == std::string_view::npos) throw HintError{pos, std::string("this text has no closing ") + close};
    const std::string_view t = text.substr(pos + 1, end - pos - 1);
    // The variable's text is compiled as it stands: a macro in it would be
    // a second expansion that the program never makes.
    if (has_macro(t)) throw HintError{pos, "a text of a hint holds no macro"};
    // Without this test 'A''B' would pass as two texts.
    if (end + 1 < text.size() && !is_blank(text[end + 1])) throw HintError{end + 1, "texts are separated by blanks"};
    hint.texts.emplace_back(t);
    pos = end + 1;
  }
  if (hint.texts.empty()) throw HintError{pos, "a hint gives at least one text"};
}

}  // namespace

// A faulty line is reported as an error and dropped whole, even if its first texts were good; the
// lines after it are still read.
MacroHints hints_read(const SourceFile& file, bool raw, Diagnostics& diags) {
  MacroHints hints;
  hints.name = file.path;
  const SourceText source = source_read(file.path, file.bytes, raw, diags);
  for (const SourceLine& line : source.lines) {
    const std::string_view text = line.text;
    size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    // '#' opens a comment only as the first nonblank character; after a target or a text it is an
    // error.
    if (pos >= text.size() || text[pos] == '#') continue;
    size_t end = pos;
    while (end < text.size() && !is_blank(text[end])) ++end;
    MacroHint hint;
    hint.line = line.line;
    hint.column = static_cast<int>(pos) + 1;
    hint.physical = line.physical;
    try {
      // Stored before parsing because read_target views this string, and kept as written for the
      // message about unused hints.
      hint.target = std::string(text.substr(pos, end - pos));
      read_target(hint, hint.target, pos);
      read_texts(hint, text, end);
    } catch (const HintError& e) {
      diags.add(true, file.path, line.line, static_cast<int>(e.at) + 1, e.message, line.physical);
      continue;
    }
    hints.list.push_back(std::move(hint));
  }
  return hints;
}

// Gathers the texts of every matching hint in file order, repeats included. `variable` must be in
// upper case, as read_target stores it; no match gives an empty list.
std::vector<std::string> hints_for(MacroHints& hints, const std::string& file, int line, const std::string& variable) {
  std::vector<std::string> texts;
  const std::string name = base_name(file);
  for (MacroHint& h : hints.list) {
    // An empty file marks an &name hint, which applies in any file; a FILE:LINE hint applies to
    // its line whatever the variable.
    if (h.file.empty() ? h.variable != variable : (h.file != name || h.source_line != line)) continue;
    h.used = true;
    texts.insert(texts.end(), h.texts.begin(), h.texts.end());
  }
  return texts;
}

// Call this after the last hints_for, which sets `used`; called earlier, it would report hints
// still to be matched.
void hints_warn_unused(const MacroHints& hints, Diagnostics& diags, bool werror) {
  for (const MacroHint& h : hints.list)
    if (!h.used)
      diags.add(werror, hints.name, h.line, h.column,
                h.file.empty() ? "no command or clause macro of " + h.target + " uses this hint"
                               : "no command or clause macro stands on " + h.target + ": the hint is not used",
                h.physical);
}

}  // namespace zev::compiler

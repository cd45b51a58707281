// A position in one logical source line, with the word-level reads every
// command uses: keywords with their four-letter abbreviations, names,
// file-name tokens and the rest of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zev::compiler {

bool is_name_start(char c);
bool is_name_char(char c);  // letter, digit or ':'
bool is_blank(char c);      // space, tab, or a NUL byte outside quotes
// A word matches a keyword when it equals it, or cuts a keyword of four or
// more letters to four or more (case-insensitive).
bool keyword_matches(std::string_view word, std::string_view keyword);
std::string upper(std::string_view s);

struct Cursor {
  std::string_view text;
  size_t pos = 0;
  // Set when text after a complete statement may be ignored: the column
  // and text of what was skipped, for the warning.
  bool skip_trailing = false;
  int trailing_column = 0;
  std::string_view trailing{};

  void skip_blanks();
  bool at_end();              // nothing but blanks remains
  char peek();                // the next non-blank character, 0 at the end
  int column() const { return static_cast<int>(pos) + 1; }
  // The word (name characters) at the next non-blank position, not consumed.
  std::string_view word();
  // Consumes the next word when it matches the keyword.
  bool keyword(std::string_view kw);
  // Consumes a name: a letter then name characters; empty when none.
  std::string name();
  // Consumes a file-name token: up to a blank or ','.
  std::string file_token();
  // Consumes the rest of the line, trailing blanks removed.
  std::string rest();
  bool take(char c);  // consumes c when it is the next non-blank character
  // With skip_trailing, consumes what remains as ignored text and is true.
  bool ignore_trailing();
  // The message for text left after a complete statement.
  std::string unexpected() const;
};

}  // namespace zev::compiler

// Word-level reads of a source line.
#include "compiler/cursor.h"

#include <cctype>

namespace zev::compiler {

// Reads one source line word by word from a position that only moves forward. The reads skip
// blanks first, so a keyword() or take() that finds no match still leaves pos on the next
// non-blank character. word() only looks; keyword() and name() step past what it gave. What word()
// returns and what trailing holds are views into text, so the line must outlive them.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == ':'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Only the word is upper-cased, so the keyword must be given in capitals. LOCA matches LOCATE but
// LOC does not, and INT, with fewer than four letters, matches only in full.
bool keyword_matches(std::string_view word, std::string_view keyword) {
  if (word.empty() || word.size() > keyword.size()) return false;
  if (word.size() < keyword.size() && (word.size() < 4 || keyword.size() < 4)) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
  return true;
}

void Cursor::skip_blanks() {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
}

bool Cursor::at_end() {
  skip_blanks();
  return pos >= text.size();
}

char Cursor::peek() {
  skip_blanks();
  return pos < text.size() ? text[pos] : '\0';
}

std::string_view Cursor::word() {
  skip_blanks();
  size_t end = pos;
  // Anything but a letter here leaves end at pos, and the empty word that results matches no
  // keyword.
  if (end < text.size() && is_name_start(text[end]))
    while (end < text.size() && is_name_char(text[end])) ++end;
  return text.substr(pos, end - pos);
}

bool Cursor::keyword(std::string_view kw) {
  const std::string_view w = word();
  if (!keyword_matches(w, kw)) return false;
  pos += w.size();
  return true;
}

std::string Cursor::name() {
  const std::string_view w = word();
  pos += w.size();
  return std::string(w);
}

std::string Cursor::file_token() {
  skip_blanks();
  const size_t start = pos;
  while (pos < text.size() && !is_blank(text[pos]) && text[pos] != ',') ++pos;
  return std::string(text.substr(start, pos - start));
}

std::string Cursor::rest() {
  skip_blanks();
  std::string_view r = text.substr(pos);
  pos = text.size();
  while (!r.empty() && is_blank(r.back())) r.remove_suffix(1);
  return std::string(r);
}

bool Cursor::take(char c) {
  if (peek() != c) return false;
  ++pos;
  return true;
}

// With skip_trailing off this returns before at_end() can move pos. Otherwise the blanks are
// already skipped, so the column recorded is that of the first ignored character; it must be taken
// before pos goes to the end.
bool Cursor::ignore_trailing() {
  if (!skip_trailing || at_end()) return false;
  trailing_column = column();
  trailing = text.substr(pos);
  pos = text.size();
  return true;
}

std::string Cursor::unexpected() const {
  const std::string_view rest = text.substr(pos);
  // Later dialects end a line with a comment after &&; here a comment is a
  // line of its own.
  if (rest.starts_with("&&")) return "'&&' starts no comment in this language: a comment is a line that starts with * or NOTE";
  return "unexpected '" + std::string(rest) + "'";
}

}  // namespace zev::compiler

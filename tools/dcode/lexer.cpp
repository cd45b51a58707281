// The lexer of the assembler's source lines: names, labels, numbers, quoted
// characters and strings with their escapes, and the punctuation of literals.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "dcode/dcode_internal.h"

namespace zev::dcode {
namespace {

// Splits one source line into typed tokens and, on request, turns a token into an integer.
// lex_line chooses a branch by the first character of each token and hands quoted text to
// read_quoted, which advances the same index past the closing quote. The first error ends the
// line, leaving the tokens before it in the result, so the error has to be checked before the
// tokens are used. Numbers are cut out loosely at this stage; token_integer decides later whether
// the text is a valid integer.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted run starting at line[i] == quote; returns the decoded bytes
// and leaves i after the closing quote.
std::string read_quoted(std::string_view line, size_t& i, std::optional<std::string>& error) {
  const char quote = line[i++];
  std::string out;
  while (i < line.size() && line[i] != quote) {
    char c = line[i++];
    // The other kind of quote is ordinary content here, so "it's" needs no escape.
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end of the line leaves the loop and is reported as a missing closing
    // quote.
    if (i >= line.size()) break;
    char e = line[i++];
    if (e == '\\' || e == '"' || e == '\'') {
      out += e;
    } else if (e == 'x' && i + 1 < line.size() && hex_digit(line[i]) >= 0 &&
               hex_digit(line[i + 1]) >= 0) {
      // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, and in \x412 the 2 is plain
      // text.
      out += static_cast<char>(hex_digit(line[i]) * 16 + hex_digit(line[i + 1]));
      i += 2;
    } else {
      error = std::string("unknown escape '\\") + e + "' (escapes are \\\\, \\\", \\' and \\xNN)";
      return out;
    }
  }
  if (i >= line.size()) {
    error = std::string("missing closing ") + quote;
    return out;
  }
  ++i;
  return out;
}

}  // namespace

LexedLine lex_line(std::string_view line) {
  LexedLine result;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == ';') {
      // A semicolon starts a comment only between tokens; one inside quotes was already consumed
      // by read_quoted.
      break;
    } else if (c == '"' || c == '\'') {
      std::string bytes = read_quoted(line, i, result.error);
      if (result.error) return result;
      result.tokens.push_back({c == '"' ? TokenKind::String : TokenKind::Quote, bytes});
    } else if (c == '@' || c == '[' || c == ']' || c == ',') {
      TokenKind kind = c == '@' ? TokenKind::At : c == '[' ? TokenKind::Open
                     : c == ']' ? TokenKind::Close : TokenKind::Comma;
      result.tokens.push_back({kind, std::string(1, c)});
      ++i;
    } else if (c == '.' && i + 1 < line.size() && std::isalpha(static_cast<unsigned char>(line[i + 1]))) {
      // This branch must come before the number branch, which also accepts a leading point: .raw
      // and .T. become Dot tokens, while .5 becomes a Number.
      size_t start = i++;
      while (i < line.size() && is_word_char(line[i])) ++i;
      if (i < line.size() && line[i] == '.') ++i;
      result.tokens.push_back({TokenKind::Dot, std::string(line.substr(start, i - start))});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      // Letters and points are swallowed too, so 0x1F, 12ab and 1.2.3 are each one Number. A minus
      // sign counts only at the start: 1-2 gives 1 and -2.
      size_t start = i++;
      while (i < line.size() && (is_word_char(line[i]) || line[i] == '.')) ++i;
      std::string text(line.substr(start, i - start));
      if (i < line.size() && line[i] == ':') {
        result.error = "label '" + text + "' must start with a letter or _";
        return result;
      }
      result.tokens.push_back({TokenKind::Number, text});
    } else if (is_word_char(c)) {
      size_t start = i;
      while (i < line.size() && is_word_char(line[i])) ++i;
      std::string text(line.substr(start, i - start));
      if (i < line.size() && line[i] == ':') {
        // The colon must touch the name and is left out of the token text.
        ++i;
        result.tokens.push_back({TokenKind::Label, text});
      } else {
        result.tokens.push_back({TokenKind::Word, text});
      }
    } else {
      char shown[8];
      std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(c));
      result.error = std::isprint(static_cast<unsigned char>(c))
                         ? std::string("unexpected character '") + c + "'"
                         : std::string("unexpected byte ") + shown;
      return result;
    }
  }
  return result;
}

std::optional<int64_t> token_integer(const Token& token) {
  if (token.kind == TokenKind::Quote) {
    if (token.text.size() != 1) return std::nullopt;
    return static_cast<unsigned char>(token.text[0]);
  }
  if (token.kind != TokenKind::Number) return std::nullopt;
  std::string_view s = token.text;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // A bare 0x is too short to count as a prefix, so it is read as decimal and fails at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  constexpr int64_t kFar = int64_t{1} << 40;  // far past any operand; stops growing there
  int64_t value = 0;
  for (char c : s) {
    int d = hex_digit(c);
    if (d < 0 || d >= base) return std::nullopt;
    // Clamping keeps the product within int64_t for any number of digits, so a huge number fails
    // the caller's range check instead of wrapping into range. Later characters are still
    // validated.
    value = std::min(kFar, value * base + d);
  }
  return negative ? -value : value;
}

}  // namespace zev::dcode

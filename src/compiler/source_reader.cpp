// Reading a source file: the end at 0x1A, the three line ends, UTF-8 to
// code page 437, and the joining of lines that end in ';'.
#include "compiler/source_reader.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace zev::compiler {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t utf8_decode(std::string_view s, size_t i, uint32_t* cp) {
  const auto b = static_cast<uint8_t>(s[i]);
  size_t n;
  uint32_t v;
  if (b < 0x80) { *cp = b; return 1; }
  if ((b & 0xE0) == 0xC0) { n = 2; v = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { n = 3; v = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { n = 4; v = b & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = (v << 6) | (c & 0x3F);
  }
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// True when the text is valid UTF-8 and holds at least one non-ASCII character.
bool is_utf8_text(std::string_view s) {
  bool high = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t n = utf8_decode(s, i, &cp);
    if (n == 0) return false;
    high |= n > 1;
    i += n;
  }
  return high;
}

}  // namespace

SourceText source_read(std::string name, std::string_view bytes, bool raw, Diagnostics& diags) {
  SourceText out;
  out.name = std::move(name);
  const size_t eof = bytes.find('\x1A');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);

  // Physical lines, converted to code page 437 where the file is UTF-8.
  std::vector<std::string> physical;
  const bool convert = !raw && is_utf8_text(bytes);
  std::string current;
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      physical.push_back(std::move(current));
      current.clear();
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (convert && static_cast<uint8_t>(c) >= 0x80) {
      uint32_t cp = 0;
      const size_t n = utf8_decode(bytes, i, &cp);
      const int b = cp437_from_unicode(cp);
      if (b < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", cp);
        diags.add(true, out.name, static_cast<int>(physical.size()) + 1, static_cast<int>(current.size()) + 1,
                  std::string("the character ") + hex + " has no code page 437 form", current);
        current += '?';
      } else {
        current += static_cast<char>(b);
      }
      i += n;
      continue;
    }
    current += c;
    ++i;
  }
  if (!current.empty()) physical.push_back(std::move(current));

  for (size_t i = 0; i < physical.size(); ++i)
    out.lines.push_back({static_cast<int>(i) + 1, physical[i], physical[i]});
  return out;
}

}  // namespace zev::compiler

namespace zev::compiler {

SourceLine source_logical_line(const SourceText& source, size_t* i) {
  SourceLine line = source.lines[*i];
  // A last non-blank ';' joins the next physical line, as written.
  for (;;) {
    const size_t last = line.text.find_last_not_of(" \t");
    if (last == std::string::npos || line.text[last] != ';' || *i + 1 >= source.lines.size()) break;
    line.text.erase(last);
    line.text += source.lines[++*i].text;
  }
  ++*i;
  return line;
}

}  // namespace zev::compiler

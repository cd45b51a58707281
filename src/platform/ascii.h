// ASCII letter case, the one case rule of names, keys, commands and the
// host file names found for them: only a-z change, every other byte (the
// code page's letters above 7Fh too) stays as it is.
#pragma once

#include <cstdint>

namespace zev {

constexpr uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
constexpr char ascii_upper(char c) { return static_cast<char>(ascii_upper(static_cast<uint8_t>(c))); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool ascii_is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool ascii_is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Upper-cases a 0-terminated text in place.
inline void ascii_upper_text(char* s) {
  for (; *s; ++s) *s = ascii_upper(*s);
}
// Upper-cases n bytes in place.
inline void ascii_upper_bytes(uint8_t* s, int n) {
  for (int i = 0; i < n; ++i) s[i] = ascii_upper(s[i]);
}

// Two 0-terminated texts equal but for the case of their letters.
inline bool ascii_equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_upper(*a) != ascii_upper(*b)) return false;
  return *a == *b;
}

}  // namespace zev

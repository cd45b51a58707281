// Key names and the US keyboard layout's scan codes.
#include "platform/bios_keys.h"

#include <cstring>

namespace zev {

namespace {

// Scan codes of the letter keys A..Z.
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// One fixed key name and its code, matched by bios_key_by_name with case and length exact.
struct NamedKey {
  const char* name;
  BiosKey code;
};

const NamedKey kNamed[] = {
    {"Enter", key::kEnter},         {"Esc", key::kEsc},
    {"Tab", key::kTab},             {"Shift-Tab", key::kShiftTab},
    {"Backspace", key::kBackspace}, {"Up", key::kUp},
    {"Down", key::kDown},           {"Left", key::kLeft},
    {"Right", key::kRight},         {"Home", key::kHome},
    {"End", key::kEnd},             {"PgUp", key::kPgUp},
    {"PgDn", key::kPgDn},           {"Ins", key::kIns},
    {"Del", key::kDel},             {"Ctrl-Left", key::kCtrlLeft},
    {"Ctrl-Right", key::kCtrlRight}, {"Ctrl-Home", key::kCtrlHome},
    {"Ctrl-End", key::kCtrlEnd},    {"Ctrl-PgUp", key::kCtrlPgUp},
    {"Ctrl-PgDn", key::kCtrlPgDn},
};

bool starts_with(const char* s, int n, const char* prefix, int* rest) {
  int k = static_cast<int>(std::strlen(prefix));
  // The length test comes first so that the comparison stays inside the n characters given; rest
  // is written only on a match.
  if (n < k || std::memcmp(s, prefix, k) != 0) return false;
  *rest = k;
  return true;
}

// "1".."10" -> 1..10, else 0.
int function_number(const char* s, int n) {
  if (n == 1 && s[0] >= '1' && s[0] <= '9') return s[0] - '0';
  if (n == 2 && s[0] == '1' && s[1] == '0') return 10;
  // Zero doubles as "no match" for the callers, so "0", "01" and "11" are all refused.
  return 0;
}

}  // namespace

uint8_t bios_scan_for_char(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
  if (ch >= 1 && ch <= 26) return kLetterScan[ch - 1];
  // The digit row runs on from 0x02, so '9' gives 0x0A; '0' sits after it on the keyboard and has
  // its own case below.
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(0x02 + (ch - '1'));
  switch (ch) {
    case '0': case ')': return 0x0B;
    case '!': return 0x02;  case '@': return 0x03;  case '#': return 0x04;
    case '$': return 0x05;  case '%': return 0x06;  case '^': return 0x07;
    case '&': return 0x08;  case '*': return 0x09;  case '(': return 0x0A;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case ' ': return 0x39;
    case 0x0D: return 0x1C;
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    default: return 0;
  }
}

BiosKey bios_key_for_char(uint8_t ch) {
  // 'a' gives 0x1E61 and 'A' gives 0x1E41: the same key, told apart by the low byte. A character
  // without a key keeps scan code 0.
  return static_cast<BiosKey>((bios_scan_for_char(ch) << 8) | ch);
}

BiosKey bios_ctrl_letter(char letter) {
  // Clearing bit 0x20 folds lower case to upper, so 'c' and 'C' both give index 2 and the code
  // 0x2E03. Anything but a letter would index outside the table.
  int i = (letter & ~0x20) - 'A';
  return static_cast<BiosKey>((kLetterScan[i] << 8) | (i + 1));
}

BiosKey bios_alt_letter(char letter) {
  int i = (letter & ~0x20) - 'A';
  // The low byte stays 0 because the key types no character: Alt-C is 0x2E00.
  return static_cast<BiosKey>(kLetterScan[i] << 8);
}

bool bios_key_by_name(const char* name, int n, BiosKey* out) {
  for (const auto& k : kNamed) {
    // The name is given by its length, so lengths are compared first and a longer name that merely
    // begins with a known one does not match.
    if (static_cast<int>(std::strlen(k.name)) == n && std::memcmp(k.name, name, n) == 0) {
      *out = k.code;
      return true;
    }
  }
  int rest = 0;
  int fn = 0;
  if (starts_with(name, n, "Shift-F", &rest) && (fn = function_number(name + rest, n - rest))) {
    *out = key::shift_f(fn);
    return true;
  }
  // "Ctrl-F10" leaves "10" after the prefix and gives 0x6700. Plain "Ctrl-F" leaves nothing, so
  // function_number returns 0 and the name falls through to the letter test below, which gives
  // 0x2106.
  if (starts_with(name, n, "Ctrl-F", &rest) && (fn = function_number(name + rest, n - rest))) {
    *out = key::ctrl_f(fn);
    return true;
  }
  if (starts_with(name, n, "Alt-F", &rest) && (fn = function_number(name + rest, n - rest))) {
    *out = key::alt_f(fn);
    return true;
  }
  if (starts_with(name, n, "F", &rest) && (fn = function_number(name + rest, n - rest))) {
    *out = key::f(fn);
    return true;
  }
  if (n == 6 && starts_with(name, n, "Ctrl-", &rest) && name[5] >= 'A' && name[5] <= 'Z') {
    *out = bios_ctrl_letter(name[5]);
    return true;
  }
  // "Alt-F" gets here the same way, as the letter F. Only capitals are accepted in a script,
  // although bios_alt_letter would fold lower case.
  if (n == 5 && starts_with(name, n, "Alt-", &rest) && name[4] >= 'A' && name[4] <= 'Z') {
    *out = bios_alt_letter(name[4]);
    return true;
  }
  return false;
}

}  // namespace zev

// Parser of the key-script notation.
#include "platform/key_script.h"

#include <cstdio>
#include <cstring>

#include "platform/bios_keys.h"

namespace zev {

// Makes one pass over the text and appends keys to the script in order, while {poll} only sets a
// flag that the next stored key carries. The first error ends the pass, with the keys stored so
// far left in the script.
bool key_script_parse(const char* text, int length, KeyScript& script, char* error, int error_cap) {
  script.count = 0;
  script.next = 0;
  bool poll_next = false;
  int line = 1;
  auto add = [&](BiosKey code) {
    if (script.count >= kMaxScriptKeys) {
      std::snprintf(error, error_cap, "key script: more than %d keys", kMaxScriptKeys);
      return false;
    }
    // Clearing the flag here limits a {poll} to one key; line ends in between leave it set.
    script.keys[script.count++] = ScriptKey{code, poll_next};
    poll_next = false;
    return true;
  };
  for (int i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == '\n') {
      ++line;
      continue;
    }
    if (c == '\r') continue;
    if (c != '{') {
      if (!add(bios_key_for_char(c))) return false;
      continue;
    }
    if (i + 1 < length && text[i + 1] == '{') {
      if (!add(bios_key_for_char('{'))) return false;
      ++i;
      continue;
    }
    int start = i + 1;
    int end = start;
    while (end < length && text[end] != '}' && text[end] != '\n') ++end;
    // The scan also stops at a line end, so a name cannot span lines and the message gives the
    // line of its '{'.
    if (end >= length || text[end] != '}') {
      std::snprintf(error, error_cap, "key script line %d: '{' without a closing '}'", line);
      return false;
    }
    int n = end - start;
    if (n == 4 && std::memcmp(text + start, "poll", 4) == 0) {
      poll_next = true;
    } else {
      BiosKey code = 0;
      if (!bios_key_by_name(text + start, n, &code)) {
        std::snprintf(error, error_cap, "key script line %d: unknown key name {%.*s}", line, n,
                      text + start);
        return false;
      }
      if (!add(code)) return false;
    }
    // Leaves i on the '}' for the loop's ++i to step over: in "{poll}x" start is 1, end is 5 and x
    // is read at 6.
    i = end;
  }
  return true;
}

}  // namespace zev

// Key scripts of the headless contract: every character other than '{' and
// line ends is one key; "{{" is '{'; "{Name}" is a named key; "{poll}" makes
// the key after it visible to the next keyboard poll.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zev {

struct ScriptKey {
  BiosKey code;
  bool for_poll;  // typeahead that a keyboard poll may take
};

constexpr int kMaxScriptKeys = 65536;

struct KeyScript {
  ScriptKey keys[kMaxScriptKeys];
  int count = 0;
  int next = 0;
};

// Parses text into script; on an unknown name or a script too long, writes
// a message into error and returns false.
bool key_script_parse(const char* text, int length, KeyScript& script, char* error, int error_cap);

}  // namespace zev

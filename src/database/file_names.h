// The file-name builder: every name a program gives for a file becomes a
// complete name here (upper case, drive letter, at most 8 characters of name
// and an extension of at most 4 characters including its dot).
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// A formed name: drive, ':', up to 8 name characters, up to 4 extension
// characters, 0. Error messages show it as it stands.
constexpr int kFileNameSize = 15;

// Third byte of the name formed from an empty text when empty names are
// allowed: a dot with bit 7 set. It names no file.
constexpr uint8_t kNoNameDot = 0x80 | '.';

namespace ext {
constexpr const char* kDatabase = ".DBF";
constexpr const char* kIndex = ".NDX";
constexpr const char* kText = ".TXT";
constexpr const char* kMemory = ".MEM";
constexpr const char* kLoad = ".HEX";
}  // namespace ext

// Whether a command accepts an empty name for this one call.
enum class EmptyName : uint8_t { Refused, Allowed };

// Upper-cases `text` in place and writes the formed name into `out`
// (kFileNameSize bytes). A drive given as "L:" replaces the default drive; the
// part before the first dot is cut to 8 characters, the extension from the
// dot to 4; a name without any dot gets `default_ext`. Wildcards pass
// through. An empty name is error 16 unless allowed; then the result is the
// drive, ':' and kNoNameDot for an empty text, or a plain '.' when only a
// drive was given.
void file_name_build(Machine& m, uint8_t* text, const char* default_ext, char* out,
                     EmptyName empty = EmptyName::Refused);

// True for a name formed from an empty text: the caller acts on no file.
inline bool file_name_is_none(const char* formed) {
  return static_cast<uint8_t>(formed[2]) == kNoNameDot;
}

}  // namespace zev

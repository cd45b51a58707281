// Forming complete file names from the texts programs give.
#include "database/file_names.h"

#include <cstring>

#include "machine/errors.h"
#include "machine/machine.h"

namespace zev {

namespace {
constexpr int kNameMax = 8;
constexpr int kExtensionMax = 4;  // the dot and three characters
constexpr int kEmptyFileName = 16;
}  // namespace

void file_name_build(Machine& m, uint8_t* text, const char* default_ext, char* out,
                     EmptyName empty) {
  for (uint8_t* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<uint8_t>(*p - ('a' - 'A'));

  char drive = m.default_drive;
  const uint8_t* name = text;
  // Testing text[0] first keeps an empty text from being read past its 0.
  if (text[0] != 0 && text[1] == ':') {
    drive = static_cast<char>(text[0]);
    name = text + 2;
  }

  int n = 0;
  out[n++] = drive;
  out[n++] = ':';
  if (*name == 0) {
    if (empty == EmptyName::Refused) report_error(m, kEmptyFileName);
    out[n++] = static_cast<char>(text[0] == 0 ? kNoNameDot : '.');
    out[n] = 0;
    return;
  }

  // The default extension is used only when there is no dot at all: "NAME." keeps its bare dot.
  // For "b:longfilename.text" the result is "B:LONGFILE.TEX", 14 characters and the 0, which
  // exactly fills kFileNameSize.
  const uint8_t* dot = name;
  while (*dot && *dot != '.') ++dot;
  // The bound p < dot ends a short name before its extension; kNameMax ends a long one, whose
  // remaining characters are dropped.
  for (const uint8_t* p = name; p < dot && p - name < kNameMax; ++p) out[n++] = static_cast<char>(*p);
  if (*dot == '.') {
    for (const uint8_t* p = dot; *p && p - dot < kExtensionMax; ++p) out[n++] = static_cast<char>(*p);
  } else {
    for (const char* p = default_ext; *p && p - default_ext < kExtensionMax; ++p) out[n++] = *p;
  }
  out[n] = 0;
}

}  // namespace zev

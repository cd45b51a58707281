// FILE(): the name completed by the file-name builder, then a directory
// search for it.
#include "values/file_function.h"

#include <cstring>

#include "database/file_names.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

bool file_exists_function(Machine& m, uint8_t* name) {
  if (vs_type(name) != tag::kChar) report_error(m, err::kNameNotCharacter);
  // Leading and trailing blanks removed.
  uint8_t* p = name;
  while (*p == ' ') ++p;
  int n = vs_content_length(p);
  while (n > 0 && p[n - 1] == ' ') --n;
  p[n] = 0;
  char formed[kFileNameSize];
  file_name_build(m, p, ext::kDatabase, formed);
  if (std::strchr(formed, '*')) return false;
  DirSearch search;
  DirEntry entry;
  bool found = m.platform.find_first(formed, search, entry);
  m.platform.find_close(search);
  return found;
}

}  // namespace zev

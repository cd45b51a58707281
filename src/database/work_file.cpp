// Work names beside a target, and putting a finished work file in place.
#include "database/work_file.h"

#include <cstdio>

#include "database/work_area.h"
#include "machine/errors.h"

namespace zev {

void work_file_name(const char* target, const char* last, char* out) {
  int cut = 0;
  for (int i = 0; target[i]; ++i)
    if (target[i] == ':' || target[i] == '\\') cut = i + 1;
  std::snprintf(out, kWorkNameSize, "%.*s%s", cut, target, last);
}

void work_file_into_place(Machine& m, const char* work, const char* target) {
  if (m.platform.file_replace(work, target) != 0) report_error(m, err::kCreate, target);
}

}  // namespace zev

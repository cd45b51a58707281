// New files written under a work name beside their target and renamed into
// place once complete, so that a run cut short leaves the old file (or
// none), never a half-written one under the real name.
#pragma once

#include "database/file_names.h"
#include "machine/machine.h"
#include "machine/errors.h"

namespace zev {

// Drive, ':', a directory part of at most the 12 characters a formed name
// holds, and the work name.
constexpr int kWorkNameSize = kFileNameSize + 12;

// `target` with its last part (after the drive or the last '\') replaced
// by `last`: a file in the same directory.
void work_file_name(const char* target, const char* last, char* out);

// Puts the complete work file in the target's place in one step (error 48
// with the target's name): a run cut short at any moment leaves the old
// target or the new one, and an existing target keeps its name on disk.
void work_file_into_place(Machine& m, const char* work, const char* target);

// Runs `write`, which makes the whole work file and closes it, then puts it
// in place; a run that ends inside `write` takes the work file away and
// leaves the target as it was.
template <class Write>
void work_file_commit(Machine& m, const char* work, const char* target, Write write) {
  try {
    write();
  } catch (const RunEnd&) {
    m.platform.file_delete(work);
    throw;
  }
  work_file_into_place(m, work, target);
}

}  // namespace zev

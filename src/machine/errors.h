// Run-time errors: their numbers (errors.def) and the one reporter every error goes
// through. The reporter never returns: it ends the run by throwing RunEnd,
// caught once at the top.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// Exit statuses of a run.
constexpr int kExitQuit = 0;
constexpr int kExitError = 1;
constexpr int kExitStartup = 2;
constexpr int kExitKeysRanOut = 3;
// A run ended by a hang-up, termination or interrupt signal: 128 + its
// number, as shells report a process the signal ended.
constexpr int kExitSignalBase = 128;

// Thrown to end the run; carries the process exit status.
struct RunEnd {
  int status;
};

struct ErrorText {
  const char* first;
  const char* second;
};
// First and second texts of an error number (numbers outside the table give
// "OPERATION ERROR").
ErrorText error_text(int number);

[[noreturn]] void report_error(Machine& m, int number, const char* extra = nullptr);
[[noreturn]] void report_error_10(Machine& m);

// The error numbers of errors.def, by name.
namespace err {
#define ERROR(number, name, first, second) constexpr int name = number;
#include "machine/errors.def"
#undef ERROR
}  // namespace err

}  // namespace zev

// Run-time errors: the message table and the one reporter every error goes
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

// Named error numbers used across subsystems.
namespace err {
constexpr int kNoVariableSpace = 2, kTooManyVariables = 3, kSyntaxOrType = 10, kMustBeType = 11,
              kInvalidName = 12, kNullSkeleton = 18, kNullDrive = 19, kNameNotCharacter = 23, kReservedName = 24,
              kCharacterExpected = 15, kEditorStackOverflow = 20, kTooManyDigits = 22,
              kUnrecognizedDcode = 25, kCreate = 48, kOpen = 49, kClose = 50, kRead = 51,
              kWrite = 52, kSeek = 53;
}  // namespace err

}  // namespace zev

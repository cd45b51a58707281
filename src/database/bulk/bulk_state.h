// The state of the commands that pass over a whole file (SUM, COUNT and
// the scratch-area commands), and the two ways they hand a result to the
// program: stored into variables named on the stack, or printed.
#pragma once

#include <cstdint>

#include "values/decimal.h"

namespace zev {

struct Machine;

constexpr int kSumSlots = 5;
// One value in stack layout: tag byte, content, 0 terminator.
constexpr int kResultValueSize = 1 + kDecPackedMax + 1;

// A number kept between the steps of a bulk command, in stack layout so
// that it can be stored or pushed as it stands.
// A new one holds a packed zero, so that a result taken before its command
// began (a SUM result with no SUM before it) is still a number.
struct ResultValue {
  uint8_t bytes[kResultValueSize] = {0xCE, 0x80, 0xC0};
  int length = 2;  // of the content, which follows the tag byte
  const uint8_t* content() const { return bytes + 1; }
  // Becomes the packed number of `content_length` content bytes.
  void set_packed(const uint8_t* packed, int content_length);
};

struct BulkState {
  // COUNT: passes since the last COUNT result. Wider than any file's
  // record count, so that no count wraps.
  uint32_t count = 0;
  // SUM: accumulator k holds the total of the k-th expression popped,
  // that is the command's expressions from the last one back.
  ResultValue sums[kSumSlots];
};

// Pops a variable name and stores the value in it as STORE does. The value
// lives outside the stack, so popping the name leaves it intact, and
// nothing is pushed while the name's text is in use.
void bulk_store_result(Machine& m, const ResultValue& v);
// Prints the label, then the value as the value display of ? prints it.
void bulk_print_result(Machine& m, const char* label, const ResultValue& v);

}  // namespace zev

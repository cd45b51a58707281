// The binary operator instruction and the unary function instruction, with
// the type rules that turn mismatches into the error value X.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// BINARY_OP when a conditional jump takes its result: a comparison whose
// result is a logical value leaves it in *holds and returns true, with the
// stack as after pushing and popping it; any other operation runs as the
// instruction does, its result pushed, and returns false.
bool binary_comparison_holds(Machine& m, bool* holds);
// The same when the right operand is a literal's value that is not on the
// stack (content b, its tag at b[-1]) and `op` is the operation's code: a
// comparison of the value on top with it, of the same type and sure to
// succeed, pops the top, leaves its result in *holds and returns true; in
// every other case nothing changes and the caller runs the instructions.
bool literal_comparison_holds(Machine& m, int op, const uint8_t* b, bool* holds);
// INT_CONST n followed by BINARY_OP with code `op`: when the operation is a
// sum the shorter way adds (the value on top and n both whole numbers, not
// negative) and the constant would fit on the stack, the top becomes the
// sum, as the two instructions would leave it, and the result is true; in
// every other case nothing changes and the caller runs the instructions.
bool constant_sum(Machine& m, int op, uint16_t n);
// Byte-by-byte comparison of two character contents; unless exact is set,
// a result is 0 whenever a begins with b.
int text_compare(const uint8_t* a, const uint8_t* b, bool exact);
// 1-based position of the first occurrence of needle in hay, 0 if none; an
// empty needle gives 0.
int text_position(const uint8_t* needle, const uint8_t* hay);

}  // namespace zev

// The fetch-and-dispatch loop.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// Runs instructions until the run ends (RunEnd is thrown).
[[noreturn]] void run(Machine& m);
// Pushes a return address on the return stack (procedure calls, READ).
void return_stack_push(Machine& m, uint32_t counter);

}  // namespace zev

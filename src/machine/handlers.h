// Declarations of every table opcode's handler, from opcodes.def.
#pragma once

namespace zev {

struct Machine;
using Handler = void (*)(Machine&);

#define OP(value, name, shape, handler, operand, pops, pushes) void handler(Machine& m);
#include "machine/opcodes.def"
#undef OP

}  // namespace zev

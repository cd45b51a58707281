// The opcode set expanded from opcodes.def: the enum, each opcode's name,
// operand shape, operand meaning and stack effect, and the built-in forms of
// opcodes 0x80 and above.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/instruction.h"

namespace zev {

enum class Shape : uint8_t { None, Unsigned, Distance, Char, Short, BinaryOp, Function, Flag };

enum Op : uint8_t {
#define OP(value, name, shape, handler, operand, pops, pushes) OP_##name = value,
#include "machine/opcodes.def"
#undef OP
};

struct OpInfo {
  uint8_t value;
  const char* name;
  Shape shape;
  const char* operand;  // what the operand means
  const char* pops;     // the values popped, the top first; "-" for none
  const char* pushes;   // the values pushed; "-" for none
};

// Indexed by opcode 0x00-0x7F.
constexpr OpInfo kOpTable[128] = {
#define OP(value, name, shape, handler, operand, pops, pushes) {value, #name, Shape::shape, operand, pops, pushes},
#include "machine/opcodes.def"
#undef OP
};

namespace detail {
constexpr bool table_in_order() {
  for (int i = 0; i < 128; ++i)
    if (kOpTable[i].value != i) return false;
  return true;
}
constexpr bool names_unique() {
  for (int i = 0; i < 128; ++i)
    for (int j = i + 1; j < 128; ++j)
      if (std::string_view(kOpTable[i].name) == std::string_view(kOpTable[j].name)) return false;
  return true;
}
}  // namespace detail
static_assert(detail::table_in_order(), "opcodes.def lists every value 0x00-0x7F once, in order");
static_assert(detail::names_unique(), "opcode names repeat in opcodes.def");

}  // namespace zev

// The functions of the unary function instruction expanded from
// unary_ops.def: the function numbers and argument types for the run-time,
// the names for the assembler and the disassembler.
#pragma once

#include <cstdint>
#include <string_view>

namespace zev {

enum class UnaryFunction : uint8_t {
#define UNARY(number, name, argument, source) name = number,
#include "values/unary_ops.def"
#undef UNARY
};

struct UnaryOpRow {
  uint8_t number;
  const char* name;
  uint8_t argument;  // the tag the argument needs; 0 for any
  const char* source;
};

// Indexed by function number.
constexpr UnaryOpRow kUnaryOps[] = {
#define UNARY(number, name, argument, source) {number, #name, argument, source},
#include "values/unary_ops.def"
#undef UNARY
};
constexpr int kUnaryFunctions = sizeof kUnaryOps / sizeof kUnaryOps[0];

namespace detail {
constexpr bool unary_rows_sound() {
  for (int i = 0; i < kUnaryFunctions; ++i) {
    if (kUnaryOps[i].number != i) return false;
    for (int j = i + 1; j < kUnaryFunctions; ++j)
      if (std::string_view(kUnaryOps[i].name) == std::string_view(kUnaryOps[j].name)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::unary_rows_sound(), "unary_ops.def lists the functions 0, 1, 2 ... in order, each name once");

}  // namespace zev

// The operators of the binary operator instruction expanded from
// binary_ops.def: each operand code's operation for the run-time, the names
// for the assembler and the disassembler.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace zev {

enum class BinaryOperation : uint8_t {
  Mismatch,  // no operator: the result is X
  Or, And, Position, Contains, Ge, Le, Ne, Eq, Lt, Gt, Subtract, Add, Multiply, Divide, AddMacro,
  Invalid,  // invalid dCode: error 25
};

// The operand code of each named operator, for code that emits BINARY_OP.
namespace binary_op {
#define BINARY(code, name, selects, operation, source) constexpr uint16_t name = code;
#include "values/binary_ops.def"
#undef BINARY
}  // namespace binary_op

struct BinaryOpRow {
  uint8_t code;
  const char* name;
  uint8_t selects;
  BinaryOperation operation;
  const char* source;
};

constexpr BinaryOpRow kBinaryOps[] = {
#define BINARY(code, name, selects, operation, source) {code, #name, selects, BinaryOperation::operation, source},
#include "values/binary_ops.def"
#undef BINARY
};

namespace detail {
constexpr std::array<BinaryOperation, 256> binary_operations() {
  std::array<BinaryOperation, 256> table{};
  for (int c = 0; c < 256; ++c) {
    int best = -1;
    for (const BinaryOpRow& row : kBinaryOps) {
      const int bits = std::popcount(row.selects);
      if ((c & row.selects) == row.code && bits > best) {
        best = bits;
        table[c] = row.operation;
      }
    }
  }
  return table;
}
constexpr bool binary_rows_sound() {
  for (const BinaryOpRow& a : kBinaryOps) {
    if ((a.code & a.selects) != a.code) return false;  // a row selects its own code
    for (const BinaryOpRow& b : kBinaryOps)
      if (&a != &b && (a.code == b.code || std::string_view(a.name) == std::string_view(b.name))) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::binary_rows_sound(), "binary_ops.def repeats a code or a name, or a row misses its own code");

inline constexpr std::array<BinaryOperation, 256> kBinaryOperationOf = detail::binary_operations();

// The operation of a BINARY_OP operand (only its low byte counts).
constexpr BinaryOperation binary_operation(uint16_t operand) { return kBinaryOperationOf[operand & 0xFF]; }

constexpr bool binary_is_comparison(BinaryOperation op) {
  return op >= BinaryOperation::Ge && op <= BinaryOperation::Gt;
}

}  // namespace zev

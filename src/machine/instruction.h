// The shape of one instruction: three bytes, and the built-in forms of
// opcodes 0x80 and above. Apart from opcodes.h so that what only walks
// instructions (the code pager) does not rebuild when the opcode table changes.
#pragma once

#include <cstdint>

namespace zev {

// Built-in forms, selected by the low 3 bits of an opcode of 0x80 or above.
enum class Form : uint8_t { Call = 0, Literal = 1, SetFormat = 2 };
constexpr const char* kFormNames[3] = {"CALL", "PUSH", "FORMAT"};

// The 20-bit value of a built-in form: opcode bits 3-6 are bits 16-19.
constexpr uint32_t form_value(uint8_t opcode, uint16_t operand) {
  return (static_cast<uint32_t>((opcode >> 3) & 0x0F) << 16) | operand;
}
constexpr uint8_t form_opcode(Form form, uint32_t value) {
  return static_cast<uint8_t>(0x80 | (((value >> 16) & 0x0F) << 3) | static_cast<uint8_t>(form));
}

constexpr int kInstructionSize = 3;

}  // namespace zev

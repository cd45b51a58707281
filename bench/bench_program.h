// A dCode program built in memory by the benchmarks: instructions, text
// literals, forward jumps patched when their target is reached.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/opcodes.h"

namespace bench {

// Appends three-byte instructions to one buffer, opcode first and then a 16-bit operand low byte
// first, and literal bytes to another, so a literal instruction carries only an offset. Positions
// count instructions, not bytes. A forward jump goes out with operand 0, and its index is kept
// until the target is reached.
struct ProgramBuilder {
  using Bytes = std::vector<uint8_t>;
  Bytes code, literals;
  int here() const { return static_cast<int>(code.size() / 3); }
  void op(uint8_t opcode, int operand = 0) {
    code.push_back(opcode);
    code.push_back(static_cast<uint8_t>(operand & 0xFF));
    code.push_back(static_cast<uint8_t>((operand >> 8) & 0xFF));
  }
  void push_literal(const Bytes& encoded) {
    const auto offset = static_cast<uint32_t>(literals.size());
    literals.insert(literals.end(), encoded.begin(), encoded.end());
    op(zev::form_opcode(zev::Form::Literal, offset), static_cast<int>(offset & 0xFFFF));
  }
  void push_text(const char* s) {
    Bytes e = {static_cast<uint8_t>(0x80 | s[0])};
    e.insert(e.end(), s + 1, s + std::strlen(s));
    e.push_back(0);
    push_literal(e);
  }
  int jump(uint8_t opcode) {
    op(opcode);
    return here() - 1;
  }
  // The distance runs from the jump itself: a jump at 10 landing at 17 gets 7.
  void land(int at) {
    const int d = here() - at;
    code[3 * at + 1] = static_cast<uint8_t>(d & 0xFF);
    code[3 * at + 2] = static_cast<uint8_t>((d >> 8) & 0xFF);
  }
};

}  // namespace bench

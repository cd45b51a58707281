// A dCode program and its literals assembled by hand, for the fuzz targets
// and benchmarks that build a fixed program: instructions, literals, and
// forward and backward jumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/opcodes.h"

namespace zev::testing {

struct ProgramBuilder {
  std::vector<uint8_t> code;
  std::vector<uint8_t> literals;

  int here() const { return static_cast<int>(code.size() / 3); }
  void op(uint8_t opcode, int operand = 0) {
    code.push_back(opcode);
    code.push_back(static_cast<uint8_t>(operand & 0xFF));
    code.push_back(static_cast<uint8_t>((operand >> 8) & 0xFF));
  }
  // A literal already encoded, its end marker included.
  void push_literal(const std::vector<uint8_t>& encoded) {
    const auto offset = static_cast<uint32_t>(literals.size());
    literals.insert(literals.end(), encoded.begin(), encoded.end());
    op(zev::form_opcode(zev::Form::Literal, offset), static_cast<int>(offset & 0xFFFF));
  }
  // A literal's first byte carries the high bit that starts it; a first
  // character of 0x7F or above cannot, so it follows an 0xFF marker.
  void push_text(const std::string& text) {
    const uint32_t offset = static_cast<uint32_t>(literals.size());
    const auto first = static_cast<uint8_t>(text[0]);
    if (first < 0x7F) {
      literals.push_back(static_cast<uint8_t>(0x80 | first));
    } else {
      literals.push_back(0xFF);
      literals.push_back(first);
    }
    literals.insert(literals.end(), text.begin() + 1, text.end());
    literals.push_back(0);
    op(zev::form_opcode(zev::Form::Literal, offset), static_cast<int>(offset & 0xFFFF));
  }
  // A jump whose distance is patched by land().
  int jump(uint8_t opcode) {
    op(opcode);
    return here() - 1;
  }
  void land(int at) {
    const int distance = here() - at;
    code[3 * at + 1] = static_cast<uint8_t>(distance & 0xFF);
    code[3 * at + 2] = static_cast<uint8_t>((distance >> 8) & 0xFF);
  }
  void jump_back(int to) { op(zev::OP_JUMP, (to - here()) & 0xFFFF); }
};

}  // namespace zev::testing

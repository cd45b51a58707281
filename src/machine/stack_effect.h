// The value-stack effect of one instruction as counts: how many values it
// takes off and how many it puts on, from its opcode and operand. The pop
// and push columns of opcodes.def say the same in words, row by row.
#pragma once

#include <cstdint>
#include <optional>

namespace zev {

struct StackEffect {
  int pops;
  int pushes;
};

// What a REPORT_RECORD pops after a REPORT_LAYOUT of this operand: one
// value per column (the count in bits 7 and up) and, with subtotals
// (bit 2), the group key. The count lives in the report state, not in
// the instruction, so a reader of the code carries it from the layout.
int report_record_values(uint16_t layout_operand);

// The effect of the instruction; opcodes 0x80 and above are the built-in
// forms (a call, a literal push, a format setting). report_values is what
// a REPORT_RECORD pops (see above); other instructions ignore it. nullopt
// for an opcode the machine refuses and for an operand whose count the
// handler refuses.
std::optional<StackEffect> stack_effect(uint8_t opcode, uint16_t operand, int report_values = 0);

}  // namespace zev

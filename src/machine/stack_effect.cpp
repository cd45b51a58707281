// Pop and push counts of every opcode, as the handlers take and leave
// values; the rows that neither pop nor push fall to the end.
#include "machine/stack_effect.h"

#include <array>
#include <string_view>

#include "machine/instruction.h"
#include "machine/opcodes.h"

namespace zev {

namespace {

constexpr StackEffect effect(int pops, int pushes = 0) { return {pops, pushes}; }

constexpr auto kInvalid = [] {
  std::array<bool, 128> invalid{};
  for (int op = 0; op < 128; ++op) invalid[op] = std::string_view(kOpTable[op].name).starts_with("INVALID_");
  return invalid;
}();

int bits_set(unsigned v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

int report_record_values(uint16_t layout_operand) { return (layout_operand >> 7) + ((layout_operand & 4) ? 1 : 0); }

std::optional<StackEffect> stack_effect(uint8_t opcode, uint16_t operand, int report_values) {
  if (opcode >= 0x80) {
    switch (static_cast<Form>(opcode & 7)) {
      case Form::Call:
      case Form::SetFormat: return effect(0);
      case Form::Literal: return effect(0, 1);
    }
    return std::nullopt;
  }
  switch (opcode) {
    // Values made from nothing.
    case OP_TIME:
    case OP_INKEY:
    case OP_ROW_COL:
    case OP_DELETED:
    case OP_RECNO:
    case OP_EOF:
    case OP_DATE:
    case OP_SHORT_CONST:
    case OP_INT_CONST: return effect(0, 1);
    // Values made from others.
    case OP_PUSH_NAME:
    case OP_UNARY_OP:
    case OP_MACRO_EXPR:
    case OP_PEEK:
    case OP_MACRO_SUBST: return effect(1, 1);
    case OP_BINARY_OP: return effect(2, 1);
    case OP_SUBSTR:
    case OP_STR: return effect(3, 1);

    // A fixed number of values used up.
    case OP_JUMP_IF_FALSE:
    case OP_DISPLAY_VALUE:
    case OP_APPEND_FROM_BEGIN:
    case OP_GOTO_RECORD:
    case OP_COPY_STRUCTURE_EXTENDED:
    case OP_DELETE_FILE:
    case OP_LOAD:
    case OP_FIND:
    case OP_SET_CALL_TO:
    case OP_SET_DEFAULT_TO:
    case OP_SET_MARGIN_TO:
    case OP_NEXT_N:
    case OP_RESTORE_FROM: return effect(1);
    case OP_CREATE_FROM:
    case OP_INDEX_ON:
    case OP_REPLACE:
    case OP_RENAME:
    case OP_SORT: return effect(2);

    // Counts the operand gives.
    case OP_STORE: return effect(1 + operand);
    case OP_RELEASE:
    case OP_SET_INDEX_TO:
    case OP_QUIT:
    case OP_COUNT_RESULT: return effect(operand);
    case OP_JOIN_BEGIN:
    case OP_COPY_STRUCTURE: return effect(operand + 1);
    case OP_TOTAL_BEGIN: return effect(operand + 2);
    case OP_UPDATE: return effect(2 * (operand & 0x3F) + ((operand >> 6) & 0x3F) + 2);
    case OP_COPY_BEGIN: {
      const int kind = operand >> 6;
      if (kind > 3) return std::nullopt;
      return effect((operand & 0x3F) + 1 + (kind >= 2 ? 1 : 0));
    }
    case OP_AT_SAY_GET: return effect(bits_set(operand & 0x0F) + 2);  // the bits' values, column, row
    case OP_ACCEPT:
    case OP_INPUT: return effect(operand == 1 ? 2 : 1);
    case OP_WAIT:
    case OP_CALL_MEMORY:
    case OP_RELEASE_ALL: return effect(operand != 0 ? 1 : 0);
    case OP_SAVE_TO: return effect(operand != 0 ? 2 : 1);
    case OP_SKIP:
    case OP_RESET: return effect(operand == 0 ? 1 : 0);
    case OP_SET_TO: return effect(operand <= 2 ? 1 : 0);
    case OP_USE: return effect(operand & 0x0F);
    case OP_LIST_FILES: return effect(bits_set(operand & 3));
    case OP_POKE: return effect((operand > 0 ? operand - 1 : 0) + 1);  // the bytes, then the address
    case OP_SET_COLOR:
      if (operand > 2) return std::nullopt;
      return effect(operand);
    case OP_SUM_ADD:
      if (operand < 1 || operand > 5) return std::nullopt;
      return effect(operand);
    case OP_SUM_RESULT: {
      const int n = operand & ~8;
      if (operand > 8 + 5 || n < 1 || n > 5) return std::nullopt;
      return effect((operand & 8) ? n : 0);
    }
    case OP_REPORT_LAYOUT:
      // Heading line count, four values per column, the subtotal heading,
      // then title, page width, lines per page and margin.
      return effect(1 + 4 * (operand >> 7) + ((operand & 4) ? 1 : 0) + 4);
    case OP_REPORT_RECORD: return effect(report_values);
    default: break;
  }
  if (kInvalid[opcode]) return std::nullopt;
  return effect(0);
}

}  // namespace zev

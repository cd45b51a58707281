// The stack-effect model against the opcode table's words, row by row:
// a row whose pop text is a plain list pops that many values whatever the
// operand; a row whose count depends on the operand has cases worked out
// from its text; every row that pushes pushes one value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/instruction.h"
#include "machine/opcodes.h"
#include "machine/stack_effect.h"

namespace zev {
namespace {

constexpr uint16_t kOperands[] = {0, 1, 2, 3, 5, 7, 8, 13, 64, 129, 255, 4096, 0xFFFF};

// Values a plain pop text names: "-" none, else one per ", " ("B, then A").
int listed(std::string_view text) {
  if (text == "-") return 0;
  int n = 1;
  for (size_t at = text.find(", "); at != std::string_view::npos; at = text.find(", ", at + 1)) ++n;
  return n;
}

bool invalid(int op) { return std::string_view(kOpTable[op].name).starts_with("INVALID_"); }

constexpr int kRefused = -1;
struct Pops {
  uint16_t operand;
  int pops;  // kRefused: the handler refuses the operand
};

// The rows whose pop count the operand sets, each case from the row's text.
const std::map<Op, std::vector<Pops>> kByOperand = {
    {OP_JOIN_BEGIN, {{0, 1}, {3, 4}}},                       // n names, then the target
    {OP_UPDATE, {{0, 2}, {2, 6}, {3 * 64 + 1, 7}, {4096 + 1, 4}}},  // 2r + a + key + file
    {OP_STORE, {{1, 2}, {3, 4}}},                            // the value, then n names
    {OP_AT_SAY_GET, {{0, 2}, {8, 3}, {8 + 4, 4}, {2, 3}, {2 + 1, 4}, {15, 6}}},
    {OP_TOTAL_BEGIN, {{0, 2}, {2, 4}}},                      // n names, key, target
    {OP_COPY_BEGIN, {{0, 1}, {3, 4}, {64 + 2, 3}, {128, 2}, {192 + 1, 3}, {256, kRefused}}},
    {OP_ACCEPT, {{0, 1}, {1, 2}}},
    {OP_INPUT, {{0, 1}, {1, 2}}},
    {OP_SET_COLOR, {{0, 0}, {1, 1}, {2, 2}, {3, kRefused}}},
    {OP_COUNT_RESULT, {{0, 0}, {1, 1}, {2, 2}}},
    {OP_WAIT, {{0, 0}, {1, 1}}},
    {OP_LIST_FILES, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
    {OP_RELEASE_ALL, {{0, 0}, {1, 1}, {2, 1}}},
    {OP_RELEASE, {{0, 0}, {4, 4}}},
    {OP_SUM_RESULT, {{3, 0}, {8 + 3, 3}, {8 + 5, 5}, {0, kRefused}, {14, kRefused}}},
    {OP_USE, {{0, 0}, {1, 1}, {3, 3}, {0x13, 3}}},           // low 4 bits: indexes + 1
    {OP_SET_TO, {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}},
    {OP_SET_INDEX_TO, {{0, 0}, {2, 2}}},
    // heading lines; 4 per column; the subtotal heading; title, width, lines, margin
    {OP_REPORT_LAYOUT, {{0, 5}, {2 * 128, 13}, {3 * 128 + 4 + 2, 18}}},
    {OP_SUM_ADD, {{1, 1}, {5, 5}, {0, kRefused}, {6, kRefused}}},
    {OP_CALL_MEMORY, {{0, 0}, {1, 1}}},
    {OP_SKIP, {{0, 1}, {1, 0}}},
    {OP_QUIT, {{0, 0}, {2, 2}}},
    {OP_RESET, {{0, 1}, {1, 0}}},
    {OP_SAVE_TO, {{0, 1}, {1, 2}, {2, 2}}},
    {OP_POKE, {{1, 1}, {4, 4}}},                             // 1 + n: n bytes, the address
    {OP_COPY_STRUCTURE, {{0, 1}, {2, 3}}},
    {OP_REPORT_RECORD, {}},                                  // below: from the layout
};

TEST(StackEffect, EveryRowAgreesWithItsText) {
  for (int op = 0; op < 128; ++op) {
    const OpInfo& row = kOpTable[op];
    SCOPED_TRACE(row.name);
    for (uint16_t operand : kOperands) {
      const auto e = stack_effect(static_cast<uint8_t>(op), operand);
      if (invalid(op)) {
        EXPECT_FALSE(e) << "an invalid opcode has no effect";
        continue;
      }
      if (!e) continue;  // a refused operand: only the rows below may refuse
      EXPECT_EQ(e->pushes, std::string_view(row.pushes) == "-" ? 0 : 1) << "operand " << operand;
      if (kByOperand.count(static_cast<Op>(op)) == 0) {
        EXPECT_EQ(e->pops, listed(row.pops)) << "operand " << operand << ": \"" << row.pops << "\"";
      }
    }
    if (!invalid(op) && kByOperand.count(static_cast<Op>(op)) == 0) {
      for (uint16_t operand : kOperands) EXPECT_TRUE(stack_effect(static_cast<uint8_t>(op), operand)) << operand;
    }
  }
}

TEST(StackEffect, CountsTheOperandGives) {
  for (const auto& [op, cases] : kByOperand) {
    SCOPED_TRACE(kOpTable[op].name);
    // Each such row says in words that a count or a bit decides.
    EXPECT_NE(listed(kOpTable[op].pops), 0);
    for (const Pops& c : cases) {
      const auto e = stack_effect(op, c.operand);
      if (c.pops == kRefused) {
        EXPECT_FALSE(e) << "operand " << c.operand;
        continue;
      }
      ASSERT_TRUE(e) << "operand " << c.operand;
      EXPECT_EQ(e->pops, c.pops) << "operand " << c.operand;
    }
  }
  // REPORT_RECORD pops what the layout set up: the column values and, with
  // subtotals, the key.
  const struct {
    uint16_t layout;
    int pops;
  } report[] = {{1 * 128, 1}, {3 * 128, 3}, {3 * 128 + 4, 4}, {24 * 128 + 4 + 2 + 1, 25}};
  for (const auto& r : report) {
    const auto e = stack_effect(OP_REPORT_RECORD, 0, report_record_values(r.layout));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pops, r.pops) << "layout " << r.layout;
    EXPECT_EQ(e->pushes, 0);
  }
}

TEST(StackEffect, BuiltInForms) {
  const struct {
    uint8_t opcode;
    bool known;
    int pushes;
  } forms[] = {
      {form_opcode(Form::Call, 0x12345), true, 0},
      {form_opcode(Form::Literal, 0xFFFFF), true, 1},
      {form_opcode(Form::SetFormat, 7), true, 0},
      {0x83, false, 0},
      {0xFF, false, 0},
  };
  for (const auto& f : forms) {
    const auto e = stack_effect(f.opcode, 0);
    ASSERT_EQ(e.has_value(), f.known) << int(f.opcode);
    if (!e) continue;
    EXPECT_EQ(e->pops, 0);
    EXPECT_EQ(e->pushes, f.pushes);
  }
}

}  // namespace
}  // namespace zev

// The program machine: start-up, the two pagers, the dispatch loop and its
// built-in forms, invalid opcodes and no-ops, the value stack's guards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/opcodes.h"
#include "machine/startup.h"
#include "machine_fixture.h"
#include "values/value_stack.h"

namespace zev::testing {
namespace {

constexpr uint8_t kNop = OP_NOP_04;
Ins out(char c) { return {OP_OUT_CHAR, static_cast<uint16_t>(static_cast<uint8_t>(c))}; }
Ins jump(int from, int to) { return {OP_JUMP, static_cast<uint16_t>(static_cast<int16_t>(to - from))}; }
const Ins kQuit{OP_QUIT, 0};

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

using Machine_ = MachineTest;

TEST_F(Machine_, CodePagesAreReadOnlyWhenFirstNeededAndEvictedLeastRecentlyUsed) {
  // Instruction 0 jumps into page 0's body, which runs through pages 0-6
  // (page 6 evicts page 0) and jumps back to page 0, which is read again.
  std::vector<Ins> code(3074, Ins{kNop});
  code[0] = jump(0, 3);
  code[1] = out('E');
  code[2] = kQuit;
  code[3] = out('A');
  code[511] = out('B');
  code[512] = out('C');
  code[3072] = out('D');
  code[3073] = jump(3073, 1);
  write_program(code);
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(first_line(screen()), "ABCDE");
  // Start-up reads the code file once and the literal file once; then page 6
  // and page 0 again.
  EXPECT_EQ(fault_.reads, 4);
  EXPECT_EQ(fault_.seeks, 2);
}

TEST_F(Machine_, PagingErrorsNameOverlay) {
  struct Case {
    FaultPlatform::Kind kind;
    int nth;
    const char* message;
  } cases[] = {
      {FaultPlatform::Kind::Read, 3, "Error reading file  : OVERLAY !"},
      {FaultPlatform::Kind::Seek, 1, "Error positioning in file :  OVERLAY !"},
  };
  for (const Case& c : cases) {
    std::vector<Ins> code(3073, Ins{kNop});
    code[3072] = kQuit;
    write_program(code);
    fault_.fail(c.kind, c.nth);
    EXPECT_EQ(run(), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
  }
}

TEST_F(Machine_, LiteralsOfEveryWindowAndEncoding) {
  // A 257-byte literal (with its terminator) starting at byte 2047 of a
  // window lies whole in that window; a second literal needs window 1.
  std::vector<uint8_t> lit(2048 + 2047 + 300, 0);
  lit[0] = 0xFF;  // escaped first character 0xB0
  lit[1] = 0xB0;
  lit[2] = 'A';
  lit[3] = 'B';
  lit[4] = 0;
  lit[5] = 0xC1;  // 'A' then 'B'
  lit[6] = 'B';
  lit[7] = 0;
  lit[8] = 0x42;  // number header with bit 6 set: 2 decimals, 1 integer digit
  lit[9] = 0x81;
  lit[10] = '3';
  lit[11] = '2';
  lit[12] = '5';
  lit[13] = 0;
  size_t big = 2048 + 2047;
  lit[big] = 0x80 | 'x';
  for (int i = 1; i < 256; ++i) lit[big + i] = 'y';
  lit[big + 256] = 0;
  auto push = [](uint32_t offset) {
    return Ins{form_opcode(Form::Literal, offset), static_cast<uint16_t>(offset & 0xFFFF)};
  };
  write_program({push(0), push(5), push(8), push(big), kQuit}, lit);
  EXPECT_EQ(run(), kExitQuit);
  ValueStack& s = machine_->stack;
  std::vector<uint8_t> bytes(s.block + 1, s.block + s.top + 1);
  std::vector<uint8_t> expect = {'C', 0xB0, 'A', 'B', 0, 'C', 'A', 'B', 0, 0xCE, 0x82, 0x81, '3', '2', '5', 0};
  ASSERT_GE(bytes.size(), expect.size() + 258);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expect.size()), expect);
  std::vector<uint8_t> tail(bytes.begin() + expect.size(), bytes.end());
  EXPECT_EQ(tail.size(), 258u);  // tag, 256 characters, terminator
  EXPECT_EQ(tail[0], 'C');
  EXPECT_EQ(tail[1], 'x');
  EXPECT_EQ(tail[256], 'y');
  EXPECT_EQ(tail[257], 0);
  // Literal pages 0 and 1 are both resident now.
  EXPECT_EQ(machine_->literals.tag[machine_->literals.lru[0]], 1);
}

// Literals are made into values once and copied from then on: pushed
// again, each gives the value it gave the first time, also when more
// literals are in use than are kept, and when one is too long to keep.
TEST_F(Machine_, LiteralsPushedAgainGiveTheSameValues) {
  std::vector<uint8_t> lit;
  std::vector<uint32_t> offsets;
  auto add = [&](std::vector<uint8_t> bytes) {
    offsets.push_back(static_cast<uint32_t>(lit.size()));
    lit.insert(lit.end(), bytes.begin(), bytes.end());
  };
  add({0xFF, 0xB0, 'A', 'B', 0});         // escaped first character
  add({0x80, 'Z', 0});                    // a first character of code 0
  add({0x42, 0x81, '3', '2', '5', 0});    // 3.25
  add({0x00, 0x80, 0});                   // a number without digits
  std::vector<uint8_t> long_text(40, 'q');  // longer than a kept value
  long_text[0] = 0x80 | 'Q';
  long_text.push_back(0);
  add(long_text);
  for (int i = 0; i < 150; ++i) add({static_cast<uint8_t>(0x80 | 'L'), static_cast<uint8_t>('0' + i / 10 % 10),
                                     static_cast<uint8_t>('0' + i % 10), 0});
  auto push = [](uint32_t offset) { return Ins{form_opcode(Form::Literal, offset), static_cast<uint16_t>(offset)}; };
  std::vector<Ins> once, twice;
  for (uint32_t o : offsets) once.push_back(push(o));
  twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  once.push_back(kQuit);
  twice.push_back(kQuit);
  write_program(once, lit);
  ASSERT_EQ(run(), kExitQuit);
  const std::vector<uint8_t> first(machine_->stack.block + 1, machine_->stack.block + machine_->stack.top + 1);
  write_program(twice, lit);
  ASSERT_EQ(run(), kExitQuit);
  std::vector<uint8_t> want = first;
  want.insert(want.end(), first.begin(), first.end());
  EXPECT_EQ(std::vector<uint8_t>(machine_->stack.block + 1, machine_->stack.block + machine_->stack.top + 1), want);
}

// A literal pushed for ever, from the second time on as the value it was
// made into, fills the stack up to the GET list with whole values and then
// the bytes of one more that fit, as the first push would.
// (Nine bytes a value: one of them would end exactly on the GET list's
// first byte.)
TEST_F(Machine_, AKeptLiteralThatReachesTheGetListStopsWhereTheFirstWould) {
  const std::vector<uint8_t> lit = {0x80 | 'A', 'B', 'C', 'D', 'E', 'F', 'G', 0};
  write_program({{form_opcode(Form::Literal, 0), 0}, {OP_JUMP, 0xFFFF}}, lit);
  EXPECT_EQ(run(), kExitError);
  EXPECT_NE(screen().find("Editor stack overflow !"), std::string::npos);
  const ValueStack& s = machine_->stack;
  ASSERT_EQ((kValueStackSize - 1) % 9, 0);
  EXPECT_EQ(s.top, s.get_low - 1);
  const uint8_t value[] = {'C', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 0};
  for (int i = 1; i <= s.top; ++i) ASSERT_EQ(s.block[i], value[(i - 1) % 9]) << "byte " << i;
}

// The same for a name looked up for ever: when the name's own text would
// reach the GET list, it is pushed as text as far as it fits, as a name
// taken for the first time is.
TEST_F(Machine_, AKeptNameThatReachesTheGetListIsPushedAsText) {
  const std::vector<uint8_t> lit = {0x80 | 'X', 'Y', 'Z', 'Z', 'Y', 'X', 'Y', 'Z', 'Z', 0,
                                    0x80 | 'x', 'y', 'z', 'z', 'y', 'x', 'y', 'z', 'z', 0};
  write_program({{form_opcode(Form::Literal, 0), 0},
                 {OP_SHORT_CONST, 0x180},  // .T.
                 {OP_STORE, 1},
                 {form_opcode(Form::Literal, 10), 10},
                 {OP_PUSH_NAME, 3},
                 {OP_JUMP, 0xFFFE}},
                lit);
  EXPECT_EQ(run(), kExitError);
  EXPECT_NE(screen().find("Editor stack overflow !"), std::string::npos);
  const ValueStack& s = machine_->stack;
  std::vector<uint8_t> want;
  while (static_cast<int>(want.size()) + 11 < s.get_low) want.insert(want.end(), {'L', 'T', 0});
  const uint8_t name[] = {'C', 'x', 'y', 'z', 'z', 'y', 'x', 'y', 'z', 'z', 0};
  for (int i = 0; static_cast<int>(want.size()) + 1 < s.get_low; ++i) want.push_back(name[i]);
  EXPECT_EQ(std::vector<uint8_t>(s.block + 1, s.block + s.top + 1), want);
}

// Names taken from literals are keyed once: looked up again, each finds
// its own variable, also with more names than are kept.
TEST_F(Machine_, NamesLookedUpAgainFindTheirOwnVariables) {
  std::vector<uint8_t> lit;
  std::vector<Ins> code;
  auto push = [](uint32_t offset) { return Ins{form_opcode(Form::Literal, offset), static_cast<uint16_t>(offset)}; };
  std::vector<uint32_t> upper, lower;
  for (int i = 0; i < 90; ++i) {
    const uint8_t d1 = static_cast<uint8_t>('0' + i / 10), d2 = static_cast<uint8_t>('0' + i % 10);
    upper.push_back(static_cast<uint32_t>(lit.size()));
    lit.insert(lit.end(), {0x80 | 'V', d1, d2, 0});
    lower.push_back(static_cast<uint32_t>(lit.size()));
    lit.insert(lit.end(), {0x80 | 'v', d1, d2, 0});
  }
  for (int i = 0; i < 90; ++i) {
    code.push_back(push(upper[i]));
    code.push_back({OP_INT_CONST, static_cast<uint16_t>(1000 + i)});
    code.push_back({OP_STORE, 1});
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 90; i += 3) {
      code.push_back(push(lower[i]));
      code.push_back({OP_PUSH_NAME, static_cast<uint16_t>(round == 0 ? 0 : 3)});
    }
  }
  code.push_back(kQuit);
  write_program(code, lit);
  ASSERT_EQ(run(), kExitQuit);
  std::vector<uint8_t> want;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 90; i += 3) {
      const std::string n = std::to_string(1000 + i);
      want.insert(want.end(), {0xCE, 0x80, 0x84});
      want.insert(want.end(), n.begin(), n.end());
      want.push_back(0);
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(machine_->stack.block + 1, machine_->stack.block + machine_->stack.top + 1), want);
}

TEST_F(Machine_, DamagedNumericLiteralsAreRefused) {
  // Each literal at offset 0: digits that are not digits (the bytes on
  // either side of the digits, and one with bit 7 set, in the first or a
  // later eight of a longer number), fewer or more digits than the headers
  // count, a second header without bit 7.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x01, 0x81, '1', '/', 0},
      {0x02, 0x81, '1', '2', 0},
      {0x00, 0x81, '1', '2', 0},
      {0x00, 0x01, '1', 0},
      {0x00, 0x84, '1', ':', '3', '4', 0},
      {0x00, 0x83, 0xB1, '2', '3', 0},
      {0x02, 0x8A, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '/', 0},
      {0x00, 0x89, '1', '2', '3', '4', '5', '6', '7', '8', 0xB9, 0}};
  for (const auto& lit : damaged) {
    write_program({{form_opcode(Form::Literal, 0), 0}, kQuit}, lit);
    EXPECT_EQ(run(), kExitError);
    EXPECT_NE(screen().find("Unrecognizable dCode"), std::string::npos);
  }
}

TEST_F(Machine_, InvalidOpcodesAndUndefinedFormsReportError25) {
  const uint8_t invalid[] = {0x01, 0x08, 0x0B, 0x1A, 0x39, 0x42, 0x43, 0x48, 0x56, 0x69,
                             0x83, 0x84, 0x85, 0x86, 0x87, 0xFF};
  for (uint8_t op : invalid) {
    write_program({out('a'), {op, 0}, out('b'), kQuit});
    EXPECT_EQ(run(), kExitError) << int(op);
    std::string s = screen();
    EXPECT_EQ(first_line(s), "a") << int(op);
    EXPECT_NE(s.find("Unrecognizable dCode, incompatible OV1 file !"), std::string::npos) << int(op);
  }
}

TEST_F(Machine_, NoOpsDoNothing) {
  write_program({out('a'), {0x04, 7}, {0x0D, 1}, {0x38}, {0x49}, {0x62}, {0x70, 0xFFFF}, out('b'), kQuit});
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(first_line(screen()), "ab");
  EXPECT_EQ(stack_depth(), 0);
}

TEST_F(Machine_, JumpDistancesCountFromTheJumpItself) {
  // Distance 1 is the next instruction; -1 re-executes the one before.
  write_program({jump(0, 1), out('x'), {OP_INT_CONST, 7}, {OP_JUMP, 0xFFFF}});
  EXPECT_EQ(run(41), kExitError);  // ended by the step limit
  EXPECT_EQ(first_line(screen()), "x");
  // 41 steps: the jump, the output, then pushes and jumps back in turn,
  // of which 20 are pushes.
  EXPECT_EQ(stack_depth(), 20);
}

TEST_F(Machine_, FormsSetFormatAddressAndCallPushesReturn) {
  write_program({{0x9A, 0x1234}, kQuit});
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(machine_->regs.format_address, 0x31234u);
  EXPECT_TRUE(machine_->flags.test(9));

  // A call goes to its 20-bit target and leaves counter + 1 on the return
  // stack.
  write_program({{form_opcode(Form::Call, 2), 2}, out('n'), kQuit});
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(first_line(screen()), "");
  ASSERT_EQ(machine_->control.depth, 1);
  EXPECT_EQ(machine_->control.return_stack[0], 1u);
}

TEST_F(Machine_, ThirtyFirstNestedCallIsAFatalError) {
  write_program({{form_opcode(Form::Call, 0), 0}});
  EXPECT_EQ(run(), kExitError);
  EXPECT_EQ(machine_->control.depth, 30);
  EXPECT_NE(screen().find("more than 30 nested procedure calls !"), std::string::npos);
}

TEST_F(Machine_, ValueStackGuards) {
  // Popping an empty stack is not valid dCode.
  write_program({{OP_DISPLAY_VALUE}});
  EXPECT_EQ(run(), kExitError);
  EXPECT_NE(screen().find("Unrecognizable dCode"), std::string::npos);

  // Pushing for ever stops before the GET list's first byte.
  write_program({{OP_INT_CONST, 12345}, {OP_JUMP, 0xFFFF}});
  EXPECT_EQ(run(), kExitError);
  EXPECT_NE(screen().find("Editor stack overflow !"), std::string::npos);
  EXPECT_LT(machine_->stack.top, machine_->stack.get_low);
}

TEST_F(Machine_, ShortAndIntegerConstants) {
  write_program({{OP_SHORT_CONST, 0x4142},
                 {OP_SHORT_CONST, 0x0041},
                 {OP_SHORT_CONST, 0},
                 {OP_SHORT_CONST, 0x180},
                 {OP_SHORT_CONST, 0x80},
                 {OP_INT_CONST, 0},
                 {OP_INT_CONST, 65535},
                 {OP_INT_CONST, 1},
                 {OP_INT_CONST, 9},
                 {OP_INT_CONST, 10},
                 kQuit});
  EXPECT_EQ(run(), kExitQuit);
  ValueStack& s = machine_->stack;
  std::vector<uint8_t> bytes(s.block + 1, s.block + s.top + 1);
  std::vector<uint8_t> expect = {'C', 'A', 'B', 0, 'C', 'A', 0, 'C', 0, 'L', 'T', 0, 'L', 'F', 0,
                                 0xCE, 0x80, 0xC0, 0, 0xCE, 0x80, 0x85, '6', '5', '5', '3', '5', 0,
                                 0xCE, 0x80, 0x81, '1', 0, 0xCE, 0x80, 0x81, '9', 0, 0xCE, 0x80, 0x82, '1', '0', 0};
  EXPECT_EQ(bytes, expect);
}

TEST_F(Machine_, DisplayValueAndCharacterOutput) {
  std::vector<uint8_t> lit = {0x80 | 'H', 'i', 0, 0x02, 0x82, '1', '2', '5', '0', 0};
  auto push = [](uint32_t offset) { return Ins{form_opcode(Form::Literal, offset), static_cast<uint16_t>(offset)}; };
  write_program({push(0), {OP_DISPLAY_VALUE}, push(3), {OP_DISPLAY_VALUE}, {OP_SHORT_CONST, 0x180},
                 {OP_DISPLAY_VALUE}, {OP_OUT_CHAR, 13}, out('z'), kQuit},
                lit);
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(screen().substr(0, 16), "Hi  12.50 .T.\nz\n");
}

TEST_F(Machine_, VideoModeAtStartIsKeptOrSwitchedAndRestored) {
  struct Case {
    int at_start, during, after;
  } cases[] = {{7, 7, 7}, {3, 3, 3}, {2, 3, 2}};
  for (const Case& c : cases) {
    write_program({kQuit});
    headless_.scr_set_mode(c.at_start);
    EXPECT_EQ(run(), kExitQuit);
    EXPECT_EQ(machine_->console.video_mode, c.during);
    EXPECT_EQ(headless_.scr_get_mode(), c.after);
  }
}

TEST_F(Machine_, ShortCodeFileStartsNormally) {
  write_program({out('k'), kQuit});
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(first_line(screen()), "k");
}

TEST_F(Machine_, BytesBeyondShortProgramFilesReadAsZero) {
  // Memory that held something else before start-up must not show through
  // past the end of either file: a program that runs off its end then
  // meets zero bytes every time, never whatever the memory held.
  write_program({out('k'), kQuit}, {'A', 'B'});
  machine_ = std::make_unique<Machine>(fault_);
  std::memset(machine_->code.slots, 0xAA, sizeof machine_->code.slots);
  std::memset(machine_->literals.slots, 0xAA, sizeof machine_->literals.slots);
  const char* argv[] = {"zev", dir_.c_str(), nullptr};
  EXPECT_EQ(zev_run_machine(*machine_, 2, argv), kExitQuit);
  const uint8_t* code = &machine_->code.slots[0][0];
  for (size_t i = 6; i < sizeof machine_->code.slots; ++i) ASSERT_EQ(code[i], 0) << i;
  const uint8_t* lit = machine_->literals.slots[0];
  EXPECT_EQ(lit[0], 'A');
  for (int i = 2; i < kLiteralWindowBytes; ++i) ASSERT_EQ(lit[i], 0) << i;
}

TEST(SystemDate, FollowsTheDateOrder) {
  char text[9];
  format_system_date(text, DateParts{1987, 3, 5}, 0);
  EXPECT_STREQ(text, "03/05/87");
  format_system_date(text, DateParts{1987, 3, 5}, 1);
  EXPECT_STREQ(text, "05/03/87");
  format_system_date(text, DateParts{2000, 12, 31}, 0);
  EXPECT_STREQ(text, "12/31/00");
}

}  // namespace
}  // namespace zev::testing

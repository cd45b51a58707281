// The compiler's checks on its own code: hand-built procedures that keep
// or break the stack depth, jump and literal window invariants, and whole
// compiles whose code is broken on purpose just before placement, which
// must end in the error at the statement's line with nothing written.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "compiler/invariants.h"
#include "compiler/program_state.h"
#include "compiler_fixture.h"
#include "machine/opcodes.h"
#include "test_files.h"

namespace zev::testing {
namespace {

using compiler::Fix;
using compiler::Fragment;

compiler::Ins op(uint8_t code, uint32_t value = 0) { return {code, value}; }
// A jump to a label of the procedure.
compiler::Ins to(uint8_t code, int label) { return {code, 0, Fix::Label, label}; }
// A jump by a distance written into the operand.
compiler::Ins by(uint8_t code, int distance) { return {code, static_cast<uint16_t>(static_cast<int16_t>(distance))}; }
compiler::Ins literal(uint32_t offset) { return {0x81, offset, Fix::Literal}; }

constexpr uint32_t kTrue = 0x180;

struct Case {
  const char* name;
  Fragment code;
  std::vector<compiler::MapEntry> map;  // line, first instruction
  std::vector<size_t> labels;
  const char* message;  // "" when every invariant holds
};

// A literal file of 2400 bytes of 'A' whose 0 bytes are at the given offsets.
dcode::Bytes literal_file(std::initializer_list<size_t> zeros) {
  dcode::Bytes b(2400, 'A');
  for (size_t z : zeros) b[z] = 0;
  return b;
}

std::string checked(const Case& c, const dcode::Bytes& literals) {
  std::deque<compiler::Procedure> procs(1);
  compiler::Procedure& p = procs[0];
  p.name = "MAIN.PRG";
  p.code = c.code;
  p.map = c.map;
  p.labels = c.labels;
  compiler::Diagnostics d;
  const bool ok = compiler::check_invariants(p, procs, literals, d);
  EXPECT_EQ(ok, d.errors == 0) << c.name;
  return d.format();
}

// Twelve layout values before a REPORT_LAYOUT of two columns with
// subtotals: heading lines, 4 per column, the subtotal heading, title,
// width, lines, margin. Its REPORT_RECORD then pops the two columns and the key.
Fragment report_head() {
  Fragment f{op(OP_REPORT_BEGIN)};
  for (int i = 0; i < 14; ++i) f.push_back(op(OP_INT_CONST, 1));
  f.push_back(op(OP_REPORT_LAYOUT, 2 * 128 + 4));
  return f;
}
Fragment with(Fragment f, std::initializer_list<compiler::Ins> more) {
  f.insert(f.end(), more);
  return f;
}

TEST(CompilerInvariants, StackDepth) {
  const char* const kDepth = "MAIN.PRG:%d: error: internal compiler fault (stack depth): ";
  auto at = [&](int line, const std::string& what) {
    char head[96];
    std::snprintf(head, sizeof head, kDepth, line);
    return head + what + "\n";
  };
  const Case cases[] = {
      {"a statement that pushes and pops", {op(OP_INT_CONST, 1), op(OP_DISPLAY_VALUE), op(OP_RETURN)}, {{1, 0}, {2, 2}}, {}, ""},
      {"a value left for the next statement", {op(OP_INT_CONST, 1), op(OP_RETURN)}, {{1, 0}, {2, 1}}, {}, "leaves"},
      {"a value taken that was never pushed", {op(OP_DISPLAY_VALUE), op(OP_RETURN)}, {{1, 0}, {2, 1}}, {}, "takes"},
      {"IF and ELSE branches that agree",
       {op(OP_SHORT_CONST, kTrue), to(OP_JUMP_IF_FALSE, 0), op(OP_INT_CONST, 1), to(OP_JUMP, 1), op(OP_INT_CONST, 2),
        op(OP_DISPLAY_VALUE), op(OP_RETURN)},
       {{5, 0}}, {4, 5}, ""},
      {"a branch that pushes where the other does not",
       {op(OP_SHORT_CONST, kTrue), to(OP_JUMP_IF_FALSE, 0), op(OP_INT_CONST, 1), op(OP_RETURN)}, {{5, 0}}, {3}, "join"},
      {"a loop whose back edge brings one value more",
       {op(OP_INT_CONST, 1), op(OP_SHORT_CONST, kTrue), to(OP_JUMP_IF_FALSE, 1), op(OP_INT_CONST, 2), to(OP_JUMP, 0),
        op(OP_DISPLAY_VALUE), op(OP_RETURN)},
       {{7, 0}}, {1, 5}, "loop"},
      {"RETURN with a value on the stack", {op(OP_INT_CONST, 1), op(OP_RETURN)}, {{3, 0}}, {}, "return"},
      {"QUIT TO pops its texts, then the run ends",
       {op(OP_SHORT_CONST, 'A'), op(OP_QUIT, 1), op(OP_QUIT, 0)}, {{2, 0}}, {}, ""},
      {"an operand the run-time refuses", {op(OP_SHORT_CONST, 1), op(OP_SUM_ADD, 0), op(OP_RETURN)}, {{4, 0}}, {}, "refused"},
      {"REPORT_RECORD pops as many values as the layout has columns, and the key",
       with(report_head(), {op(OP_INT_CONST, 1), op(OP_INT_CONST, 2), op(OP_INT_CONST, 3), op(OP_REPORT_RECORD),
                            op(OP_REPORT_END), op(OP_RETURN)}),
       {{6, 0}}, {}, ""},
      {"REPORT_RECORD short of the key",
       with(report_head(), {op(OP_INT_CONST, 1), op(OP_INT_CONST, 2), op(OP_REPORT_RECORD), op(OP_RETURN)}), {{6, 0}},
       {}, "report"},
      // LOCATE's search: a routine called inside the statement, re-entered
      // through the exit target it marks, the scope counter's exit through slot 0.
      {"a search routine and its exit targets",
       {to(OP_MARK_EXIT_1, 0), to(0x80, 2), to(OP_JUMP, 3), to(OP_MARK_EXIT_0, 1), op(OP_SCOPE_STEP_2, 0),
        to(OP_SKIP_JUMP_AT_END, 1), op(OP_SHORT_CONST, kTrue), to(OP_JUMP_IF_FALSE, 0), op(OP_RETURN), op(OP_RETURN),
        op(OP_RETURN)},
       {{8, 0}, {9, 10}}, {3, 9, 6, 10}, ""},
      {"a search routine that leaves its condition",
       {to(0x80, 0), to(OP_JUMP, 1), op(OP_SHORT_CONST, kTrue), op(OP_RETURN), op(OP_RETURN)}, {{8, 0}}, {2, 4},
       "search"},
      // JOIN's steps pass over the next instruction at the end of an area.
      {"a step that passes over the next instruction",
       {op(OP_SCRATCH_STEP, 2), by(OP_JUMP, -1), op(OP_INT_CONST, 1), op(OP_DISPLAY_VALUE), op(OP_RETURN)}, {{3, 0}}, {},
       ""},
  };
  const std::map<std::string, std::string> expected = {
      {"leaves", at(1, "the statement leaves 1 value on the value stack")},
      {"takes", at(1, "an instruction takes 1 value where the statement has pushed 0")},
      {"join", at(5, "paths meet with 0 values and 1 value on the stack")},
      {"loop", at(7, "paths meet with 1 value and 2 values on the stack")},
      {"return", at(3, "RETURN leaves 1 value on the value stack")},
      {"refused", at(4, "an instruction the run-time refuses (opcode 89, operand 0)")},
      {"report", at(6, "an instruction takes 3 values where the statement has pushed 2")},
      {"search", at(8, "RETURN leaves 1 value on the value stack")},
  };
  for (const Case& c : cases) {
    const std::string want = *c.message ? expected.at(c.message) : "";
    EXPECT_EQ(checked(c, {}), want) << c.name;
  }
}

TEST(CompilerInvariants, JumpsStayInTheirProcedure) {
  const std::string head = "MAIN.PRG:1: error: internal compiler fault (jump inside its procedure): ";
  const Case cases[] = {
      {"forward past the end", {by(OP_JUMP, 5), op(OP_RETURN)}, {{1, 0}}, {},
       "a jump to instruction 5 leaves its procedure of 2 instructions"},
      {"backward before the start", {op(OP_SHORT_CONST, kTrue), by(OP_JUMP_IF_FALSE, -3), op(OP_RETURN)}, {{1, 0}}, {},
       "a jump to instruction -2 leaves its procedure of 3 instructions"},
      {"to the first instruction after the procedure", {op(OP_SHORT_CONST, kTrue), to(OP_JUMP_IF_FALSE, 0), op(OP_RETURN)},
       {{1, 0}}, {3}, "a jump to instruction 3 leaves its procedure of 3 instructions"},
      {"to a label never placed", {to(OP_JUMP, 0), op(OP_RETURN)}, {{1, 0}}, {SIZE_MAX},
       "a jump to a label that is never placed"},
      {"off the end without RETURN", {op(OP_INT_CONST, 1), op(OP_DISPLAY_VALUE)}, {{1, 0}}, {},
       "the code runs past the end of its procedure"},
      {"to the last instruction", {by(OP_JUMP, 1), op(OP_RETURN)}, {{1, 0}}, {}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(checked(c, {}), c.message ? head + c.message + "\n" : "") << c.name;
}

TEST(CompilerInvariants, LiteralsLieInsideTheirWindow) {
  // A literal is read from the window at or below its start, 2304 bytes
  // from each multiple of 2048: from 2000 it must end by 2303.
  const std::string head = "MAIN.PRG:2: error: internal compiler fault (literal inside its window): ";
  const struct {
    uint32_t offset;
    dcode::Bytes literals;
    const char* message;
  } cases[] = {
      {2000, literal_file({2303}), nullptr},
      {2000, literal_file({2304}), "the literal at offset 2000 does not end within its window (offsets 0 to 2303)"},
      {2300, literal_file({2399}), nullptr},
      {2300, literal_file({}), "the literal at offset 2300 runs past the end of the literal file"},
      {2400, literal_file({2399}), "a literal at offset 2400 is past the end of the literal file"},
  };
  for (const auto& c : cases) {
    const Case p{"", {literal(c.offset), op(OP_DISPLAY_VALUE), op(OP_RETURN)}, {{2, 0}}, {}, ""};
    EXPECT_EQ(checked(p, c.literals), c.message ? head + c.message + "\n" : "") << c.offset;
  }
}

class CompilerInvariantsRun : public CompilerTest {};

// The first instruction of the main file with this opcode.
compiler::Ins* first(compiler::Procedure& p, uint8_t code) {
  for (compiler::Ins& i : p.code)
    if (i.op == code) return &i;
  return nullptr;
}

compiler::Ins* last(compiler::Procedure& p, uint8_t code) {
  for (auto i = p.code.rbegin(); i != p.code.rend(); ++i)
    if (i->op == code) return &*i;
  return nullptr;
}

TEST_F(CompilerInvariantsRun, ABrokenInvariantIsAnErrorAtItsLineAndNothingIsWritten) {
  // Long enough for islands: the first IF's jump passes 33,000
  // instructions; the second one's is short.
  std::string long_if = "IF .T.\n";
  for (int i = 0; i < 11000; ++i) long_if += "? 'a'\n";
  long_if += "ENDIF\nIF .T.\n? 'b'\nENDIF\n";
  const struct {
    std::string source;
    std::function<void(compiler::Procedure&)> tamper;
    const char* diagnostics;
  } cases[] = {
      {"? 'a'\n? 'b'\n",
       [](compiler::Procedure& p) { first(p, OP_DISPLAY_VALUE)->op = OP_NOP_04; },
       "MAIN.PRG:1: error: internal compiler fault (stack depth): the statement leaves 1 value on the value stack\n"},
      {"IF .T.\n? 'x'\nENDIF\n",
       [](compiler::Procedure& p) { *first(p, OP_JUMP_IF_FALSE) = by(OP_JUMP_IF_FALSE, 0x7FFF); },
       "MAIN.PRG:1: error: internal compiler fault (jump inside its procedure): a jump to instruction 32768 leaves "
       "its procedure of 6 instructions\n"},
      {"STORE 1 TO k\n? 'a longer text'\n",
       [](compiler::Procedure& p) { first(p, 0x81)->value = 100000; },
       "MAIN.PRG:2: error: internal compiler fault (literal inside its window): a literal at offset 100000 is past "
       "the end of the literal file\n"},
      {long_if,
       [](compiler::Procedure& p) {
         p.labels.push_back(SIZE_MAX);
         last(p, OP_JUMP_IF_FALSE)->target = static_cast<int>(p.labels.size()) - 1;
       },
       "MAIN.PRG:11003: error: internal compiler fault (jump inside its procedure): a jump to a label that is never "
       "placed\n"},
      {"DO sub\n",
       [](compiler::Procedure& p) { first(p, 0x80)->target = 99; },
       "MAIN.PRG:1: error: internal compiler fault (call of a procedure): a call of procedure 99, which does not "
       "exist\n"},
      // The CONTINUE trampoline moves last, after sub.prg, and its first
      // place is left empty: a call still naming that place would run sub.prg.
      {"LOCATE FOR .T.\nCONTINUE\nDO sub\n",
       [](compiler::Procedure& p) {
         for (compiler::Ins& i : p.code)
           if (i.fix == Fix::Call && i.target == 3) i.target = 1;
       },
       "MAIN.PRG:2: error: internal compiler fault (call of a procedure): a call of procedure 1 ((CONTINUE)), which "
       "has no code\n"},
  };
  for (const auto& c : cases) {
    compiler::Options options;
    options.tamper = [&](compiler::Procedure& p) {
      if (p.name == "MAIN.PRG") c.tamper(p);
    };
    const auto out = compile({{"MAIN.PRG", c.source}, {"sub.prg", "? 'sub'\n"}}, options);
    const std::string shown = c.source.substr(0, 40);
    EXPECT_FALSE(out.ok) << shown;
    EXPECT_EQ(out.diags.format(), c.diagnostics) << shown;
    EXPECT_TRUE(out.code.empty() && out.literals.empty() && out.map.empty()) << shown;
    // Untouched, the same program compiles.
    EXPECT_TRUE(compile({{"MAIN.PRG", c.source}, {"sub.prg", "? 'sub'\n"}}).ok) << shown;
  }
}

// The layouts that keep something between their instructions outside the
// value stack (a scope count, exit targets, a report's columns, a macro's
// candidates) all hold the invariants as compiled.
TEST_F(CompilerInvariantsRun, LayoutsThatKeepStateInRegistersPassTheCheck) {
  const std::string form =
      "M=4,L=60,W=80\r\nY\r\nBY REGION\r\nN\r\nY\r\nY\r\nREGION\r\nN\r\nN\r\nREGION\r\n20,NAME\r\nNAME\r\n"
      "9,BALANCE\r\nBALANCE\r\nY\r\n";
  const auto out = compile({{"MAIN.PRG",
                             "USE clients\nLOCATE NEXT 4 FOR BALANCE > 1 WHILE REGION = 'N'\nDO more\n"
                             "REPORT FORM clients\nSTORE 'LIST' TO cmd\n&cmd NEXT 2 FOR BALANCE > 1\n"
                             "STORE 'more' TO prog\nDO &prog\nCOUNT NEXT 3 TO cnt\nSUM BALANCE, 1 TO a, b\nJOIN TO both FOR NAME = S.NAME\n"
                             "APPEND FROM old FOR BALANCE > 0\nTOTAL ON REGION TO sums\n"
                             "@ 1,2 SAY 'x' GET NAME PICTURE '!!'\nREAD\nQUIT TO 'a', 'b'\n"},
                            {"more.prg", "CONTINUE\nCONTINUE\n"},
                            {"CLIENTS.FRM", form}});
  EXPECT_TRUE(out.ok) << out.diags.format();
  EXPECT_FALSE(out.code.empty());
}

// The model against the run-time: a program whose commands keep state in
// registers between their instructions, run three times over in a loop,
// ends with the value stack as empty as it started. A command whose
// modelled effect differed from its handler's would leave or take values
// on every pass.
TEST_F(CompilerInvariantsRun, TheRunEndsWithAnEmptyValueStack) {
  const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}};
  std::vector<std::string> rows;
  for (int i = 1; i <= 10; ++i)
    rows.push_back(dbf_record(fields, {std::string(1, static_cast<char>('A' + i - 1)), std::to_string(i)}, i == 3 || i == 7));
  write_file("PEOPLE.DBF", dbf_file(fields, rows));
  const std::string form = "W=40\r\nN\r\nN\r\nY\r\nN\r\n4,NAME\r\nNAME\r\n3,NUM\r\nNUM\r\nY\r\n";
  EXPECT_EQ(run_source({{"MAIN.PRG",
                         "SET TALK OFF\nUSE people\nSTORE 0 TO pass\nDO WHILE pass < 3\n  STORE pass + 1 TO pass\n"
                         "  LOCATE NEXT 6 FOR NUM > 2 WHILE NUM < 9\n  DO more\n  GOTO 2\n  LIST NEXT 2 OFF NAME\n"
                         "  COUNT FOR NUM > 5 TO c\n  SUM NUM, 1 TO s, cnt\n  REPLACE ALL NUM WITH NUM + 0 FOR NAME > 'E'\n"
                         "  STORE 'DISPLAY' TO cmd\n  GOTO 1\n  &cmd OFF NAME\n  STORE 'more' TO prog\n  DO &prog\n"
                         "  REPORT FORM f\n  COPY TO copy FOR NUM > 4\n  @ 2,3 SAY 'x'\nENDDO\n"
                         "USE copy\nAPPEND FROM people FOR NUM < 3\nCOUNT TO k\n? 'records', STR(k,2)\n"},
                        {"more.prg", "CONTINUE\nCONTINUE\n"},
                        {"F.FRM", form}}),
            0);
  // COPY keeps the records over 4 but the deleted 7; APPEND FROM adds 1 and 2.
  EXPECT_NE(shown().find("records  7"), std::string::npos) << shown();
  EXPECT_EQ(stack_depth(), 0);
}

}  // namespace
}  // namespace zev::testing

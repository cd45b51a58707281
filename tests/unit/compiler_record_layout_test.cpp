// The instructions that control flow, record loops, positioning and the
// commands over records compile to, operand by operand, each worked out by
// hand from the loop shapes: heads per scope, WHILE before FOR at the top,
// the step, and what each command adds around its body.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "compiler_fixture.h"
#include "dcode/dcode_text.h"

namespace zev::testing {
namespace {

// "n OP operand" per instruction, joined by " | ": jump and call targets
// as instruction numbers, literal offsets left out.
std::string layout(const compiler::Output& out) {
  const auto l = dcode::dis_listing(out.code, out.literals);
  std::string result;
  std::istringstream in(l.text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'L' || line[0] == ';') continue;
    line = std::regex_replace(line, std::regex("@0x[0-9A-F]+ "), "");
    line = std::regex_replace(line, std::regex("L0*([0-9])"), "$1");
    line = std::regex_replace(line, std::regex("^0*([0-9])"), "$1");
    line = std::regex_replace(line, std::regex(" +"), " ");
    result += (result.empty() ? "" : " | ") + line;
  }
  return result;
}

struct LayoutCase {
  const char* source;
  const char* code;
};

class RecordLayoutTest : public CompilerTest {
 protected:
  void check_layouts(std::initializer_list<LayoutCase> cases) {
    for (const LayoutCase& c : cases) {
      SCOPED_TRACE(c.source);
      const auto out = compile({{"MAIN.PRG", c.source}});
      ASSERT_TRUE(out.ok) << out.diags.format();
      EXPECT_EQ(layout(out), c.code);
    }
  }
};

TEST_F(RecordLayoutTest, ControlFlowLayouts) {
  check_layouts({
      {"IF T\n?? 1\nELSE\n?? 2\nENDIF\n",
       "0 SHORT_CONST .T. | 1 JUMP_IF_FALSE 5 | 2 INT_CONST 1 | 3 DISPLAY_VALUE | 4 JUMP 7 | 5 INT_CONST 2 | "
       "6 DISPLAY_VALUE | 7 RETURN"},
      {"IF T\n?? 1\nENDIF\n", "0 SHORT_CONST .T. | 1 JUMP_IF_FALSE 4 | 2 INT_CONST 1 | 3 DISPLAY_VALUE | 4 RETURN"},
      // LOOP goes back to the test, EXIT past the back jump.
      {"DO WHILE T\nIF F\nLOOP\nENDIF\nEXIT\nENDDO\n",
       "0 SHORT_CONST .T. | 1 JUMP_IF_FALSE 7 | 2 SHORT_CONST .F. | 3 JUMP_IF_FALSE 5 | 4 JUMP 0 | 5 JUMP 7 | "
       "6 JUMP 0 | 7 RETURN"},
      // Every CASE body but the last one jumps to the end.
      {"DO CASE\nCASE T\n?? 1\nCASE F\n?? 2\nOTHERWISE\n?? 3\nENDCASE\n",
       "0 SHORT_CONST .T. | 1 JUMP_IF_FALSE 5 | 2 INT_CONST 1 | 3 DISPLAY_VALUE | 4 JUMP 12 | 5 SHORT_CONST .F. | "
       "6 JUMP_IF_FALSE 10 | 7 INT_CONST 2 | 8 DISPLAY_VALUE | 9 JUMP 12 | 10 INT_CONST 3 | 11 DISPLAY_VALUE | "
       "12 RETURN"},
      {"DO CASE\nCASE T\n?? 1\nENDCASE\n",
       "0 SHORT_CONST .T. | 1 JUMP_IF_FALSE 4 | 2 INT_CONST 1 | 3 DISPLAY_VALUE | 4 RETURN"},
  });
}

TEST_F(RecordLayoutTest, RecordLoopLayouts) {
  check_layouts({
      // ALL: GO TOP leaves an empty file at once; the step jumps back.
      {"LIST\n", "0 GO_TOP_JUMP_IF_EMPTY 5 | 1 RECORD_PREFIX | 2 RECORD_DISPLAY | 3 SKIP_JUMP_AT_END 5 | 4 JUMP 1 | "
                 "5 RETURN"},
      // REST: no records, or EOF already set, leave before the body.
      {"LIST REST\n",
       "0 JUMP_IF_EMPTY 8 | 1 EOF | 2 JUMP_IF_FALSE 4 | 3 JUMP 8 | 4 RECORD_PREFIX | 5 RECORD_DISPLAY | "
       "6 SKIP_JUMP_AT_END 8 | 7 JUMP 4 | 8 RETURN"},
      // NEXT n: the count, the REST head, the scope step before the skip; a
      // false FOR goes to the step, so it still counts the record.
      {"LIST NEXT 3 FOR NUM > 1\n",
       "0 INT_CONST 3 | 1 NEXT_N 0 | 2 JUMP_IF_EMPTY 16 | 3 EOF | 4 JUMP_IF_FALSE 6 | 5 JUMP 16 | "
       "6 PUSH \"NUM\" | 7 PUSH_NAME 0 | 8 INT_CONST 1 | 9 BINARY_OP GT | 10 JUMP_IF_FALSE 13 | "
       "11 RECORD_PREFIX | 12 RECORD_DISPLAY | 13 SCOPE_STEP 16 | 14 SKIP_JUMP_AT_END 16 | 15 JUMP 6 | 16 RETURN"},
      // RECORD n: one record, no step.
      {"LIST RECORD 5 WHILE F\n",
       "0 INT_CONST 5 | 1 GOTO_RECORD | 2 SHORT_CONST .F. | 3 JUMP_IF_FALSE 6 | 4 RECORD_PREFIX | "
       "5 RECORD_DISPLAY | 6 RETURN"},
      // The current record: none (record 0) does nothing.
      {"DISPLAY\n", "0 RECNO | 1 JUMP_IF_FALSE 4 | 2 RECORD_PREFIX | 3 RECORD_DISPLAY | 4 RETURN"},
      // WHILE makes it REST and is tested before FOR, whichever is written first.
      {"DISPLAY FOR T WHILE F\n",
       "0 JUMP_IF_EMPTY 12 | 1 EOF | 2 JUMP_IF_FALSE 4 | 3 JUMP 12 | 4 SHORT_CONST .F. | 5 JUMP_IF_FALSE 12 | "
       "6 SHORT_CONST .T. | 7 JUMP_IF_FALSE 10 | 8 RECORD_PREFIX | 9 RECORD_DISPLAY | 10 SKIP_JUMP_AT_END 12 | "
       "11 JUMP 4 | 12 RETURN"},
      // FOR makes a current-record command go over ALL.
      {"DELETE FOR T\n",
       "0 GO_TOP_JUMP_IF_EMPTY 6 | 1 SHORT_CONST .T. | 2 JUMP_IF_FALSE 4 | 3 DELETE 0 | 4 SKIP_JUMP_AT_END 6 | "
       "5 JUMP 1 | 6 RETURN"},
      {"RECALL\n", "0 RECNO | 1 JUMP_IF_FALSE 3 | 2 RECALL 0 | 3 RETURN"},
  });
}

TEST_F(RecordLayoutTest, CommandsOverRecordsLayouts) {
  check_layouts({
      {"LIST OFF NAME, NUM\n",
       "0 GO_TOP_JUMP_IF_EMPTY 10 | 1 OUT_CHAR 13 | 2 PUSH \"NAME\" | 3 PUSH_NAME 0 | 4 DISPLAY_VALUE | "
       "5 PUSH \"NUM\" | 6 PUSH_NAME 0 | 7 DISPLAY_VALUE | 8 SKIP_JUMP_AT_END 10 | 9 JUMP 1 | 10 RETURN"},
      // The changed-field lists emptied, the pairs left to right, then the indexes.
      {"REPLACE NUM WITH 1, NAME WITH 'x'\n",
       "0 RECNO | 1 JUMP_IF_FALSE 10 | 2 CLEAR_CHANGED_JUMP_IF_DELETED 3 | 3 PUSH \"NUM\" | 4 INT_CONST 1 | "
       "5 REPLACE 0 | 6 PUSH \"NAME\" | 7 SHORT_CONST 'x' | 8 REPLACE 0 | 9 UPDATE_INDEXES | 10 RETURN"},
      {"REPLACE ALL NUM WITH 2 NOUPDATE\n",
       "0 GO_TOP_JUMP_IF_EMPTY 7 | 1 CLEAR_CHANGED_JUMP_IF_DELETED 2 | 2 PUSH \"NUM\" | 3 INT_CONST 2 | "
       "4 REPLACE 0 | 5 SKIP_JUMP_AT_END 7 | 6 JUMP 1 | 7 RETURN"},
      {"COUNT TO c FOR T\n",
       "0 GO_TOP_JUMP_IF_EMPTY 6 | 1 SHORT_CONST .T. | 2 JUMP_IF_FALSE 4 | 3 COUNT_STEP | 4 SKIP_JUMP_AT_END 6 | "
       "5 JUMP 1 | 6 SHORT_CONST 'C' | 7 COUNT_RESULT 1 | 8 RETURN"},
      {"COUNT\n", "0 GO_TOP_JUMP_IF_EMPTY 4 | 1 COUNT_STEP | 2 SKIP_JUMP_AT_END 4 | 3 JUMP 1 | 4 COUNT_RESULT 0 | "
                  "5 RETURN"},
      {"SUM NUM, 1 TO a, b\n",
       "0 SUM_BEGIN | 1 GO_TOP_JUMP_IF_EMPTY 8 | 2 PUSH \"NUM\" | 3 PUSH_NAME 0 | 4 INT_CONST 1 | 5 SUM_ADD 2 | "
       "6 SKIP_JUMP_AT_END 8 | 7 JUMP 2 | 8 SHORT_CONST 'A' | 9 SHORT_CONST 'B' | 10 SUM_RESULT 10 | 11 RETURN"},
      // TO may follow the scope and the fields; the file name is pushed
      // first. A deleted record goes to the step.
      {"COPY NEXT 2 FIELDS NAME TO t SDF FOR T\n",
       "0 SHORT_CONST 't' | 1 PUSH \"NAME\" | 2 COPY_BEGIN 65 | 3 INT_CONST 2 | 4 NEXT_N 0 | 5 JUMP_IF_EMPTY 16 | "
       "6 EOF | 7 JUMP_IF_FALSE 9 | 8 JUMP 16 | 9 SHORT_CONST .T. | 10 JUMP_IF_FALSE 13 | "
       "11 CLEAR_CHANGED_JUMP_IF_DELETED 13 | 12 COPY_RECORD | 13 SCOPE_STEP 16 | 14 SKIP_JUMP_AT_END 16 | "
       "15 JUMP 9 | 16 SCRATCH_CLOSE 0 | 17 RETURN"},
      {"COPY TO t DELIMITED WITH |\n",
       "0 SHORT_CONST 't' | 1 SHORT_CONST '|' | 2 COPY_BEGIN 192 | 3 GO_TOP_JUMP_IF_EMPTY 8 | "
       "4 CLEAR_CHANGED_JUMP_IF_DELETED 6 | 5 COPY_RECORD | 6 SKIP_JUMP_AT_END 8 | 7 JUMP 4 | 8 SCRATCH_CLOSE 0 | "
       "9 RETURN"},
      {"APPEND FROM t FOR T SDF\n",
       "0 SHORT_CONST 't' | 1 APPEND_FROM_BEGIN 1 | 2 JUMP_IF_SCRATCH_END 8 | 3 SHORT_CONST .T. | 4 JUMP_IF_FALSE 6 | "
       "5 APPEND_FROM_STORE | 6 SCRATCH_STEP 0 | 7 JUMP 2 | 8 APPEND_FROM_END | 9 RETURN"},
      // TOTAL's begin has gone to the top already.
      {"TOTAL ON CODE TO t FIELDS QTY FOR T\n",
       "0 SHORT_CONST 't' | 1 PUSH \"CODE\" | 2 PUSH \"QTY\" | 3 TOTAL_BEGIN 1 | 4 JUMP_IF_EMPTY 11 | "
       "5 SHORT_CONST .T. | 6 JUMP_IF_FALSE 9 | 7 CLEAR_CHANGED_JUMP_IF_DELETED 9 | 8 TOTAL_RECORD | "
       "9 SKIP_JUMP_AT_END 11 | 10 JUMP 5 | 11 SCRATCH_CLOSE 2 | 12 RETURN"},
      // REPLACE CODE pairs the name with itself; 2 pairs + 64 x 1 ADD + RANDOM.
      {"UPDATE FROM u ON CODE ADD QTY REPLACE CODE, QTY WITH AMT RANDOM\n",
       "0 SHORT_CONST 'u' | 1 PUSH \"CODE\" | 2 PUSH \"QTY\" | 3 PUSH \"CODE\" | 4 PUSH \"CODE\" | 5 PUSH \"QTY\" | "
       "6 PUSH \"AMT\" | 7 UPDATE 4162 | 8 RETURN"},
      // SECONDARY inside, rewound for each PRIMARY record.
      {"JOIN TO j FOR T FIELDS CODE\n",
       "0 SHORT_CONST 'j' | 1 PUSH \"CODE\" | 2 JOIN_BEGIN 1 | 3 JUMP_IF_EMPTY 13 | 4 JUMP_IF_OTHER_EMPTY 13 | "
       "5 SHORT_CONST .T. | 6 JUMP_IF_FALSE 8 | 7 JOIN_RECORD | 8 SCRATCH_STEP 2 | 9 JUMP 5 | "
       "10 GO_TOP_SECONDARY | 11 SCRATCH_STEP 1 | 12 JUMP 5 | 13 SCRATCH_CLOSE 1 | 14 RETURN"},
  });
}

// LOCATE publishes its re-entry point in exit target 1 and calls its own
// search; CONTINUE calls the one trampoline that jumps through it.
TEST_F(RecordLayoutTest, LocateAndContinueLayouts) {
  check_layouts({
      {"LOCATE FOR T\n",
       "0 MARK_EXIT_1 4 | 1 GO_TOP_JUMP_IF_EMPTY 9 | 2 CALL 5 | 3 JUMP 9 | 4 SKIP_JUMP_AT_END 8 | "
       "5 SHORT_CONST .T. | 6 JUMP_IF_FALSE 4 | 7 RETURN | 8 RETURN | 9 RETURN"},
      // NEXT n counts on the second counter; its end is exit target 0.
      {"LOCATE NEXT 4 FOR T WHILE F\n",
       "0 MARK_EXIT_1 9 | 1 INT_CONST 4 | 2 NEXT_N 1 | 3 JUMP_IF_EMPTY 18 | 4 EOF | 5 JUMP_IF_FALSE 7 | "
       "6 JUMP 18 | 7 CALL 12 | 8 JUMP 18 | 9 MARK_EXIT_0 17 | 10 SCOPE_STEP_2 0 | 11 SKIP_JUMP_AT_END 17 | "
       "12 SHORT_CONST .F. | 13 JUMP_IF_FALSE 17 | 14 SHORT_CONST .T. | 15 JUMP_IF_FALSE 9 | 16 RETURN | "
       "17 RETURN | 18 RETURN"},
      {"CONTINUE\nCONTINUE\n", "0 CALL 3 | 1 CALL 3 | 2 RETURN | 3 JUMP_TO_EXIT 1 | 4 RETURN"},
  });
}

TEST_F(RecordLayoutTest, PositioningAndFileLayouts) {
  check_layouts({
      {"USE\n", "0 USE 0 | 1 RETURN"},
      {"USE f INDEX a, b\n", "0 SHORT_CONST 'f' | 1 SHORT_CONST 'a' | 2 SHORT_CONST 'b' | 3 USE 3 | 4 RETURN"},
      {"SELE SECO\nSELECT PRIMARY\n", "0 SELECT 1 | 1 SELECT 0 | 2 RETURN"},
      {"GO TOP\nGO BOTT\nGOTO RECORD 7\nGO 8\n",
       "0 GO_TOP_JUMP_IF_EMPTY 1 | 1 GO_BOTTOM | 2 INT_CONST 7 | 3 GOTO_RECORD | 4 INT_CONST 8 | 5 GOTO_RECORD | "
       "6 RETURN"},
      {"SKIP\nSKIP -2\n", "0 SKIP 1 | 1 INT_CONST 2 | 2 UNARY_OP MINUS | 3 SKIP | 4 RETURN"},
      {"FIND abc\n", "0 PUSH \"abc\" | 1 FIND | 2 RETURN"},
      {"SET INDEX TO a, b\nSET INDEX TO\n", "0 SHORT_CONST 'a' | 1 SHORT_CONST 'b' | 2 SET_INDEX_TO 2 | 3 SET_INDEX_TO 0 | 4 RETURN"},
      {"INDEX ON NAME TO nx\nREINDEX\n", "0 PUSH \"NAME\" | 1 SHORT_CONST 'nx' | 2 INDEX_ON | 3 REINDEX | 4 RETURN"},
      // PACK leaves the indexes stale: they are rebuilt at once.
      {"PACK\n", "0 PACK | 1 REINDEX | 2 RETURN"},
      {"APPEND BLANK\nINSERT BLANK\nINSERT BEFORE BLANK\nINSE BLAN BEFO\n",
       "0 APPEND_BLANK | 1 INSERT 0 | 2 INSERT 1 | 3 INSERT 1 | 4 RETURN"},
      {"SORT ON NAME TO s DESCENDING\n", "0 PUSH \"NAME\" | 1 SHORT_CONST 's' | 2 SORT 1 | 3 RETURN"},
      {"DELETE FILE x.txt\nRENAME a.txt TO b.txt\n",
       "0 PUSH \"x.txt\" | 1 DELETE_FILE | 2 PUSH \"a.txt\" | 3 PUSH \"b.txt\" | 4 RENAME | 5 RETURN"},
      {"DISPLAY FILES\nLIST FILES ON b LIKE *.DBF\n",
       "0 LIST_FILES 0 | 1 SHORT_CONST 'b' | 2 PUSH \"*.DBF\" | 3 LIST_FILES 3 | 4 RETURN"},
      {"RESET\nRESET b\n", "0 RESET 1 | 1 SHORT_CONST 'b' | 2 RESET 0 | 3 RETURN"},
      {"COPY STRUCTURE TO cs FIELDS NAME, NUM\nCOPY STRUCTURE EXTENDED TO ce\nCREATE nf FROM ce\nLIST STRUCTURE\n",
       "0 SHORT_CONST 'cs' | 1 PUSH \"NAME\" | 2 PUSH \"NUM\" | 3 COPY_STRUCTURE 2 | 4 SHORT_CONST 'ce' | "
       "5 COPY_STRUCTURE_EXTENDED | 6 SHORT_CONST 'nf' | 7 SHORT_CONST 'ce' | 8 CREATE_FROM | 9 DISPLAY_STRUCTURE | "
       "10 RETURN"},
  });
}

}  // namespace
}  // namespace zev::testing

// The code that control flow, record loops, positioning and the commands
// over records compile to, in the notation of the compiler's design, each
// worked out by hand from the loop shapes: heads per scope, WHILE before FOR
// at the top, the step, and what each command adds around its body.
#include <gtest/gtest.h>

#include "compiler_fixture.h"

namespace zev::testing {
namespace {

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
      EXPECT_EQ(code_layout(out), c.code);
    }
  }
};

TEST_F(RecordLayoutTest, ControlFlowLayouts) {
  check_layouts({
      {"IF T\n?? 1\nELSE\n?? 2\nENDIF\n", "7E:0x180 02+4 N\"1\" 12 05+3 N\"2\" 12"},
      {"IF T\n?? 1\nENDIF\n", "7E:0x180 02+3 N\"1\" 12"},
      // LOOP goes back to the test, EXIT past the back jump.
      {"DO WHILE T\nIF F\nLOOP\nENDIF\nEXIT\nENDDO\n", "7E:0x180 02+6 7E:0x80 02+2 05-4 05+2 05-6"},
      // Every CASE body but the last one jumps to the end.
      {"DO CASE\nCASE T\n?? 1\nCASE F\n?? 2\nOTHERWISE\n?? 3\nENDCASE\n",
       "7E:0x180 02+4 N\"1\" 12 05+8 7E:0x80 02+4 N\"2\" 12 05+3 N\"3\" 12"},
      {"DO CASE\nCASE T\n?? 1\nENDCASE\n", "7E:0x180 02+3 N\"1\" 12"},
  });
}

TEST_F(RecordLayoutTest, RecordLoopLayouts) {
  check_layouts({
      // ALL: GO TOP leaves an empty file at once; the step jumps back.
      {"LIST\n", "20+5 0A 2F 1F+2 05-3"},
      // REST: no records, or EOF already set, leave before the body.
      {"LIST REST\n", "1E+8 75 02+2 05+5 0A 2F 1F+2 05-3"},
      // NEXT n: the count, the REST head, the scope step before the skip; a
      // false FOR goes to the step, so it still counts the record.
      {"LIST NEXT 3 FOR NUM > 1\n",
       "N\"3\" 57:0 1E+14 75 02+2 05+11 K\"NUM\" 06:0 N\"1\" 10:1D 02+3 0A 2F 58+3 1F+2 05-9"},
      // RECORD n: one record, no step.
      {"LIST RECORD 5 WHILE F\n", "N\"5\" 26 7E:0x80 02+3 0A 2F"},
      // The current record: none (record 0) does nothing; no database in use
      // is an error, which the empty-file test reports.
      {"DISPLAY\n", "1E+1 73 02+3 0A 2F"},
      // WHILE makes it REST and is tested before FOR, whichever is written first.
      {"DISPLAY FOR T WHILE F\n", "1E+12 75 02+2 05+9 7E:0x80 02+7 7E:0x180 02+3 0A 2F 1F+2 05-7"},
      // FOR makes a current-record command go over ALL.
      {"DELETE FOR T\n", "20+6 7E:0x180 02+2 78:0 1F+2 05-4"},
      {"RECALL\n", "1E+1 73 02+2 2C:0"},
  });
}

TEST_F(RecordLayoutTest, CommandsOverRecordsLayouts) {
  check_layouts({
      {"LIST OFF NAME, NUM\n", "20+10 0F:13 K\"NAME\" 06:0 12 K\"NUM\" 06:0 12 1F+2 05-8"},
      // The changed-field lists emptied, the pairs left to right, then the indexes.
      {"REPLACE NUM WITH 1, NAME WITH 'x'\n", "1E+1 73 02+9 03+1 K\"NUM\" N\"1\" 45:0 K\"NAME\" K\"x\" 45:0 19"},
      {"REPLACE ALL NUM WITH 2 NOUPDATE\n", "20+7 03+1 K\"NUM\" N\"2\" 45:0 1F+2 05-5"},
      {"COUNT TO c FOR T\n", "20+6 7E:0x180 02+2 0E 1F+2 05-4 K\"C\" 27:1"},
      {"COUNT\n", "20+4 0E 1F+2 05-2 27:0"},
      {"SUM NUM, 1 TO a, b\n", "17 20+7 K\"NUM\" 06:0 N\"1\" 59:2 1F+2 05-5 K\"A\" K\"B\" 3A:10"},
      // TO may follow the scope and the fields; the file name is pushed
      // first. A deleted record goes to the step.
      {"COPY NEXT 2 FIELDS NAME TO t SDF FOR T\n",
       "K\"t\" K\"NAME\" 16:65 N\"2\" 57:0 1E+11 75 02+2 05+8 7E:0x180 02+3 03+2 21 58+3 1F+2 05-6 1C:0"},
      {"COPY TO t DELIMITED WITH |\n", "K\"t\" K\"|\" 16:192 20+5 03+2 21 1F+2 05-3 1C:0"},
      {"APPEND FROM t FOR T SDF\n", "K\"t\" 13:1 1D+6 7E:0x180 02+2 23 4C:0 05-5 1B"},
      // TOTAL's begin has gone to the top already.
      // Blanks around TO may be tabs.
      {"TOTAL ON CODE\tTO\tt\n", "K\"t\" K\"CODE\" 15:0 1E+5 03+2 7B 1F+2 05-3 1C:2"},
      {"TOTAL ON CODE TO t FIELDS QTY FOR T\n",
       "K\"t\" K\"CODE\" K\"QTY\" 15:1 1E+7 7E:0x180 02+3 03+2 7B 1F+2 05-5 1C:2"},
      // REPLACE CODE pairs the name with itself; 2 pairs + 64 x 1 ADD + RANDOM.
      {"UPDATE FROM u ON CODE ADD QTY REPLACE CODE, QTY WITH AMT RANDOM\n",
       "K\"u\" K\"CODE\" K\"QTY\" K\"CODE\" K\"CODE\" K\"QTY\" K\"AMT\" 07:4162"},
      // SECONDARY inside, rewound for each PRIMARY record.
      {"JOIN TO j FOR T FIELDS CODE\n",
       "K\"j\" K\"CODE\" 00:1 1E+10 7C+9 7E:0x180 02+2 46 4C:2 05-4 4D 4C:1 05-7 1C:1"},
  });
}

// LOCATE publishes its re-entry point in exit target 1 and calls its own
// search; CONTINUE calls the one trampoline that jumps through it.
TEST_F(RecordLayoutTest, LocateAndContinueLayouts) {
  check_layouts({
      {"LOCATE FOR T\n", "6E+4 20+8 call:5 05+6 1F+4 7E:0x180 02-2 5F 5F"},
      // NEXT n counts on the second counter; its end is exit target 0.
      {"LOCATE NEXT 4 FOR T WHILE F\n",
       "6E+9 N\"4\" 57:1 1E+15 75 02+2 05+12 call:12 05+10 6D+8 30:0 1F+6 7E:0x80 02+4 7E:0x180 02-6 5F 5F"},
      {"CONTINUE\nCONTINUE\n", "call:3 call:3 5F 71:1"},
  });
}

TEST_F(RecordLayoutTest, PositioningAndFileLayouts) {
  check_layouts({
      {"USE\n", "3C:0"},
      {"USE f INDEX a, b\n", "K\"f\" K\"a\" K\"b\" 3C:3"},
      {"SELE SECO\nSELECT PRIMARY\n", "63:1 63:0"},
      {"GO TOP\nGO BOTT\nGOTO RECORD 7\nGO 8\n", "20+1 4B N\"7\" 26 N\"8\" 26"},
      {"SKIP\nSKIP -2\n", "5B:1 N\"2\" 11:1 5B"},
      {"FIND abc\n", "K\"abc\" 3F"},
      {"SET INDEX TO a, b\nSET INDEX TO\n", "K\"a\" K\"b\" 51:2 51:0"},
      {"INDEX ON NAME TO nx\nREINDEX\n", "K\"NAME\" K\"nx\" 3B 35"},
      // PACK leaves the indexes stale: they are rebuilt at once.
      {"PACK\n", "44 35"},
      {"APPEND BLANK\nINSERT BLANK\nINSERT BEFORE BLANK\nINSE BLAN BEFO\n", "22 41:0 41:1 41:1"},
      {"SORT ON NAME TO s DESCENDING\n", "K\"NAME\" K\"s\" 79:1"},
      {"DELETE FILE x.txt\nRENAME a.txt TO b.txt\n", "K\"x.txt\" 2D K\"a.txt\" K\"b.txt\" 47"},
      {"DISPLAY FILES\nLIST FILES ON b LIKE *.DBF\n", "2E:0 K\"b\" K\"*.DBF\" 2E:3"},
      {"RESET\nRESET b\n", "5E:1 K\"b\" 5E:0"},
      {"COPY STRUCTURE TO cs FIELDS NAME, NUM\nCOPY STRUCTURE EXTENDED TO ce\nCREATE nf FROM ce\nLIST STRUCTURE\n",
       "K\"cs\" K\"NAME\" K\"NUM\" 7A:2 K\"ce\" 2B K\"nf\" K\"ce\" 34 67"},
  });
}

}  // namespace
}  // namespace zev::testing

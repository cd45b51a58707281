// Compiled record scopes, LOCATE/CONTINUE and the ends of a run, over ten
// records with a run of equal names, two deleted, and an index whose key
// order is the reverse of the file's. Screens are worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "compiler_fixture.h"
#include "machine/opcodes.h"
#include "test_files.h"

namespace zev::testing {
namespace {

// Record i: NAME from "ABBCDBEFGH", NUM i, KEY the letter 'J' - (i - 1);
// 3 and 7 deleted. REV.NDX on KEY lists the records 10, 9, ..., 1.
class CompiledScopes : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}, {"KEY", 'C', 1}};
    std::vector<std::string> rows;
    std::vector<std::pair<uint16_t, std::string>> keys;
    for (int i = 1; i <= 10; ++i) {
      const std::string key(1, static_cast<char>('J' - (i - 1)));
      rows.push_back(dbf_record(fields, {std::string(1, "ABBCDBEFGH"[i - 1]), std::to_string(i), key}, i == 3 || i == 7));
      keys.emplace_back(static_cast<uint16_t>(i), key);
    }
    write_file("PEOPLE.DBF", dbf_file(fields, rows));
    write_file("REV.NDX", ndx_file("KEY", 1, 0, keys));
    write_file("EMPTY.DBF", dbf_file(fields, {}));
  }
  std::string file(const std::string& name) const {
    std::ifstream in(dir_ + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The screen without the new line that the first ? or record starts with.
  std::string lines() const {
    std::string s = shown();
    if (!s.empty() && s[0] == '\n') s.erase(0, 1);
    return s;
  }
};

TEST_F(CompiledScopes, ScopesFiltersAndTheirEnds) {
  const struct {
    const char* program;
    const char* screen;
  } cases[] = {
      // Each line: the record number in five digits, a blank, the mark, then
      // each field and a blank, a number right-aligned after one more blank.
      {"LIST", "00001  A       1 J\n00002  B       2 I\n00003 *B       3 H\n00004  C       4 G\n00005  D       5 F\n"
               "00006  B       6 E\n00007 *E       7 D\n00008  F       8 C\n00009  G       9 B\n00010  H      10 A"},
      {"SET DELETED ON\nLIST", "00001  A       1 J\n00002  B       2 I\n00004  C       4 G\n00005  D       5 F\n"
                               "00006  B       6 E\n00008  F       8 C\n00009  G       9 B\n00010  H      10 A"},
      {"GOTO 8\nLIST NEXT 3 OFF STR(NUM,2)\n? STR(#,2), EOF", " 8\n 9\n10\n10 .F."},
      // In key order from record 5: 5, 4, 3 (deleted, still listed).
      {"USE people INDEX rev\nGOTO 5\nLIST NEXT 3 OFF STR(NUM,2)\n? STR(#,2)", " 5\n 4\n 3\n 3"},
      // From record 2 the index ends after record 1: EOF, on the last record reached.
      {"USE people INDEX rev\nGOTO 2\nLIST NEXT 3 OFF STR(NUM,2)\n? STR(#,2), EOF", " 2\n 1\n 1 .T."},
      // A failed FIND leaves no record: REST has none.
      {"USE people INDEX rev\nFIND Z\nLIST REST OFF STR(NUM,2)\n? STR(#,2), EOF", " 0 .T."},
      // LIST goes over ALL wherever the pointer is, and leaves EOF for REST.
      {"GOTO 9\nLIST OFF NAME\nLIST REST OFF NAME\n? 'none'", "A\nB\nB\nC\nD\nB\nE\nF\nG\nH\nnone"},
      {"DISPLAY FOR NAME = 'B' OFF STR(NUM,2)", " 2\n 3\n 6"},
      {"SET DELETED ON\nDISPLAY FOR NAME = 'B' OFF STR(NUM,2)", " 2\n 6"},
      // WHILE starts at the current record and ends the scope at the first C.
      {"GOTO 2\nDISPLAY WHILE NAME = 'B' OFF STR(NUM,2)\n? STR(#,2)", " 2\n 3\n 4"},
      {"GOTO 2\nCOUNT WHILE NAME = 'B' TO cnt\n? STR(cnt,1), STR(#,2)", "2  4"},
      // The scope and the fields before TO; the deleted record 3 is not copied.
      {"GOTO 2\nCOPY NEXT 3 FIELDS NAME TO t\nUSE t\nLIST OFF NAME", "B\nC"},
      {"COPY TO t\nUSE t\nLIST OFF NAME", "A\nB\nC\nD\nB\nF\nG\nH"},
      {"GOTO 4\nINSERT BEFORE BLANK\n? STR(#,1)\nSKIP\n? NAME\nGOTO 11\n? NAME", "4\nC\nH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TearDown();
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\n") + c.program + "\n"}}), 0);
    EXPECT_EQ(lines(), c.screen);
  }
}

// REPLACE of the current record writes nothing when there is none: in an
// empty file, and after a FIND that failed.
TEST_F(CompiledScopes, ReplaceWithoutACurrentRecordWritesNothing) {
  const std::string people = file("PEOPLE.DBF"), empty = file("EMPTY.DBF"), rev = file("REV.NDX");
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE empty\nREPLACE NUM WITH 1\nUSE people INDEX rev\nFIND Z\n"
                                     "REPLACE NUM WITH 99, KEY WITH 'A'\nDELETE\n? STR(#,1)\n"}}),
            0);
  EXPECT_EQ(lines(), "0");
  EXPECT_EQ(file("EMPTY.DBF"), empty);
  EXPECT_EQ(file("PEOPLE.DBF"), people);
  EXPECT_EQ(file("REV.NDX"), rev);
}

// A command on the current record needs a database as every record
// command does: without one the run ends in the error that names the work
// area, it does not pass over as on a file without records.
TEST_F(CompiledScopes, CurrentRecordCommandsWithoutADatabaseAreAnError) {
  for (const char* statement : {"REPLACE NUM WITH 1", "DISPLAY", "DELETE", "RECALL", "DISPLAY OFF NAME"}) {
    for (const bool secondary : {false, true}) {
      SCOPED_TRACE(std::string(statement) + (secondary ? " in SECONDARY" : ""));
      TearDown();
      SetUp();
      EXPECT_EQ(run_source({{"MAIN.PRG", std::string(secondary ? "USE people\nSELECT SECONDARY\n" : "") + statement +
                                             "\n?? 'not reached'\n"}}),
                1);
      // 60 "No PRIMARY data base in use", 61 the same for SECONDARY.
      EXPECT_EQ(machine_->run.error_number, secondary ? 61 : 60);
      EXPECT_EQ(shown().find("not reached"), std::string::npos);
    }
  }
}

// In a procedure long enough for jump islands, the first island goes
// before instruction 16384. Here that is the jump out of LIST REST's head,
// right after the +2 that passes over it: the +2 must still reach the
// first record, past the island.
TEST_F(CompiledScopes, AScopeHeadCutByAJumpIslandStillReachesItsRecords) {
  // USE is 2 instructions, IF 2, each STORE 3: LIST REST starts at 16381.
  std::string main = "USE people\nIF T\n";
  for (int i = 0; i < 5459; ++i) main += "STORE " + std::to_string(i) + " TO x\n";
  main += "LIST REST OFF NAME\n";
  for (int i = 0; i < 5500; ++i) main += "STORE " + std::to_string(i) + " TO x\n";
  main += "ENDIF\n? 'end'\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", main}}), 0);
  ASSERT_GT(out_.code.size() / 3, 32767u);
  ASSERT_EQ(out_.code[3 * 16381], OP_JUMP_IF_EMPTY);
  ASSERT_EQ(out_.code[3 * 16383], OP_JUMP_IF_FALSE);
  EXPECT_EQ(lines(), "A\nB\nB\nC\nD\nB\nE\nF\nG\nH\nend");
}

// REPLACE ALL of the key of the index in use keeps the index up to date at
// each record: the pass follows each record to its new place, and REINDEX
// then builds the very same file. Each new key (the old one less 10 in code)
// sorts before every key not yet replaced, so every record is visited once.
TEST_F(CompiledScopes, ReplaceAllOfAnIndexedKeyKeepsTheIndexAsReindexBuildsIt) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people INDEX rev\nREPLACE ALL KEY WITH CHR(RANK(KEY) - 10)\n"
                                     "LIST OFF KEY, STR(NUM,2)\n"}}),
            0);
  EXPECT_EQ(lines(), "7 10\n8  9\n9  8\n:  7\n;  6\n<  5\n=  4\n>  3\n?  2\n@  1");
  const std::string maintained = file("REV.NDX");
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people INDEX rev\nREINDEX\n"}}), 0);
  EXPECT_EQ(file("REV.NDX"), maintained);
}

// A LOCATE NEXT counts on its own counter: a LIST NEXT between two
// CONTINUEs moves the pointer but leaves the count. NEXT 4 allows three
// steps: to 2, then from LIST's record 3 to 4 and 5; the fourth CONTINUE
// finds the count spent and leaves the pointer, EOF false.
TEST_F(CompiledScopes, LocateNextKeepsItsCountAcrossAListNext) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nLOCATE NEXT 4 FOR NUM > 0\n?? STR(#,2)\nCONTINUE\n?? STR(#,2)\n"
                                     "LIST NEXT 2 OFF STR(NUM,2)\nCONTINUE\n?? STR(#,2)\nCONTINUE\n?? STR(#,2)\n"
                                     "CONTINUE\n?? STR(#,2), EOF\n"}}),
            0);
  EXPECT_EQ(shown(), " 1  2\n 2\n 3  4  5  5 .F.");
}

// However the run ends (RETURN or the end of the main file, CANCEL, QUIT),
// the database is closed: its header counts the appended record, which
// holds its field; nothing after the end runs.
TEST_F(CompiledScopes, EveryEndOfTheRunClosesTheFiles) {
  for (const char* end : {"RETURN\n", "", "CANCEL\n", "QUIT\n", "DO stop\n"}) {
    SCOPED_TRACE(end);
    TearDown();
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\nAPPEND BLANK\nREPLACE NAME WITH 'K'\n") +
                                           "SET ALTERNATE TO log\nSET ALTERNATE ON\n?? 'logged'\n" + end +
                                           (*end ? "?? 'never'\n" : "")},
                          {"STOP.PRG", "CANCEL\n"}}),
              0);
    const std::string dbf = file("PEOPLE.DBF");
    ASSERT_GT(dbf.size(), 521u + 11 * 9);
    EXPECT_EQ(dbf[1], 11);
    EXPECT_EQ(dbf.substr(521 + 10 * 9, 2), " K");
    EXPECT_EQ(file("LOG.TXT").substr(0, 6), "logged");
    EXPECT_EQ(shown().find("never"), std::string::npos);
  }
}

// COUNT and SUM store their results as STORE does: to a logical constant
// the compiler warns, and the run ends there in an error.
TEST_F(CompiledScopes, CountAndSumToALogicalConstantWarnAndFail) {
  for (const char* statement : {"COUNT FOR NUM > 2 TO y", "SUM NUM, 1 TO total, n"}) {
    SCOPED_TRACE(statement);
    TearDown();
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\n") + statement + "\n?? 'not reached'\n"}}), 1);
    EXPECT_EQ(out_.diags.warnings, 1) << out_.diags.format();
    EXPECT_NE(out_.diags.format().find("is a logical constant"), std::string::npos);
    EXPECT_EQ(shown().find("not reached"), std::string::npos);
  }
}

}  // namespace
}  // namespace zev::testing

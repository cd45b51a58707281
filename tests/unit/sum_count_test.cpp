// SUM and COUNT given what a damaged or hostile program may hold: operands
// outside 1 to 5 expressions, values that are not numbers, totals beyond
// the digits a number may have, and TO names a variable cannot take. Each
// ends with the system's own error and leaves the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_fixture.h"

namespace zev::testing {
namespace {

class SumCount : public DbTest {};

TEST_F(SumCount, BadOperandsValuesAndNamesEndWithTheirErrors) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 4}, {"AMOUNT", 'N', 5, 2}};
  const Bytes file = dbf_file(fields, {dbf_record(fields, {"AB", "1.25"})});
  const std::string open = "PUSH \"t\"\nUSE 1\nSUM_BEGIN\n";
  const std::string unrecognized = "Unrecognizable dCode, incompatible OV1 file !";
  const std::string nines(63, '9');
  struct Case {
    const char* what;
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {"SUM_ADD of no values", open + "PUSH 1\nSUM_ADD 0\n", unrecognized},
      {"SUM_ADD of six values", open + "PUSH 1\nPUSH 1\nPUSH 1\nPUSH 1\nPUSH 1\nPUSH 1\nSUM_ADD 6\n", unrecognized},
      {"SUM_RESULT of no totals, printed", open + "SUM_RESULT 0\n", unrecognized},
      {"SUM_RESULT of no totals, stored", open + "SUM_RESULT 8\n", unrecognized},
      {"SUM_RESULT of six totals, stored", open + "SUM_RESULT 14\n", unrecognized},
      {"SUM_RESULT with a bit above the store bit", open + "SUM_RESULT 17\n", unrecognized},
      {"SUM of a logical", open + "SHORT_CONST .T.\nSUM_ADD 1\n", "Must operate on data type : N !"},
      {"SUM of an undefined name", open + "PUSH \"nosuch\"\nPUSH_NAME 0\nSUM_ADD 1\n",
       "Either syntax error in expression, or data type mismatch, or variable undefined"},
      {"a total past 63 integer digits", open + "PUSH " + nines + "\nSUM_ADD 1\nPUSH 1\nSUM_ADD 1\n",
       "Too many digits !"},
      {"SUM stored TO a name that is no name", "PUSH \"1X\"\n" + open + "SUM_RESULT 9\n",
       "Invalid variable name : 1X !"},
      {"COUNT stored TO a reserved name", "PUSH \"t\"\nUSE 1\nPUSH \"Y\"\nCOUNT_STEP\nCOUNT_RESULT 1\n",
       "Sorry, we don't support use of Y,N,T,F as variable names !"},
      {"COUNT stored TO a number", "PUSH \"t\"\nUSE 1\nPUSH 5\nCOUNT_RESULT 1\n",
       "You must use character string for file names, field names or variable names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_file("T.DBF", file);
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    EXPECT_EQ(run_source(c.program + "OUT_CHAR '~'\nQUIT 0\n"), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    EXPECT_EQ(screen().find('~'), std::string::npos) << screen();
    EXPECT_EQ(read_file("T.DBF"), file);
  }
}

}  // namespace
}  // namespace zev::testing

namespace zev::testing {
namespace {

// Totals that field images reach by the short way and hand over to the
// decimal accumulator: values of other decimal counts, values that would
// outgrow it once lined up, and values of the packed form, in either
// order. Every total is the exact decimal sum, worked out by hand.
TEST_F(SumCount, FieldTotalsStayExactAcrossForms) {
  const std::vector<FieldSpec> fields = {
      {"A", 'N', 6, 2}, {"B", 'N', 16, 4}, {"C", 'N', 12, 10}, {"D", 'N', 4, 1}};
  const Bytes file =
      dbf_file(fields, {dbf_record(fields, {"  2.50", "99999999999.9999", "0.1234567890", "-2.5"})});
  struct Case {
    std::vector<std::string> values;  // field names, or "P" for the packed 1.005
    const char* total;
  };
  const Case cases[] = {
      {{"A"}, "2.50"},
      {{"A", "D"}, "0.00"},
      {{"A", "D", "A"}, "2.50"},
      {{"B", "C"}, "100000000000.1233567890"},
      {{"C", "B"}, "100000000000.1233567890"},
      {{"A", "P"}, "3.505"},
      {{"P", "A"}, "3.505"},
      {{"B", "B", "B"}, "299999999999.9997"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& v : c.values) trace += v + " ";
    SCOPED_TRACE(trace);
    TearDown();
    SetUp();
    write_file("T.DBF", file);
    std::string program = "PUSH \"t\"\nUSE 1\nSUM_BEGIN\n";
    for (const std::string& v : c.values)
      program += (v == "P" ? std::string("PUSH 1.005\n") : "PUSH \"" + v + "\"\nPUSH_NAME 0\n") + "SUM_ADD 1\n";
    ASSERT_EQ(run_source(program + "SUM_RESULT 1\nQUIT 0\n"), kExitQuit) << screen();
    EXPECT_NE(screen().find(std::string("Sum :  ") + c.total + "\n"), std::string::npos) << screen();
  }
}

}  // namespace
}  // namespace zev::testing

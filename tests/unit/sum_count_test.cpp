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

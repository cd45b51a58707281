// READ's write back of changed records: with operand 0 the record of each
// work area whose field a GET replaced reaches the file at once; with
// another operand, or when no GET changed anything, it waits for closing.
// The runs stop right after READ, before anything closes the files. And
// the editor on a field with no characters at all.
#include <gtest/gtest.h>

#include "database_fixture.h"
#include "machine/handlers.h"
#include "machine/settings.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 6}, {"AMOUNT", 'N', 6, 2}, {"PAID", 'L', 1}};

class ReadWriteBack : public DbTest {};
class ReadEditor : public DbTest {};

TEST_F(ReadWriteBack, OperandZeroWritesTheChangedRecordOfTheOtherArea) {
  struct Case {
    const char* what;
    int operand;
    const char* keys;
    const char* name_on_disk;
  };
  const Case cases[] = {
      {"operand 0, edited", 0, "Z{Enter}", "ZNN   "},
      {"operand 1, edited", 1, "Z{Enter}", "ANN   "},
      {"operand 0, passed over", 0, "{Enter}", "ANN   "},
      {"operand 0, left at once", 0, "{Ctrl-W}", "ANN   "},
  };
  const Bytes file = dbf_file(kPeople, {dbf_record(kPeople, {"ANN", "1.00", "T"})});
  const size_t name_at = dbf_header(kPeople, 1).size() + 1;  // past the deletion mark
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_file("T.DBF", file);
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text(c.keys, error, sizeof error)) << error;
    // The plain name is a field of SECONDARY while PRIMARY, with no file,
    // is current.
    const std::string program = "SELECT 1\nPUSH \"t\"\nUSE 1\nSELECT 0\nINT_CONST 1\nINT_CONST 0\n"
                                "PUSH \"name\"\nAT_SAY_GET 2\nREAD " + std::to_string(c.operand) + "\nQUIT 0\n";
    EXPECT_EQ(run_source(program, 9), kExitError);  // stopped by the step limit after READ
    const Bytes disk = read_file("T.DBF");
    ASSERT_GE(disk.size(), name_at + 6);
    EXPECT_EQ(std::string(disk.begin() + name_at, disk.begin() + name_at + 6), c.name_on_disk);
  }
}

// No command makes an empty character value, but a GET of one must still
// pass on to the next field with CONFIRM ON rather than put the cursor
// before its first position: the key typed then goes to the next field.
TEST_F(ReadEditor, AnEmptyFieldPassesOnWithConfirmOn) {
  Machine& m = engine();
  char error[100];
  ASSERT_TRUE(headless_.load_keys_text("z{Enter}", error, sizeof error)) << error;
  var_clear_all(m.vars);
  flag_set(m, flag::kConfirm);
  const uint8_t empty[2] = {tag::kChar, 0};
  const uint8_t ab[4] = {tag::kChar, 'a', 'b', 0};
  char q[] = "Q", r[] = "R";
  const int status = attempt([&](Machine& mm) {
    var_store(mm, empty + 1, q, 0);
    var_store(mm, ab + 1, r, 2);
    for (const char* name : {"Q", "R"}) {
      vs_push_unsigned(mm, 1);
      vs_push_unsigned(mm, 0);
      vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>(name), 1);
      mm.regs.operand = 2;
      op_at_say_get(mm);
    }
    mm.regs.operand = 1;
    op_read(mm);
  });
  EXPECT_EQ(status, -1);
  uint8_t value[kStoredValueMax + 1];
  ASSERT_GT(var_read(m.vars, var_find(m.vars, "R"), value), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(value + 1), "zb");
}

// The operands of @ are checked before anything is shown or registered.
TEST_F(ReadEditor, BadOperandsOfAtAreErrors) {
  struct Case {
    const char* what;
    const char* program;
    const char* message;
  };
  const char* at = "INT_CONST 1\nINT_CONST 0\n";
  const Case cases[] = {
      {"a GET picture that is a number", "PUSH \"V\"\nINT_CONST 9\nAT_SAY_GET 3\n", "Character string expected"},
      {"a SAY picture that is a number", "PUSH \"x\"\nINT_CONST 9\nAT_SAY_GET 12\n", "Character string expected"},
      {"a GET name that is a number", "INT_CONST 9\nAT_SAY_GET 2\n",
       "You must use character string for file names, field names or variable names"},
      {"a GET of an undefined name", "PUSH \"NOPE\"\nAT_SAY_GET 2\n", "Either syntax error in expression"},
      {"a GET with a prefix that is none", "PUSH \"Q.V\"\nAT_SAY_GET 2\n", "Either syntax error in expression"},
      {"a SAY of an undefined value", "PUSH \"NOPE\"\nPUSH_NAME 3\nAT_SAY_GET 8\n", "Either syntax error in expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    const std::string program = std::string("PUSH \"V\"\nPUSH \"abc\"\nSTORE 1\n") + at + c.program +
                                "READ 1\nQUIT 0\n";
    EXPECT_EQ(run_source(program), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    EXPECT_EQ(machine_->forms.get_count, 0);
  }
}

}  // namespace
}  // namespace zev::testing

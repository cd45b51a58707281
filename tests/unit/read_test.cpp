// READ's write back of changed records: with operand 0 the record of each
// work area whose field a GET replaced reaches the file at once; with
// another operand, or when no GET changed anything, it waits for closing.
// The runs stop right after READ, before anything closes the files.
#include <gtest/gtest.h>

#include "database_fixture.h"

namespace zev::testing {
namespace {

const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 6}, {"AMOUNT", 'N', 6, 2}, {"PAID", 'L', 1}};

class ReadWriteBack : public DbTest {};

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

}  // namespace
}  // namespace zev::testing

// COPY TO and APPEND FROM written as commands and compiled: the order in
// which the compiled code leaves the names, the delimiter and the file
// names on the stack is the order the run-time takes them in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "test_files.h"

namespace zev::testing {
namespace {

class CompiledCopyAppend : public CompilerTest {
 protected:
  std::string file_text(const std::string& name) {
    std::ifstream f(dir_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// Lines, then 0x1A to the end of the next whole 512-byte block.
std::string copied_text(const std::string& lines) {
  std::string s = lines;
  s.resize((lines.size() + 512) / 512 * 512, '\x1A');
  return s;
}

TEST_F(CompiledCopyAppend, CommandsWriteAndReadTheFilesTheirClausesName) {
  headless_.settings().fixed_date = true;
  headless_.settings().date = DateParts{1987, 3, 5};
  const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}};
  std::vector<std::string> rows;
  for (int i = 1; i <= 4; ++i)
    rows.push_back(dbf_record(fields, {std::string(1, static_cast<char>('A' + i - 1)), std::to_string(i)}));
  write_file("PEOPLE.DBF", dbf_file(fields, rows));
  ASSERT_EQ(run_source({{"MAIN.PRG",
                         "USE people\n"
                         "COPY TO out SDF FOR NUM > 1\n"
                         "COPY TO quoted DELIMITED\n"
                         "COPY TO piped FIELDS num, name DELIMITED WITH |\n"
                         "COPY TO nums FIELDS NUM\n"
                         "APPEND FROM out SDF FOR NUM # 3\n"
                         "? STR(#,2), EOF\n"}}),
            0)
      << shown();
  EXPECT_EQ(file_text("OUT.TXT"), copied_text("B     2\r\nC     3\r\nD     4\r\n"));
  EXPECT_EQ(file_text("QUOTED.TXT"), copied_text("\"A\",  1\r\n\"B\",  2\r\n\"C\",  3\r\n\"D\",  4\r\n"));
  EXPECT_EQ(file_text("PIPED.TXT"), copied_text("|A|,  1\r\n|B|,  2\r\n|C|,  3\r\n|D|,  4\r\n"));
  const std::vector<FieldSpec> num{{"NUM", 'N', 3}};
  DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  const Bytes nums = dbf_file(num, {dbf_record(num, {"1"}), dbf_record(num, {"2"}), dbf_record(num, {"3"}),
                                    dbf_record(num, {"4"})}, true, o);
  EXPECT_EQ(file_text("NUMS.DBF"), std::string(nums.begin(), nums.end()));
  rows.push_back(dbf_record(fields, {"B", "2"}));
  rows.push_back(dbf_record(fields, {"D", "4"}));
  const Bytes people = dbf_file(fields, rows, true, o);
  EXPECT_EQ(file_text("PEOPLE.DBF"), std::string(people.begin(), people.end()));
  EXPECT_NE(shown().find("6 .T."), std::string::npos) << shown();
}

}  // namespace
}  // namespace zev::testing

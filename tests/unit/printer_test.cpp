// The printer through a command: a shell script as the command records
// each job it is given; a job ends when the program waits for the user and
// when the run ends; a command that cannot run, or stops reading, is told
// once on standard error and what it did not take lands in ZEV.PRN.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "database_fixture.h"

namespace zev::testing {
namespace {

class PrinterCommand : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The default printer file is in the current directory.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::filesystem::create_directory(dir_ + "jobs");
    std::ofstream(dir_ + "record.sh") << "n=$(ls \"$1\" | wc -l)\ncat > \"$1/job$n\"\n";
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_), 0);
    DbTest::TearDown();
  }
  std::string text_of(const std::string& name) {
    Bytes b = read_file(name);
    return std::string(b.begin(), b.end());
  }
  // Runs the program with the printer setting, keys "xyz"; returns what
  // the run wrote on standard error.
  std::string run_printing(const std::string& setting, const std::string& program) {
    setting_ = setting;
    headless_.settings().printer = setting_.c_str();
    char error[100];
    EXPECT_TRUE(headless_.load_keys_text("xyz", error, sizeof error)) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_source(program), kExitQuit) << screen();
    return ::testing::internal::GetCapturedStderr();
  }
  char cwd_[4096];
  std::string setting_;
};

// "one" is printed, two WAITs follow (the second with nothing printed
// before it), then "two" is printed and the run ends.
const std::string kTwoJobs =
    "SET_ON PRINT\nPUSH \"one\"\nDISPLAY_VALUE\nSET_OFF PRINT\nWAIT 0\nWAIT 0\n"
    "SET_ON PRINT\nPUSH \"two\"\nDISPLAY_VALUE\nQUIT 0\n";

TEST_F(PrinterCommand, EachWaitForTheUserEndsAJob) {
  const std::string err = run_printing("|sh " + dir_ + "record.sh " + dir_ + "jobs", kTwoJobs);
  EXPECT_EQ(err, "");
  EXPECT_EQ(text_of("jobs/job0"), "one ");
  EXPECT_EQ(text_of("jobs/job1"), "two ");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "jobs/job2"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "ZEV.PRN"));
}

TEST_F(PrinterCommand, ACommandThatCannotRunLeavesEveryJobInTheFile) {
  const std::string err = run_printing("|zev-no-such-printer-command", kTwoJobs);
  const std::string told = "zev: the printer command 'zev-no-such-printer-command' cannot be started";
  ASSERT_NE(err.find(told), std::string::npos) << err;
  EXPECT_EQ(err.find(told), err.rfind(told)) << err;
  EXPECT_EQ(text_of("ZEV.PRN"), "one two ");
}

TEST_F(PrinterCommand, ACommandThatStopsReadingLeavesTheRestInTheFile) {
  // Far more than a pipe holds, so that the writes meet the closed end.
  const std::string line(100, 'r');
  std::string program = "SET_ON PRINT\n", job;
  for (int i = 0; i < 3000; ++i) {
    program += "PUSH \"" + line + "\"\nDISPLAY_VALUE\n";
    job += line + " ";
  }
  const std::string err = run_printing("|exit 3", program + "QUIT 0\n");
  EXPECT_NE(err.find("zev: the printer command 'exit 3' stopped before the end of the job"), std::string::npos)
      << err;
  const std::string rest = text_of("ZEV.PRN");
  ASSERT_FALSE(rest.empty());
  ASSERT_LE(rest.size(), job.size());
  EXPECT_EQ(rest, job.substr(job.size() - rest.size()));
}

}  // namespace
}  // namespace zev::testing

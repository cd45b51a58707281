// The error reporter: message layout, the status prompt, the closing step
// and the exit status.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/headless_platform.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {
namespace {

// Calls report_error on a machine over a headless platform and checks the screen, the variables
// and the flags it leaves. A test queues its keys first, because the reporter reads them as it
// goes. report() then catches the RunEnd that closes the run, checks its status and returns the
// screen as text. Tests that go through several cases put a new machine on the same platform each
// time.
struct Reporter : ::testing::Test {
  std::unique_ptr<HeadlessPlatform> p = std::make_unique<HeadlessPlatform>();
  std::unique_ptr<Machine> m = std::make_unique<Machine>(*p);

  void SetUp() override {
    vs_init(m->stack);
    var_clear_all(m->vars);
  }
  void keys(const char* text) {
    char error[100];
    ASSERT_TRUE(p->load_keys_text(text, error, sizeof error));
  }
  // Reports the error and returns the screen as it stood at the end.
  std::string report(int number, const char* extra) {
    // Stays -1 when report_error returns without throwing, so that the check below notices this
    // too.
    int status = -1;
    try {
      report_error(*m, number, extra);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, kExitError);
    // Three bytes for each cell and a line end for each row; static, so the text is copied out
    // before the next call overwrites it.
    static char buf[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    p->snapshot().dump_displayed(buf, sizeof buf, &n);
    return std::string(buf, n);
  }
  void store_variable() {
    const uint8_t value[] = {tag::kChar, 'x', 'y', 0};
    char name[] = "A";
    var_store(*m, value + 1, name);
  }
};

TEST_F(Reporter, MessageTextsExactlyAsPrinted) {
  struct Case {
    int number;
    const char* extra;
    const char* line;
  } cases[] = {
      {err::kOpen, "B:X.DBF", "Error opening file :  B:X.DBF !"},
      {err::kSyntaxOrType, nullptr, "Either syntax error in expression, or data type mismatch, or variable undefined"},
      {30, nullptr, "OPERATION ERROR !"},  // a number no error has
      {err::kDoesNotExist, "C:A.DBF", "File : C:A.DBF  does not exist !"},
  };
  for (const Case& c : cases) {
    m = std::make_unique<Machine>(*p);
    vs_init(m->stack);
    keys("{Ctrl-C}");
    std::string screen = report(c.number, c.extra);
    // A bell, two line ends, then the message on the third row.
    EXPECT_EQ(screen.substr(0, 2), "\n\n") << c.number;
    // The length is the line end's position less 2, so anything printed after the message on its
    // row would count as well: for "OPERATION ERROR !" it is 19 - 2 = 17.
    EXPECT_EQ(screen.substr(2, screen.find('\n', 2) - 2), c.line) << c.number;
    EXPECT_NE(screen.find("          ++++++<<   ABORTING  ZEV !!   >>++++++"), std::string::npos);
    EXPECT_NE(screen.find("                  ....... type any key"), std::string::npos);
    EXPECT_EQ(screen.find("Memory variables contents :"), std::string::npos);  // skipped by Ctrl-C
  }
}

TEST_F(Reporter, ReportListsVariablesEvenWithTheConsoleOff) {
  store_variable();
  // With this flag off the channel mask loses the screen, yet the listing must still show there.
  flag_clear(*m, flag::kConsole);
  keys("x");
  std::string screen = report(err::kSyntaxOrType, nullptr);
  EXPECT_NE(screen.find("A           (C)  xy"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  ** Total **   01 Variables Used  00003 Bytes Used"), std::string::npos);
  EXPECT_NE(screen.find("            None"), std::string::npos);
}

TEST_F(Reporter, CtrlPSendsTheReportToThePrinterToo) {
  store_variable();
  keys("{Ctrl-P}");
  report(err::kSyntaxOrType, nullptr);
  EXPECT_TRUE(flag_test(*m, flag::kPrint));
}

TEST_F(Reporter, ClosingStepSkippedOnlyAfterCloseWriteAndSeekErrors) {
  struct Case {
    int number;
    bool variables_kept;
  } cases[] = {{err::kOpen, false},  {err::kSyntaxOrType, false}, {err::kClose, true},
               {err::kWrite, true}, {err::kSeek, true}};
  for (const Case& c : cases) {
    m = std::make_unique<Machine>(*p);
    vs_init(m->stack);
    var_clear_all(m->vars);
    store_variable();
    keys("{Ctrl-C}{Ctrl-S}{Ctrl-S}z");
    report(c.number, "F");
    // The closing step clears the variables, so finding A again shows that it was skipped.
    EXPECT_EQ(var_find(m->vars, "A") >= 0, c.variables_kept) << c.number;
    // The final wait passes over Ctrl-S and ends on the next key.
    EXPECT_EQ(p->keys_left(), 0) << c.number;
  }
}

}  // namespace
}  // namespace zev

// Report forms users wrote, read into the layout REPORT FORM prints from:
// a few whole layouts worked out by hand from the bytes of the files, one
// each for lower-case answers without a page heading, a form without totals
// whose title holds ';' and whose headings open with '<', and one with
// subtotals whose last sector still holds stale lines after its end mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/report_form.h"

namespace zev::testing {
namespace {

namespace fs = std::filesystem;

struct Column {
  int width;
  std::string expression;
  std::vector<std::string> heading;
  bool totals;
};

struct Expected {
  const char* file;
  int margin, lines, width;
  bool page_heading;
  std::string title;
  bool double_spacing, totals, subtotals, summary, eject;
  std::string key, subtotal_heading;
  std::vector<Column> columns;
};

TEST(RealReportForms, LayoutsWorkedOutFromTheBytes) {
  const char* env = std::getenv("ZEV_REALWORLD");
  const fs::path dir = env ? fs::path(env) : fs::path(ZEV_SOURCE_DIR) / ".." / "shared" / "realworld";
  if (!fs::is_directory(dir)) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI is set and there are no real files at " << dir;
    GTEST_SKIP() << "no real files at " << dir;
  }
  const std::vector<Expected> forms = {
      // m=10,l=55,w=80 / N / n / y / n, then two columns; DATE is followed
      // by a width line, so it has no totals answer; SALES answers y.
      {"sigm221-inventory/DIARY.FRM", 10, 55, 80, false, "", false, true, false, false, false, "", "",
       {{10, "DATE", {"   DATE   ", "   ====   "}, false}, {12, "SALES", {"       SALES", "       ====="}, true}}},
      // W=65 alone: M and L take 8 and 58. The title keeps its blanks and
      // ';' for the run-time; no totals, so no Y/N after a heading; two
      // empty lines end the columns.
      {"dbshop30/standard.frm", 8, 58, 65, true, "dBASE  SHOPPER ; G R O C E R Y  L I S T", false, false, false,
       false, false, "", "",
       {{7, "AISLE", {" AISLE ", " ===== "}, false},
        {20, "ITEM", {"ITEM                ", "====                "}, false},
        {20, "COMMENTS", {"COMMENTS            ", "========            "}, false},
        {7, "COUPON", {"COUPON ", "====== "}, false}}},
      // Subtotals on CODE, not summary, no eject, the heading "FOR CODE "
      // with its blank; NUM answers N, AMOUNT Y; centred headings with odd
      // slack put the extra blank on the right. After the 0x1A the sector
      // repeats the subtotal heading and five columns, which are not read.
      {"checksdb/BYCODE.FRM", 1, 58, 79, true, "CHECKBOOK TRANSACTIONS BY CODE", false, true, true, false, false,
       "CODE", "FOR CODE ",
       {{8, "DATE", {"  DATE  "}, false},
        {3, "NUM", {"NUM"}, false},
        {4, "TYPE", {"TYPE"}, false},
        {1, "CODE", {"C"}, false},
        {32, "DESCRIP", {"   DESCRIPTION OF TRANSACTION   "}, false},
        {9, "AMOUNT", {" AMOUNT  "}, true}}},
  };
  for (const auto& want : forms) {
    SCOPED_TRACE(want.file);
    std::ifstream in(dir / want.file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << want.file;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    compiler::ReportForm f;
    std::string why;
    ASSERT_TRUE(compiler::report_form_read(bytes, &f, &why)) << why;
    EXPECT_EQ(f.margin, want.margin);
    EXPECT_EQ(f.lines, want.lines);
    EXPECT_EQ(f.width, want.width);
    EXPECT_EQ(f.page_heading, want.page_heading);
    EXPECT_EQ(f.title, want.title);
    EXPECT_EQ(f.double_spacing, want.double_spacing);
    EXPECT_EQ(f.totals, want.totals);
    EXPECT_EQ(f.subtotals, want.subtotals);
    EXPECT_EQ(f.summary, want.summary);
    EXPECT_EQ(f.eject, want.eject);
    EXPECT_EQ(f.key, want.key);
    EXPECT_EQ(f.subtotal_heading, want.subtotal_heading);
    ASSERT_EQ(f.columns.size(), want.columns.size());
    for (size_t i = 0; i < want.columns.size(); ++i) {
      SCOPED_TRACE("column " + std::to_string(i + 1));
      EXPECT_EQ(f.columns[i].width, want.columns[i].width);
      EXPECT_EQ(f.columns[i].expression, want.columns[i].expression);
      EXPECT_EQ(f.columns[i].heading, want.columns[i].heading);
      EXPECT_EQ(f.columns[i].totals, want.columns[i].totals);
    }
  }
}

}  // namespace
}  // namespace zev::testing

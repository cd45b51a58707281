// REPORT FORM compiled from a .FRM file: the layout values and operands,
// worked out by hand from the form's answers, and the faults of a form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "compiler_fixture.h"
#include "dcode/dcode_text.h"
#include "test_files.h"

namespace zev::testing {
namespace {

// The instructions as dcdis lists them, without addresses, label lines and
// literal offsets; jump targets as L.
std::string listing(const compiler::Output& out) {
  const auto l = dcode::dis_listing(out.code, out.literals);
  std::string result;
  std::istringstream in(l.text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'L') continue;
    line = std::regex_replace(line.substr(8), std::regex("@0x[0-9A-F]+ "), "");
    line = std::regex_replace(line, std::regex("L[0-9]{6}"), "L");
    line = std::regex_replace(line, std::regex(" +"), " ");
    result += line + "\n";
  }
  return result;
}

std::string crlf(const std::string& s) { return std::regex_replace(s, std::regex("\n"), "\r\n"); }

TEST_F(CompilerTest, ReportFormWorkedExamples) {
  const std::string clients = crlf(
      "M=4,L=60,W=80\nY\nCLIENT BALANCES;BY REGION\nN\nY\nY\nREGION\nN\nN\nREGION\n20,NAME\n<CLIENT;======\n"
      "9,BALANCE\nBALANCE;=======\nY\n8,CITY\nCITY\n") + std::string(40, '\x1A');
  auto out = compile({{"MAIN.PRG", "REPORT FORM clients\n"}, {"CLIENTS.FRM", clients}});
  ASSERT_TRUE(out.ok) << out.diags.format();
  EXPECT_EQ(listing(out),
            "REPORT_BEGIN 0\nINT_CONST 4\nINT_CONST 60\nINT_CONST 80\nPUSH \"CLIENT BALANCES;BY REGION\"\n"
            "PUSH \"REGION\"\n"
            "INT_CONST 20\nPUSH \"CLIENT ====== \"\nINT_CONST 2\nINT_CONST 0\n"
            "INT_CONST 9\nPUSH \" BALANCE ======= \"\nINT_CONST 2\nINT_CONST 1\n"
            "INT_CONST 8\nPUSH \" CITY \"\nINT_CONST 1\nINT_CONST 0\n"
            "INT_CONST 2\nREPORT_LAYOUT 390\nGO_TOP_JUMP_IF_EMPTY L\n"
            "PUSH \"REGION\"\nPUSH_NAME 0\nPUSH \"NAME\"\nPUSH_NAME 0\nPUSH \"BALANCE\"\nPUSH_NAME 0\n"
            "PUSH \"CITY\"\nPUSH_NAME 0\nREPORT_RECORD\nSKIP_JUMP_AT_END L\nJUMP L\nREPORT_END\nRETURN\n");
  // The blanks squeezed above, exactly: left-aligned in 20, centred in 9 and 8.
  const std::string lits(out.literals.begin(), out.literals.end());
  EXPECT_NE(lits.find(std::string("LIENT              ======              ") + '\0'), std::string::npos);
  EXPECT_NE(lits.find(std::string("BALANCE  ======= ") + '\0'), std::string::npos);
  EXPECT_NE(lits.find(std::string(" CITY  ") + '\0'), std::string::npos);

  // Every option on, margin and lines by default; lower-case answers.
  const std::string shelves = crlf("W=64\ny\nSTOCK BY SHELF\nY\nY\nY\nSHELF\nY\nY\nSHELF\n6,PART\nPART\n"
                                   "12,(STOCK-SOLD)*COST\nAMOUNT\nY\n");
  out = compile({{"MAIN.PRG", "REPORT FORM SHELVES TO PRINT PLAIN\n"}, {"shelves.frm", shelves}});
  ASSERT_TRUE(out.ok) << out.diags.format();
  EXPECT_EQ(listing(out),
            "REPORT_BEGIN 3\nINT_CONST 8\nINT_CONST 58\nINT_CONST 64\nPUSH \"STOCK BY SHELF\"\nPUSH \"SHELF\"\n"
            "INT_CONST 6\nPUSH \" PART \"\nINT_CONST 1\nINT_CONST 0\n"
            "INT_CONST 12\nPUSH \" AMOUNT \"\nINT_CONST 1\nINT_CONST 1\n"
            "INT_CONST 1\nREPORT_LAYOUT 287\nGO_TOP_JUMP_IF_EMPTY L\n"
            "PUSH \"SHELF\"\nPUSH_NAME 0\nPUSH \"PART\"\nPUSH_NAME 0\n"
            "PUSH \"STOCK\"\nPUSH_NAME 0\nPUSH \"SOLD\"\nPUSH_NAME 0\nBINARY_OP SUB\nPUSH \"COST\"\nPUSH_NAME 0\n"
            "BINARY_OP MUL\nREPORT_RECORD\nSKIP_JUMP_AT_END L\nJUMP L\nREPORT_END\nRETURN\n");
}

TEST_F(CompilerTest, ReportFormShapes) {
  const struct {
    const char* form;
    const char* layout;  // the listing from REPORT_BEGIN to REPORT_LAYOUT
  } cases[] = {
      // No options line, no page heading, no totals: defaults, an empty title.
      {"N\nN\nN\n5,A\nA\n", "REPORT_BEGIN 0\nINT_CONST 8\nINT_CONST 58\nINT_CONST 80\nSHORT_CONST ''\n"
                            "INT_CONST 5\nPUSH \" A \"\nINT_CONST 1\nINT_CONST 0\nINT_CONST 1\nREPORT_LAYOUT 128\n"},
      // An empty options line, an empty heading, a right-aligned one, stale bytes after the last column.
      {"\nN\nY\nN\n3,QTY\n\n4,B\n>X;YY\nN\n\x01\x02junk\n",
       "REPORT_BEGIN 0\nINT_CONST 8\nINT_CONST 58\nINT_CONST 80\nSHORT_CONST ''\n"
       "INT_CONST 3\nSHORT_CONST ''\nINT_CONST 0\nINT_CONST 0\n"
       "INT_CONST 4\nPUSH \" X YY\"\nINT_CONST 2\nINT_CONST 0\nINT_CONST 2\nREPORT_LAYOUT 257\n"},
      // The widest margin and page, and a page length far beyond them.
      {"M=255,L=9999,W=255\nN\nN\nN\n1,A\nA\n",
       "REPORT_BEGIN 0\nINT_CONST 255\nINT_CONST 9999\nINT_CONST 255\nSHORT_CONST ''\n"
       "INT_CONST 1\nSHORT_CONST 'A'\nINT_CONST 1\nINT_CONST 0\nINT_CONST 1\nREPORT_LAYOUT 128\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const auto out = compile({{"MAIN.PRG", "REPORT FORM f\n"}, {"F.FRM", c.form}});
    ASSERT_TRUE(out.ok) << out.diags.format();
    const std::string l = listing(out);
    EXPECT_EQ(l.substr(0, l.find("GO_TOP")), c.layout);
  }
  std::string wide = "N\nN\nN\n";
  for (int i = 0; i < 25; ++i) wide += "2,A\nA\n";
  // A damaged heading of 100,000 ';': its lines stop once they are longer
  // than a literal may be (10 lines of 255, and the literal's end byte),
  // not 100,001 of them.
  const std::string semicolons = "N\nN\nN\n255,A\n" + std::string(100000, ';') + "\n";
  const struct {
    Files files;
    const char* message;
  } faults[] = {
      {{{"MAIN.PRG", "REPORT FORM nothere\n"}}, "MAIN.PRG:1:13: error: there is no form file nothere.FRM"},
      {{{"MAIN.PRG", "REPORT\n"}}, "MAIN.PRG:1:1: error: REPORT needs FORM"},
      {{{"MAIN.PRG", "REPORT FORM w\n"}, {"W.FRM", wide}}, "error: W.FRM: the form has more than 24 columns"},
      {{{"MAIN.PRG", "REPORT FORM b\n"}, {"B.FRM", "N\nN\nN\n5,A +\nA\n"}}, "error: B.FRM: in 'A +': an expression is expected"},
      {{{"MAIN.PRG", "REPORT FORM m\n"}, {"M.FRM", "N\nX\n"}}, "error: M.FRM: the form has no Y or N answer for double spacing"},
      {{{"MAIN.PRG", "REPORT FORM s\n"}, {"S.FRM", semicolons}}, "error: a literal of 2551 bytes does not fit a 2304-byte literal window"},
      {{{"MAIN.PRG", "REPORT FORM m\n"}, {"M.FRM", "M=256\nN\nN\nN\n1,A\nA\n"}}, "error: M.FRM: the option 'M=256' is more than 255"},
      {{{"MAIN.PRG", "REPORT FORM w\n"}, {"W.FRM", "L=5 w=1000\nN\nN\nN\n1,A\nA\n"}}, "error: W.FRM: the option 'w=1000' is more than 255"},
  };
  for (const auto& f : faults) {
    const auto out = compile(f.files);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.diags.format().find(f.message), std::string::npos) << out.diags.format();
  }
}

// The report forms users wrote: every one is read into a layout, and one
// with empty answers (taken as No) and a stale sector tail is checked whole.
TEST_F(CompilerTest, RealReportForms) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("ZEV_REALWORLD");
  const fs::path dir = env ? fs::path(env) : fs::path(ZEV_SOURCE_DIR) / ".." / "shared" / "realworld";
  if (!fs::is_directory(dir)) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI is set and there are no real files at " << dir;
    GTEST_SKIP() << "no real files at " << dir;
  }
  int forms = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (compiler::upper(e.path().extension().string()) != ".FRM") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto out = compile({{"MAIN.PRG", "REPORT FORM x\n"}, {"X.FRM", bytes}});
    EXPECT_TRUE(out.ok) << e.path() << "\n" << out.diags.format();
    ++forms;
  }
  EXPECT_EQ(forms, 58);
  std::ifstream in(dir / "dataflow" / "SLTAX.FRM", std::ios::binary);
  const std::string sltax{std::istreambuf_iterator<char>(in), {}};
  const auto out = compile({{"MAIN.PRG", "REPORT FORM sltax\n"}, {"SLTAX.FRM", sltax}});
  ASSERT_TRUE(out.ok) << out.diags.format();
  const std::string l = listing(out);
  // Empty options, heading and double spacing; totals; no subtotals; four
  // columns of 15, the last two totalled; headings centred (slack 1 and 4).
  EXPECT_EQ(l.substr(0, l.find("GO_TOP")),
            "REPORT_BEGIN 0\nINT_CONST 8\nINT_CONST 58\nINT_CONST 80\nSHORT_CONST ''\n"
            "INT_CONST 15\nPUSH \"ACCOUNT NUMBER \"\nINT_CONST 1\nINT_CONST 0\n"
            "INT_CONST 15\nPUSH \"INVOICE NUMBER \"\nINT_CONST 1\nINT_CONST 0\n"
            "INT_CONST 15\nPUSH \"TAXABLE AMOUNT \"\nINT_CONST 1\nINT_CONST 1\n"
            "INT_CONST 15\nPUSH \" TAX PAYABLE \"\nINT_CONST 1\nINT_CONST 1\n"
            "INT_CONST 1\nREPORT_LAYOUT 514\n");
  const std::string lits(out.literals.begin(), out.literals.end());
  // The first character carries bit 7, as a character literal starts.
  EXPECT_NE(lits.find(std::string("\xA0 TAX PAYABLE  ") + '\0'), std::string::npos);

  // Subtotals on TYPE with a heading that keeps its last blank; no totals
  // answer after a heading followed by a width line, N after NUM, Y after
  // AMOUNT; headings centred with the odd blank on the right.
  std::ifstream by_type_in(dir / "checksdb" / "BYTYPE.FRM", std::ios::binary);
  const std::string by_type{std::istreambuf_iterator<char>(by_type_in), {}};
  const auto by = compile({{"MAIN.PRG", "REPORT FORM bytype\n"}, {"BYTYPE.FRM", by_type}});
  ASSERT_TRUE(by.ok) << by.diags.format();
  const std::string code = code_layout(by);
  // 128 * 6 columns + totals 2 + subtotals 4 = 774.
  EXPECT_EQ(code.substr(0, code.find(" 20+")),
            "36:0 N\"1\" N\"58\" N\"79\" K\"CHECKBOOK TRANSACTIONS BY TYPE\" K\"FOR TYPE \" "
            "N\"8\" K\"  DATE  \" N\"1\" N\"0\" N\"3\" K\"NUM\" N\"1\" N\"0\" N\"4\" K\"TYPE\" N\"1\" N\"0\" "
            "N\"1\" K\"C\" N\"1\" N\"0\" N\"32\" K\"   DESCRIPTION OF TRANSACTION   \" N\"1\" N\"0\" "
            "N\"9\" K\" AMOUNT  \" N\"1\" N\"1\" N\"1\" 55:774");
}


// Three records in two groups, reported from a compiled form: the page
// heading without its page and date lines (PLAIN), the title centred in the
// width, two heading lines, a group heading per key, subtotals and totals.
// Worked out line by line from the report rules; no margin, no eject.
class CompiledReport : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}, {"GRP", 'C', 1}};
    write_file("ITEMS.DBF", dbf_file(fields, {dbf_record(fields, {"A", "1", "x"}), dbf_record(fields, {"B", "2", "x"}),
                                              dbf_record(fields, {"C", "4", "y"})}));
  }
  static std::string form(const char* summary) {
    return "M=0,W=20\nY\nLIST\nN\nY\nY\nGRP\n" + std::string(summary) + "\nN\nGROUP\n4,NAME\nNAME;----\n3,NUM\nNUM\nY\n";
  }
};

TEST_F(CompiledReport, SubtotalGroupsAndSummaryOnly) {
  // Two new lines before the heading, one before the title: it starts on row 3,
  // centred by (20 - 4 + 1) / 2 = 8 blanks; a blank line under the headings.
  const std::string head = "\n\n\n        LIST\nNAME NUM\n----\n\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", "SET EJECT OFF\nERASE\nUSE items\nREPORT FORM f PLAIN\n"}, {"F.FRM", form("N")}}), 0);
  // A group change prints the subtotal, a blank line and one more new line.
  EXPECT_EQ(shown(), head + "* GROUP x\nA      1\nB      2\n** SUBTOTAL **\n       3\n\n\n"
                            "* GROUP y\nC      4\n** SUBTOTAL **\n       4\n\n** TOTAL **\n       7");
  SetUp();
  // Summary only: no detail lines, two new lines after each group heading.
  EXPECT_EQ(run_source({{"MAIN.PRG", "SET EJECT OFF\nERASE\nUSE items\nREPORT FORM f PLAIN\n"}, {"F.FRM", form("Y")}}), 0);
  EXPECT_EQ(shown(), head + "* GROUP x\n\n** SUBTOTAL **\n       3\n\n\n"
                            "* GROUP y\n\n** SUBTOTAL **\n       4\n\n** TOTAL **\n       7");
}

// TO PRINT: the same lines also go to the printer, each ending in CR LF and
// the margin, with the page number and the date under the first new lines.
TEST_F(CompiledReport, ToPrintWritesThePageHeadingAndTheMarginToThePrinter) {
  const std::string printer = dir_ + "PRINTER.OUT";
  headless_.settings().printer = printer.c_str();
  EXPECT_EQ(run_source({{"MAIN.PRG", "SET EJECT OFF\nSET DATE TO 03/05/87\nUSE items\nREPORT FORM g TO PRINT\n"},
                        {"G.FRM", "M=2,W=20\nN\nN\nN\n4,NAME\nNAME\n"}}),
            0);
  std::FILE* f = std::fopen(printer.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(f);
  // Blanks at the ends of lines (the margin after the last CR LF, the padding
  // of cells and of the empty title) are left out of the comparison.
  bytes = std::regex_replace(bytes, std::regex(" +(\r|$)"), "$1");
  EXPECT_EQ(bytes, "\r\n\r\n\r\n  PAGE NO. 00001\r\n  03/05/87\r\n\r\n\r\n  NAME\r\n\r\n  A\r\n  B\r\n  C\r\n");
}

}  // namespace
}  // namespace zev::testing

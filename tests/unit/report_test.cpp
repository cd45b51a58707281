// REPORT FORM: a grouped report sent to the printer file and checked page by
// page, the cells of each type with the word wrap of character values, the
// title's alignment, group changes by key type, the page heading on the
// screen, and the errors. Expected output is worked out by hand from the
// report rules: every line ends in CR LF followed by the left margin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_fixture.h"

namespace zev::testing {
namespace {

struct Column {
  int width;
  std::string heading;  // its lines of `width` characters, concatenated
  int lines;
  bool totals;
};

// The layout values (a column of no heading lines still gets a text, a
// blank, since a literal is never empty) in the order the layout instruction pops them from
// the bottom up, then the layout instruction itself.
std::string layout(int margin, int lines_per_page, int page_width, const std::string& title,
                   const std::string& subtotal_heading, const std::vector<Column>& columns, int heading_lines,
                   int option_bits) {
  std::string s = "INT_CONST " + std::to_string(margin) + "\nINT_CONST " + std::to_string(lines_per_page) +
                  "\nINT_CONST " + std::to_string(page_width) + "\nPUSH \"" + title + "\"\n";
  if (!subtotal_heading.empty()) s += "PUSH \"" + subtotal_heading + "\"\n";
  for (const Column& c : columns)
    s += "INT_CONST " + std::to_string(c.width) + "\nPUSH \"" + (c.heading.empty() ? " " : c.heading) + "\"\nINT_CONST " +
         std::to_string(c.lines) + "\nSHORT_CONST " + (c.totals ? ".T." : ".F.") + "\n";
  s += "INT_CONST " + std::to_string(heading_lines) + "\n";
  const int operand = static_cast<int>(columns.size()) << 7 | option_bits;
  return s + "REPORT_LAYOUT " + std::to_string(operand) + "\n";
}

std::string lines(const std::vector<std::string>& ls, const std::string& margin) {
  std::string s;
  for (const std::string& l : ls) s += l + "\r\n" + margin;
  return s;
}

// A cell: the text padded to the column's width, then the space after it.
std::string cell(const std::string& text, int width) {
  return text + std::string(static_cast<size_t>(width) - text.size(), ' ') + " ";
}
std::string right(const std::string& text, int width) {
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text + " ";
}

class Report : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    printer_path_ = dir_ + "PRINTER.OUT";
    headless_.settings().printer = printer_path_.c_str();
    const std::vector<FieldSpec> fields = {{"X", 'C', 1}};
    write_file("T.DBF", dbf_file(fields, {dbf_record(fields, {"x"})}));
  }
  std::string printer() {
    Bytes b = read_file("PRINTER.OUT");
    return std::string(b.begin(), b.end());
  }
  std::string printer_path_;
};

// SALES: five records in three regions; AMOUNT is totalled and
// subtotalled by REGION; NAME wraps in a column of 6; two heading lines.
TEST_F(Report, GroupedReportPrintsPageByPage) {
  const std::vector<FieldSpec> fields = {
      {"REGION", 'C', 5}, {"NAME", 'C', 10}, {"AMOUNT", 'N', 6, 2}, {"PAID", 'L', 1}};
  const Bytes sales = dbf_file(fields, {dbf_record(fields, {"EAST", "Ann Lee", " 10.50", "T"}),
                                        dbf_record(fields, {"EAST", "Bob", "  2.25", "F"}),
                                        dbf_record(fields, {"WEST", "Cy", "100.00", "T"}),
                                        dbf_record(fields, {"WEST", "Dee;Dee", "  0.75", "F"}),
                                        dbf_record(fields, {"NORTH", "Eve", " 12.00", "T"})});
  write_file("SALES.DBF", sales);
  const std::vector<Column> columns = {
      {6, "Buyer name  ", 2, false}, {8, "  Amount", 1, true}, {4, "Paid", 1, false}};
  const std::string record_loop =
      "GO_TOP_JUMP_IF_EMPTY 12\n"
      "PUSH \"REGION\"\nPUSH_NAME 0\nPUSH \"NAME\"\nPUSH_NAME 0\n"
      "PUSH \"AMOUNT\"\nPUSH_NAME 0\nPUSH \"PAID\"\nPUSH_NAME 0\n"
      "REPORT_RECORD\nSKIP_JUMP_AT_END 2\nJUMP -10\n"
      "REPORT_END\n";
  // Both reports to the printer (begin operand 1); subtotals and totals;
  // the second one summary only, with no eject before it.
  const std::string program = "PUSH \"03/05/87\"\nSET_TO 1\nPUSH \"sales\"\nUSE 1\n"
                              "REPORT_BEGIN 1\n" +
                              layout(2, 16, 40, "Sales;by region", "By region", columns, 2, 2 | 4) + record_loop +
                              "SET_OFF EJECT\nREPORT_BEGIN 1\n" +
                              layout(0, 60, 40, "<Summary", "By region", columns, 2, 2 | 4 | 8) + record_loop +
                              "QUIT 0\n";
  ASSERT_EQ(run_source(program), kExitQuit) << screen();

  const std::string m = "  ";
  auto heading = [&](int page) {
    return "\r\n\r\n" + m +
           lines({"PAGE NO. 0000" + std::to_string(page), "03/05/87", "", std::string(17, ' ') + "Sales",
                  std::string(15, ' ') + "by region", cell("Buyer", 6) + cell("  Amount", 8) + cell("Paid", 4),
                  cell("name", 6) + cell("", 8) + cell("", 4), ""},
                 m);
  };
  auto row = [](const std::string& name, const std::string& amount, const std::string& paid) {
    return cell(name, 6) + right(amount, 8) + cell(paid, 4);
  };
  const std::string page1 = "\r\n\r";  // the layout's new line, then the eject's CR
  const std::string page2 =
      heading(1) + lines({"* By region EAST  ", row("Ann", "10.50", ".T."), row("Lee", "", ""),
                          row("Bob", "2.25", ".F."), "** SUBTOTAL **", row("", "12.75", ""), "", ""},
                         m) +
      "\r";
  const std::string page3 =
      heading(2) + lines({"* By region WEST  ", row("Cy", "100.00", ".T."), row("Dee", "0.75", ".F."),
                          row("Dee", "", ""), "** SUBTOTAL **", row("", "100.75", ""), "", ""},
                         m) +
      "\r";
  const std::string page4 =
      heading(3) +
      lines({"* By region NORTH ", row("Eve", "12.00", ".T."), "** SUBTOTAL **", row("", "12.00", ""), "",
             "** TOTAL **", row("", "125.50", "")},
            m) +
      // The summary report: no eject, no margin, the title at the left.
      "\r\n\r\n\r\n" +
      lines({"PAGE NO. 00001", "03/05/87", "", "Summary", cell("Buyer", 6) + cell("  Amount", 8) + cell("Paid", 4),
             cell("name", 6) + cell("", 8) + cell("", 4), "", "* By region EAST  ", "", "** SUBTOTAL **",
             row("", "12.75", ""), "", "", "* By region WEST  ", "", "** SUBTOTAL **", row("", "100.75", ""), "",
             "", "* By region NORTH ", "", "** SUBTOTAL **", row("", "12.00", ""), "", "** TOTAL **",
             row("", "125.50", "")},
            "");
  std::vector<std::string> pages;
  const std::string out = printer();
  size_t from = 0;
  for (size_t ff; (ff = out.find('\x0c', from)) != std::string::npos; from = ff + 1)
    pages.push_back(out.substr(from, ff - from));
  pages.push_back(out.substr(from));
  const std::vector<std::string> expected = {page1, page2, page3, page4};
  ASSERT_EQ(pages.size(), expected.size()) << out;
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], expected[i]) << "page " << i + 1;
  EXPECT_EQ(read_file("SALES.DBF"), sales);
}

// One report per case with the title "<T", no heading lines and no page
// heading lines (plain), to the printer with no eject: the printer gets
// the layout's new line, the heading's, a blank line, "T", two blank lines,
// then the records' lines.
TEST_F(Report, CellsWrapAndGroupsChangeByKey) {
  const std::string prefix = "\r\n\r\n\r\nT\r\n\r\n\r\n";
  struct Case {
    const char* what;
    std::vector<Column> columns;
    int bits;               // layout option bits
    const char* subtotal;   // subtotal heading, "" without groups
    std::string records;    // the pushes of each record, each ending in REPORT_RECORD
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a ; breaks the line", {{10, "", 0, false}}, 0, "", "PUSH \"abc;def\"\nREPORT_RECORD\n",
       {cell("abc", 10), cell("def", 10)}},
      {"words wrap at a blank", {{5, "", 0, false}}, 0, "", "PUSH \"hello world\"\nREPORT_RECORD\n",
       {cell("hello", 5), cell("world", 5)}},
      {"a word longer than the column is cut", {{5, "", 0, false}}, 0, "",
       "PUSH \"abcdefghijk\"\nREPORT_RECORD\n", {cell("abcde", 5), cell("fghij", 5), cell("k", 5)}},
      {"the break falls after the last blank", {{6, "", 0, false}}, 0, "",
       "PUSH \"Ann Lee Wu\"\nREPORT_RECORD\n", {cell("Ann ", 6), cell("Lee Wu", 6)}},
      {"a column of width 0 prints nothing of its text", {{0, "", 0, false}, {3, "", 0, false}}, 0, "",
       "PUSH \"dropped text\"\nPUSH \"ab\"\nREPORT_RECORD\n", {cell("", 0) + cell("ab", 3)}},
      {"logicals by width", {{0, "", 0, false}, {1, "", 0, false}, {2, "", 0, false}, {6, "", 0, false}}, 0, "",
       "SHORT_CONST .T.\nSHORT_CONST .F.\nSHORT_CONST .T.\nSHORT_CONST .F.\nREPORT_RECORD\n",
       {cell("", 0) + cell("F", 1) + cell(" T", 2) + cell(" .F.", 6)}},
      {"numbers right-aligned, too wide as asterisks", {{4, "", 0, true}, {3, "", 0, false}}, 2, "",
       "INT_CONST 6000\nPUSH \"a;b\"\nREPORT_RECORD\nINT_CONST 6345\nPUSH 1234.5\nREPORT_RECORD\n",
       {right("6000", 4) + cell("a", 3), cell("", 4) + cell("b", 3), right("6345", 4) + cell("***", 3),
        "** TOTAL **", right("****", 4) + cell("", 3)}},
      {"a logical key starts a group at every record", {{2, "", 0, false}}, 4, "S",
       "SHORT_CONST .T.\nPUSH \"r1\"\nREPORT_RECORD\nSHORT_CONST .T.\nPUSH \"r2\"\nREPORT_RECORD\n",
       {"* S .T. ", cell("r1", 2), "* S .T. ", cell("r2", 2), ""}},
      {"equal number keys of either form stay in one group", {{4, "", 0, true}}, 4 | 2, "K",
       "INT_CONST 5\nINT_CONST 1\nREPORT_RECORD\nPUSH 5.0\nINT_CONST 2\nREPORT_RECORD\n"
       "INT_CONST 7\nPUSH 3.5\nREPORT_RECORD\n",
       {"* K  5 ", right("1", 4), right("2", 4), "** SUBTOTAL **", right("3", 4), "", "", "* K  7 ",
        right("3.5", 4), "** SUBTOTAL **", right("3.5", 4), "", "** TOTAL **", right("6.5", 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string program = "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN 3\n" +
                                layout(0, 60, 20, "<T", c.subtotal, c.columns, 0, c.bits) + c.records +
                                "REPORT_END\nQUIT 0\n";
    ASSERT_EQ(run_source(program), kExitQuit) << screen();
    std::string expected = prefix;
    for (const std::string& l : c.expected) expected += l + "\r\n";
    EXPECT_EQ(printer(), expected);
  }
}

// Title lines by their first character, and the page heading's parts: the
// report heading after the page number, no date line for the date
// 00/00/00.
TEST_F(Report, TitleAlignmentAndPageHeading) {
  struct Case {
    const char* title;
    std::string setup;
    std::vector<std::string> heading;  // the lines after the heading's own new line
  };
  const Case cases[] = {
      {"<Left", "", {"PAGE NO. 00001", "03/05/87", "", "Left", "", ""}},
      {">Right", "", {"PAGE NO. 00001", "03/05/87", "", std::string(15, ' ') + "Right", "", ""}},
      {"two;lines", "", {"PAGE NO. 00001", "03/05/87", "", std::string(9, ' ') + "two", std::string(8, ' ') + "lines", "", ""}},
      {"<T", "PUSH \"Acme\"\nSET_TO 2\nSET_TO 4\n", {"PAGE NO. 00001      Acme", "", "T", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TearDown();
    SetUp();
    const std::string program = "PUSH \"03/05/87\"\nSET_TO 1\n" + c.setup +
                                "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN 1\n" +
                                layout(0, 60, 20, c.title, "", {}, 0, 0) + "REPORT_END\nQUIT 0\n";
    ASSERT_EQ(run_source(program), kExitQuit) << screen();
    EXPECT_EQ(printer(), "\r\n\r\n\r\n" + lines(c.heading, ""));
  }
}

// A heading line count beyond what the column texts hold prints the lines
// they hold and no more.
TEST_F(Report, HeadingLinesAreThoseTheTextsHold) {
  const std::string program = "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN 3\n" +
                              layout(0, 60, 20, "<T", "", {{4, "Head", 65535, false}}, 65535, 0) +
                              "REPORT_END\nQUIT 0\n";
  ASSERT_EQ(run_source(program), kExitQuit) << screen();
  EXPECT_EQ(printer(), "\r\n\r\n\r\nT\r\nHead \r\n\r\n");
}

// On the screen the page heading comes only once, however many pages the
// report fills; the output settings are put back at the end.
TEST_F(Report, ScreenGetsOneHeading) {
  std::string records;
  for (int i = 0; i < 6; ++i) records += "PUSH \"row" + std::to_string(i) + "\"\nREPORT_RECORD\n";
  const std::string program = "PUSH \"t\"\nUSE 1\nREPORT_BEGIN 0\n" +
                              layout(0, 3, 20, "<T", "", {{4, "", 0, false}}, 0, 0) + records +
                              "REPORT_END\nPUSH \"after\"\nDISPLAY_VALUE\nQUIT 0\n";
  ASSERT_EQ(run_source(program), kExitQuit);
  const std::string s = screen();
  ASSERT_NE(s.find("PAGE NO."), std::string::npos) << s;
  EXPECT_EQ(s.find("PAGE NO."), s.rfind("PAGE NO.")) << s;
  EXPECT_NE(s.find("row5"), std::string::npos) << s;
  EXPECT_NE(s.find("after"), std::string::npos) << s;
  EXPECT_EQ(printer(), "");
}

// A margin, page width or column width of up to 255 prints; wider is a
// layout no form gives, refused before the record prints. The widest
// prints to the printer, the refused ones to the screen.
TEST_F(Report, WidthsBeyond255AreRefused) {
  const std::string m(255, ' ');
  struct Case {
    int margin, page_width, width;
    std::string printed;  // empty: refused
  } cases[] = {
      // The title is centred in what the margin leaves of the page: nothing.
      {255, 255, 255, "\r\n\r\n\r\n" + m + "T\r\n" + m + "\r\n" + m + "\r\n" + m + cell("qq", 255) + "\r\n" + m},
      {256, 255, 1, ""},
      {0, 256, 1, ""},
      {0, 255, 256, ""},
      {0, 60, 65535, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.margin) + " " + std::to_string(c.page_width) + " " + std::to_string(c.width));
    TearDown();
    SetUp();
    const bool refused = c.printed.empty();
    const std::string program = "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN " + std::string(refused ? "2" : "3") +
                                "\n" + layout(c.margin, 60, c.page_width, "T", "", {{c.width, "", 0, false}}, 0, 0) +
                                "PUSH \"qq\"\nREPORT_RECORD\nREPORT_END\nQUIT 0\n";
    if (refused) {
      char error[100];
      ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
      EXPECT_EQ(run_source(program), kExitError);
      EXPECT_NE(screen().find("Unrecognizable dCode, incompatible OV1 file !"), std::string::npos) << screen();
      EXPECT_EQ(screen().find("qq"), std::string::npos) << screen();
    } else {
      ASSERT_EQ(run_source(program), kExitQuit) << screen();
      EXPECT_EQ(printer(), c.printed);
    }
  }
}

// A page length of 0 or 1, shorter than the page heading itself, still
// breaks only after a record's last line: each record gets a page of its
// own under a new heading, and the report ends.
TEST_F(Report, ShortPagesBreakOnlyAfterARecord) {
  const std::string heading = "\r\n\r\nT\r\n\r\n\r\n";  // plain: the title and its blank lines
  const std::string record1 = cell("abc", 3) + "\r\n" + cell("def", 3) + "\r\n", record2 = cell("xy", 3) + "\r\n";
  const std::string eject = "\r\x0c";
  const struct {
    int lines_per_page;
    std::string printed;
  } cases[] = {
      {0, "\r\n" + heading + record1 + eject + heading + record2 + eject + heading},
      {1, "\r\n" + heading + record1 + eject + heading + record2 + eject + heading},
      // The heading ends on line 4, "def" on line 6, "xy" on line 5.
      {5, "\r\n" + heading + record1 + eject + heading + record2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines_per_page);
    TearDown();
    SetUp();
    const std::string program = "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN 3\n" +
                                layout(0, c.lines_per_page, 20, "<T", "", {{3, "", 0, false}}, 0, 0) +
                                "PUSH \"abcdef\"\nREPORT_RECORD\nPUSH \"xy\"\nREPORT_RECORD\nREPORT_END\nQUIT 0\n";
    ASSERT_EQ(run_source(program), kExitQuit) << screen();
    EXPECT_EQ(printer(), c.printed);
  }
}

// The totals follow the same page rule as the records: "** TOTAL **"
// never leaves its numbers' line, and a numbers line that passes the page
// length ejects the page like any other line, the next page's heading
// printed at once. So totals ending exactly on the page leave a last page
// of only its heading, as a record ending the page does.
TEST_F(Report, TotalsBreakThePageLikeARecord) {
  const std::string heading = "\r\n\r\nT\r\n\r\n\r\n";  // plain: ends on line 4
  const std::string eject = "\r\x0c", one = right("1", 3) + "\r\n";
  const struct {
    int records;
    std::string printed;
  } cases[] = {
      // Totals on lines 5 and 6: the page is full, not past.
      {0, heading + "** TOTAL **\r\n" + right("0", 3) + "\r\n"},
      // The numbers on line 7.
      {1, heading + one + "** TOTAL **\r\n" + right("1", 3) + "\r\n" + eject + heading},
      // "** TOTAL **" on line 7, kept with its numbers on line 8.
      {2, heading + one + one + "** TOTAL **\r\n" + right("2", 3) + "\r\n" + eject + heading},
      // The third record on line 7 ends the page; the totals open the next.
      {3, heading + one + one + one + eject + heading + "** TOTAL **\r\n" + right("3", 3) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    TearDown();
    SetUp();
    std::string records;
    for (int i = 0; i < c.records; ++i) records += "INT_CONST 1\nREPORT_RECORD\n";
    const std::string program = "PUSH \"t\"\nUSE 1\nSET_OFF EJECT\nREPORT_BEGIN 3\n" +
                                layout(0, 6, 20, "<T", "", {{3, "", 0, true}}, 0, 2) + records +
                                "REPORT_END\nQUIT 0\n";
    ASSERT_EQ(run_source(program), kExitQuit) << screen();
    EXPECT_EQ(printer(), "\r\n" + c.printed);  // the layout's new line first
  }
}

TEST_F(Report, ErrorsEndTheRun) {
  const std::string nines(56, '9');
  const std::string begin = "PUSH \"t\"\nUSE 1\nREPORT_BEGIN 0\n";
  struct Case {
    const char* what;
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {"no database in use", "REPORT_BEGIN 0\n", "No PRIMARY data base in use !"},
      {"the stack reaches the strings area", begin + layout(0, 60, 20, "T", "", {{4, "", 0, false}}, 0, 0) +
                                                   "PUSH \"" + std::string(2100, 'x') + "\"\nREPORT_RECORD\n",
       "Report stack overflow !"},
      {"layout texts beyond the strings area",
       begin + layout(0, 60, 20, "T", "", {{900, std::string(900, 'a'), 1, false}, {900, std::string(900, 'b'), 1, false}}, 1, 0),
       "Report stack overflow !"},
      {"a total past the accumulator", begin + layout(0, 60, 20, "T", "", {{4, "", 0, true}}, 0, 2) + "PUSH " +
                                            nines + "\nREPORT_RECORD\nPUSH " + nines + "\nREPORT_RECORD\n",
       "Too many digits !"},
      {"a subtotal past the accumulator", begin + layout(0, 60, 20, "T", "S", {{4, "", 0, true}}, 0, 4) +
                                               "INT_CONST 1\nPUSH " + nines + "\nREPORT_RECORD\nINT_CONST 1\nPUSH " +
                                               nines + "\nREPORT_RECORD\n",
       "Too many digits !"},
      {"an undefined value in a cell", begin + layout(0, 60, 20, "T", "", {{4, "", 0, false}}, 0, 0) +
                                            "PUSH \"nosuch\"\nPUSH_NAME 0\nREPORT_RECORD\n",
       "Either syntax error in expression, or data type mismatch, or variable undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    EXPECT_EQ(run_source(c.program + "OUT_CHAR '~'\nQUIT 0\n"), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    EXPECT_EQ(screen().find('~'), std::string::npos) << screen();
  }
}

}  // namespace
}  // namespace zev::testing

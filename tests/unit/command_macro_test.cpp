// Command macros (&cmd at the start of a line): the texts that reach the
// macro over its file's blocks and through the files it calls, the hints
// file that adds texts, and the run: each text in its branch, any other
// text the message line. Expectations are worked out from the language.
#include <gtest/gtest.h>

#include <algorithm>

#include "compiler_fixture.h"
#include "test_files.h"

namespace zev::testing {
namespace {

// The texts the compiler found for the macro at file:line. Each reaching
// text here is no command, so each gives one "not compiled" warning there.
std::vector<std::string> reaching_texts(const compiler::Output& out, const std::string& file, int line) {
  std::vector<std::string> texts;
  const std::string lead = "&c holding '";
  for (const auto& d : out.diags.list) {
    if (d.error || d.file != file || d.line != line || d.message.rfind(lead, 0) != 0) continue;
    const size_t end = d.message.find("' is not compiled", lead.size());
    texts.push_back(d.message.substr(lead.size(), end - lead.size()));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

int macro_line(const std::string& source) {
  int line = 1;
  for (size_t at = 0; at < source.size(); at = source.find('\n', at) + 1, ++line)
    if (source.compare(at, 2, "&c") == 0) return line;
  return 0;
}

TEST_F(CompilerTest, TheTextsThatReachACommandMacro) {
  const struct {
    const char* name;
    Files files;
    const char* where;  // the file holding the macro
    std::vector<std::string> texts;
    const char* message;  // the start of the one other message at the macro, if any
  } cases[] = {
      {"a later STORE overwrites", {{"MAIN.PRG", "STORE 'one' TO c\nSTORE 'two' TO c\n&c\n"}}, "MAIN.PRG", {"two"}, nullptr},
      {"IF without ELSE", {{"MAIN.PRG", "STORE 'one' TO c\nIF x\nSTORE 'two' TO c\nENDIF\n&c\n"}}, "MAIN.PRG",
       {"one", "two"}, nullptr},
      {"IF and ELSE both store",
       {{"MAIN.PRG", "STORE 'one' TO c\nIF x\nSTORE 'two' TO c\nELSE\nSTORE 'three' TO c\nENDIF\n&c\n"}}, "MAIN.PRG",
       {"three", "two"}, nullptr},
      {"DO CASE without OTHERWISE; before the first CASE nothing runs",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO CASE\nSTORE 'never' TO c\nCASE x\nSTORE 'two' TO c\nCASE y\n"
                     "STORE 'three' TO c\nENDCASE\n&c\n"}},
       "MAIN.PRG", {"one", "three", "two"}, nullptr},
      {"a macro in the first CASE's condition",
       {{"MAIN.PRG", "STORE 'one' TO c\nSTORE 'x' TO y\nDO CASE\nCASE &y\nSTORE 'two' TO c\nENDCASE\n&c\n"}}, "MAIN.PRG",
       {"one", "two"}, nullptr},
      {"OTHERWISE closes the last way past",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO CASE\nCASE x\nSTORE 'two' TO c\nOTHERWISE\nSTORE 'three' TO c\nENDCASE\n&c\n"}},
       "MAIN.PRG", {"three", "two"}, nullptr},
      {"a STORE later in the loop reaches through the back edge",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO WHILE x\n&c\nSTORE 'two' TO c\nENDDO\n"}}, "MAIN.PRG", {"one", "two"}, nullptr},
      {"without ENDDO only LOOP goes back",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO WHILE x\n&c\nSTORE 'two' TO c\nIF y\nSTORE 'three' TO c\nLOOP\nENDIF\n"}},
       "MAIN.PRG", {"one", "three"}, nullptr},
      {"LOOP skips the rest of the body",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO WHILE x\nSTORE 'two' TO c\nLOOP\nSTORE 'three' TO c\nENDDO\n&c\n"}},
       "MAIN.PRG", {"one", "two"}, nullptr},
      {"EXIT leaves with what it holds",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO WHILE x\nSTORE 'two' TO c\nIF y\nEXIT\nENDIF\nSTORE 'three' TO c\nENDDO\n&c\n"}},
       "MAIN.PRG", {"one", "three", "two"}, nullptr},
      {"RETURN and QUIT end their paths",
       {{"MAIN.PRG", "STORE 'one' TO c\nIF x\nSTORE 'two' TO c\nRETURN\nENDIF\nIF y\nSTORE 'three' TO c\nQUIT\nENDIF\n&c\n"}},
       "MAIN.PRG", {"one"}, nullptr},
      {"lines of TEXT are no statements",
       {{"MAIN.PRG", "STORE 'one' TO c\nTEXT\nSTORE 'two' TO c\nENDTEXT\n&c\n"}}, "MAIN.PRG", {"one"}, nullptr},
      {"sums of texts and variables, several targets, M.",
       {{"MAIN.PRG", "STORE 'on' TO b\nSTORE b + 'e' + ' x' TO a, m.c\n&c\n"}}, "MAIN.PRG", {"one x"}, nullptr},
      {"a callee that always stores", {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "STORE 'two' TO c\n"}},
       "MAIN.PRG", {"two"}, nullptr},
      {"a callee that may store",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "IF x\nSTORE 'two' TO c\nENDIF\n"}}, "MAIN.PRG",
       {"one", "two"}, nullptr},
      {"a callee that adds to the caller's text",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "STORE c + ' more' TO c\n"}}, "MAIN.PRG",
       {"one more"}, nullptr},
      {"a callee's callee",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "DO sub2\n"}, {"SUB2.PRG", "STORE 'two' TO c\n"}},
       "MAIN.PRG", {"two"}, nullptr},
      {"a callee that calls itself",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "IF x\nDO sub\nSTORE 'two' TO c\nENDIF\n"}},
       "MAIN.PRG", {"one", "two"}, nullptr},
      {"DO of a macro name may call any command file, or none",
       {{"MAIN.PRG", "STORE 'one' TO c\nSTORE 'sub' TO p\nDO &p\n&c\n"}, {"SUB.PRG", "STORE 'two' TO c\n"}}, "MAIN.PRG",
       {"one", "two"}, nullptr},
      {"after a callee that never returns nothing is reached",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "QUIT\n"}}, "MAIN.PRG", {}, nullptr},
      {"ACCEPT gives a text known only at run time",
       {{"MAIN.PRG", "STORE 'one' TO c\nACCEPT 'Command' TO c\n&c\n"}}, "MAIN.PRG", {},
       "error: a command held in &c needs its texts: it holds a text known only at run time here (read by ACCEPT, "
       "INPUT, WAIT or a GET, or stored from an expression); give them in a hints file (--hints)"},
      {"a callee that waits for a key into it",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n&c\n"}, {"SUB.PRG", "WAIT TO c\n"}}, "MAIN.PRG", {},
       "error: a command held in &c needs its texts: it holds a text known only at run time here"},
      {"a STORE of another expression", {{"MAIN.PRG", "STORE 'one' TO c\nSTORE TRIM(c) TO c\n&c\n"}}, "MAIN.PRG", {},
       "error: a command held in &c needs its texts: it holds a text known only at run time here"},
      {"a text with a macro is expanded when stored",
       {{"MAIN.PRG", "STORE 'one' TO c\nSTORE '&d' TO c\n&c\n"}}, "MAIN.PRG", {}, "error: a command held in &c needs its texts: it holds a text known only at run time here"},
      {"RELEASE", {{"MAIN.PRG", "STORE 'one' TO c\nRELEASE c\n&c\n"}}, "MAIN.PRG", {},
       "error: a command held in &c needs its texts: no STORE of a text to it reaches this line in its file"},
      {"what the caller stored is not followed into the callee",
       {{"MAIN.PRG", "STORE 'one' TO c\nDO sub\n"}, {"SUB.PRG", "&c\n"}}, "SUB.PRG", {},
       "error: a command held in &c needs its texts: no STORE of a text to it reaches this line in its file"},
      {"a text that grows in a loop",
       {{"MAIN.PRG", "STORE 'a' TO c\nDO WHILE x\nSTORE c + 'a' TO c\nENDDO\n&c\n"}}, "MAIN.PRG", {},
       "error: &c may hold more texts here than the compiler follows"},
      {"a GET that READ may change",
       {{"MAIN.PRG", "STORE 'one' TO c\n@ 1,1 SAY 'Command' GET c\nREAD\n&c\n"}}, "MAIN.PRG", {"one"},
       "warning: &c may also hold a text known only at run time here"},
      {"ACCEPT on one way only",
       {{"MAIN.PRG", "IF x\nACCEPT TO c\nELSE\nSTORE 'one' TO c\nENDIF\n&c\n"}}, "MAIN.PRG", {"one"},
       "warning: &c may also hold a text known only at run time here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = compile(c.files);
    const int line = macro_line(c.files.at(c.where));
    ASSERT_GT(line, 0);
    EXPECT_EQ(reaching_texts(out, c.where, line), c.texts) << out.diags.format();
    int others = 0;
    for (const auto& d : out.diags.list)
      others += d.file == c.where && d.line == line && d.message.rfind("&c holding '", 0) != 0;
    EXPECT_EQ(others, c.message ? 1 : 0) << out.diags.format();
    if (c.message) {
      const std::string expected = std::string(c.where) + ":" + std::to_string(line) + ":1: " + c.message;
      EXPECT_NE(out.diags.format().find(expected), std::string::npos) << out.diags.format();
    }
    EXPECT_EQ(out.ok, !c.message || std::string(c.message).starts_with("warning")) << out.diags.format();
  }
}

// Four records A to D holding 1 to 4.
class CommandMacroRun : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}};
    std::vector<std::string> rows;
    for (int i = 1; i <= 4; ++i) rows.push_back(dbf_record(fields, {std::string(1, static_cast<char>('A' + i - 1)), std::to_string(i)}, false));
    write_file("PEOPLE.DBF", dbf_file(fields, rows));
  }
};

// &cmd FOR ... runs as each text stored to cmd, one of them by a called
// file; a command that is no text of cmd (EJECT, built at run time) prints
// the message line and is not run.
TEST_F(CommandMacroRun, EachTextRunsWithTheClauseAndAnyOtherPrintsTheMessage) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 1 TO k\nDO WHILE k <= 3\nDO CASE\nCASE k = 1\n"
                                     "STORE 'LIST OFF NAME' TO cmd\nCASE k = 2\nDO pick\nOTHERWISE\n"
                                     "STORE CHR(69) + 'JECT' TO cmd\nENDCASE\n&cmd FOR NUM < 3\nSTORE k + 1 TO k\n"
                                     "ENDDO\n? STR(s,1)\n"},
                        {"PICK.PRG", "STORE 'SUM NUM TO s' TO cmd\n"}}),
            0);
  EXPECT_EQ(shown(), "\nA\nB\n*** macro command not compiled: EJECT\n3");
  // The text built by CHR() is known only at run time: a warning says so.
  EXPECT_EQ(out_.diags.warnings, 1) << out_.diags.format();
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:12:1: warning: &cmd may also hold a text known only at run time here"),
            std::string::npos)
      << out_.diags.format();
}

// A macro before the STORE in the loop body runs the stored text on the
// next pass; the text stored before the loop on the first.
TEST_F(CommandMacroRun, TheLoopsBackEdgeCarriesTheLaterStore) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 'GOTO 2' TO cmd\nSTORE 0 TO k\nDO WHILE k < 2\n&cmd\n"
                                     "? NAME\nSTORE 'SKIP' TO cmd\nSTORE k + 1 TO k\nENDDO\n"}}),
            0);
  EXPECT_EQ(shown(), "\nB\nC");
}

compiler::Options with_hints(const char* text) {
  compiler::Options options;
  options.hints = compiler::SourceFile{"HINTS.TXT", text};
  return options;
}

// Texts read at run time come from the hints file, by FILE:LINE and by
// variable; they add to the texts the compiler finds.
TEST_F(CommandMacroRun, HintsGiveTheTextsOfMacrosReadAtRunTime) {
  const char* const hints =
      "# what the user may type\n"
      "main.prg:3   'LIST OFF NAME'\n"
      "\n"
      "  &act  [SUM NUM TO s]  \"GO BOTTOM\"\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nACCEPT TO cmd\n&cmd FOR NUM < 3\nACCEPT TO act\n&act\nACCEPT TO act\n"
                                     "&act\n? STR(s,2), STR(#,1)\nACCEPT TO act\n&act\nSTORE \"? 'seen'\" TO act\n&act\n"}},
                       "LIST OFF NAME{Enter}SUM NUM TO s{Enter}GO BOTTOM{Enter}DISPLAY{Enter}", with_hints(hints)),
            0);
  EXPECT_EQ(shown(), "\n:LIST OFF NAME\nA\nB\n:SUM NUM TO s\n:GO BOTTOM\n10 4\n:DISPLAY\n"
                     "*** macro command not compiled: DISPLAY\nseen");
  EXPECT_EQ(out_.diags.warnings, 0) << out_.diags.format();
}

// Each fault of the hints file is an error at its own line and column; a
// hint that no command or clause macro uses is a warning; a macro with no texts says
// the hints file gave none.
TEST_F(CompilerTest, HintsFileDiagnostics) {
  const struct {
    const char* line;  // the hints file's third line, after a comment and a blank line
    const char* expected;
  } cases[] = {
      {"foo 'a'", "HINTS.TXT:3:1: error: a hint starts with &name or FILE:LINE"},
      {"MAIN.PRG:x 'a'", "HINTS.TXT:3:1: error: a hint starts with &name or FILE:LINE"},
      {"MAIN.PRG:0 'a'", "HINTS.TXT:3:10: error: '0' is no line of a file"},
      {"& 'x'", "HINTS.TXT:3:1: error: '&' is followed by the name of a variable here"},
      {"&c", "HINTS.TXT:3:3: error: a hint gives at least one text"},
      {"&c LIST", "HINTS.TXT:3:4: error: a text is written in quotes: '...', \"...\" or [...]"},
      {"  &c 'LIST", "HINTS.TXT:3:6: error: this text has no closing '"},
      {"&c [LIST]x", "HINTS.TXT:3:10: error: texts are separated by blanks"},
      {"&c 'USE &f'", "HINTS.TXT:3:4: error: a text of a hint holds no macro"},
      {"&nobody 'LIST'", "HINTS.TXT:3:1: warning: no command or clause macro of &nobody uses this hint"},
      {"MAIN.PRG:1 'LIST'", "HINTS.TXT:3:1: warning: no command or clause macro stands on MAIN.PRG:1: the hint is not used"},
      {"SUB.PRG:2 'LIST'", "HINTS.TXT:3:1: warning: no command or clause macro stands on SUB.PRG:2: the hint is not used"},
  };
  const Files files{{"MAIN.PRG", "STORE 'GO TOP' TO c\n&c\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto out = compile(files, with_hints((std::string("# hints\n\n") + c.line + "\n").c_str()));
    EXPECT_NE(out.diags.format().find(c.expected), std::string::npos) << out.diags.format();
    EXPECT_EQ(out.diags.errors + out.diags.warnings, 1) << out.diags.format();
    EXPECT_EQ(out.ok, out.diags.errors == 0);
  }
  // A hint by its line and one by the variable, for macros with no STORE.
  const Files unknown{{"MAIN.PRG", "ACCEPT TO c\n&c\nACCEPT TO d\n&d\n"}};
  const auto good = compile(unknown, with_hints("MAIN.PRG:2 'SKIP'\n&d. 'SKIP'\n"));
  EXPECT_TRUE(good.ok) << good.diags.format();
  EXPECT_EQ(good.diags.warnings, 0) << good.diags.format();
  // The hint for one macro leaves the other without texts.
  const auto half = compile(unknown, with_hints("&c 'SKIP'\n"));
  EXPECT_EQ(half.diags.errors, 1);
  EXPECT_NE(half.diags.format().find("MAIN.PRG:4:1: error: a command held in &d needs its texts: it holds a text known "
                                     "only at run time here (read by ACCEPT, INPUT, WAIT or a GET, or stored from an "
                                     "expression), and the hints file HINTS.TXT gives none"),
            std::string::npos)
      << half.diags.format();
}

// A macro where LOCATE needs its clauses runs each text stored to it, and
// CONTINUE goes on with the search of the text that ran. The first pass
// holds a text built at run time: the message line, no search, and
// CONTINUE before any LOCATE does nothing. NEXT 3 from record 1 allows two
// steps, both spent reaching record 3, so its CONTINUE stays there.
TEST_F(CommandMacroRun, LocateOfAClauseMacroRunsEachTextAndContinuesIt) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 1 TO k\nDO WHILE k <= 3\nDO CASE\nCASE k = 1\n"
                                     "STORE CHR(70) + 'OR NUM = 4' TO cond\nCASE k = 2\nSTORE 'FOR NUM > 1' TO cond\n"
                                     "OTHERWISE\nSTORE 'NEXT 3 FOR NUM > 2' TO cond\nENDCASE\nGOTO 1\n? STR(k,1)\n"
                                     "LOCATE &cond\n? STR(#,1)\nCONTINUE\n?? STR(#,1), EOF\nSTORE k + 1 TO k\nENDDO\n"}}),
            0);
  EXPECT_EQ(shown(), "\n1\n*** macro command not compiled: FOR NUM = 4\n1 1 .F.\n2\n2 3 .F.\n3\n3 3 .F.");
  EXPECT_EQ(out_.diags.warnings, 1) << out_.diags.format();
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:14:8: warning: &cond may also hold a text known only at run time here"),
            std::string::npos)
      << out_.diags.format();
}

// Where a macro stands decides what it is: where the command needs a scope,
// OFF, FOR, WHILE or the rest of its arguments it is a clause, compiled for
// its texts; after FOR, or first after LIST, DISPLAY or SUM when no text is
// known, it stays an operand that the run-time compiles. Records A to D
// hold 1 to 4.
TEST_F(CommandMacroRun, AClauseMacroInEachPositionRunsAsItsText) {
  const struct {
    const char* name;
    const char* source;
    const char* keys;
    const char* screen;
  } cases[] = {
      {"LIST scope and OFF", "USE people\nSTORE 'NEXT 2 OFF' TO sc\nGOTO 2\nLIST &sc NAME\n", "", "\nB\nC"},
      {"DISPLAY: scope, OFF, values and FOR", "USE people\nSTORE 'ALL OFF NAME FOR NUM > 2' TO sc\nDISPLAY &sc\n", "",
       "\nC\nD"},
      {"SUM: the whole argument list", "USE people\nSTORE 'NUM TO s FOR NUM > 2' TO fl\nSUM &fl\n? STR(s,1)\n", "",
       "\n7"},
      {"COPY: FOR after the file", "USE people\nSTORE 'FOR NUM < 3' TO sc\nCOPY TO two &sc\nUSE two\nLIST OFF NAME\n",
       "", "\nA\nB"},
      {"REPLACE: scope before the pairs",
       "USE people\nSTORE 'NEXT 2' TO sc\nGOTO 2\nREPLACE &sc NUM WITH 9\nSUM NUM TO s\n? STR(s,2)\n", "", "\n23"},
      {"REPLACE: the pairs themselves", "USE people\nSTORE 'NUM WITH 7' TO p\nGOTO 4\nREPLACE &p\n? STR(NUM,1)\n", "",
       "\n7"},
      {"a macro name with a colon", "USE people\nSTORE 'GO BOTTOM' TO M:ACT\n&M:ACT\n? NAME\n", "", "\nD"},
      {"two clause macros, one run for each pair",
       "USE people\nSTORE 1 TO k\nDO WHILE k <= 2\nIF k = 1\nSTORE 'NEXT 2 OFF' TO a\nSTORE 'FOR NUM > 1' TO b\n"
       "ELSE\nSTORE 'OFF' TO a\nSTORE 'WHILE NUM < 2' TO b\nENDIF\nGOTO 1\nLIST &a NAME &b\nSTORE k + 1 TO k\nENDDO\n",
       "", "\nB\nA"},
      {"after FOR: an operand typed at run time", "USE people\nACCEPT TO cond\nLIST OFF NAME FOR &cond\n",
       "NUM > 2{Enter}", "\n:NUM > 2\nC\nD"},
      {"first after SUM with no known text: an operand", "USE people\nACCEPT TO fl\nSUM &fl TO s\n? STR(s,2)\n",
       "NUM{Enter}", "\n:NUM\n10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", c.source}}, c.keys), 0) << out_.diags.format();
    EXPECT_EQ(shown(), c.screen);
    EXPECT_EQ(out_.diags.errors + out_.diags.warnings, 0) << out_.diags.format();
  }
}

// A clause macro takes its texts from the hints file like a command macro,
// and a hint that stands on a line with no such macro is a warning; with
// none to be had it is an error at the macro.
TEST_F(CommandMacroRun, AClauseMacroReadAtRunTimeNeedsHints) {
  const std::string main = "USE people\nACCEPT TO cond\nLOCATE &cond\n? STR(#,1)\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", main}}, "FOR NUM = 3{Enter}", with_hints("&cond 'FOR NUM = 3'\n")), 0);
  EXPECT_EQ(shown(), "\n:FOR NUM = 3\n3");
  EXPECT_EQ(out_.diags.warnings, 0) << out_.diags.format();
  const auto stray = compile({{"MAIN.PRG", main}}, with_hints("MAIN.PRG:3 'FOR NUM = 3'\nMAIN.PRG:2 'FOR NUM = 1'\n"));
  EXPECT_TRUE(stray.ok) << stray.diags.format();
  EXPECT_EQ(stray.diags.warnings, 1) << stray.diags.format();
  EXPECT_NE(stray.diags.format().find("HINTS.TXT:2:1: warning: no command or clause macro stands on MAIN.PRG:2: the hint "
                                      "is not used"),
            std::string::npos)
      << stray.diags.format();
  const auto bare = compile({{"MAIN.PRG", main}});
  EXPECT_FALSE(bare.ok);
  EXPECT_EQ(bare.diags.errors, 1) << bare.diags.format();
  EXPECT_NE(bare.diags.format().find("MAIN.PRG:3:8: error: a clause held in &cond needs its texts: it holds a text "
                                     "known only at run time here"),
            std::string::npos)
      << bare.diags.format();
}

// A fault next to a macro that no text of it mends is the statement's own
// error, where the statement compiler found it.
TEST_F(CompilerTest, AFaultNoTextMendsIsTheStatementsOwn) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"? &x y", "MAIN.PRG:2:6: error: unexpected 'y'"},
      {"LOCATE &x z", "MAIN.PRG:2:8: error: unexpected '&x z'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto out = compile({{"MAIN.PRG", std::string("STORE 'FOR NUM > 1' TO x\n") + c.line + "\n"}});
    EXPECT_EQ(out.diags.errors + out.diags.warnings, 1) << out.diags.format();
    EXPECT_NE(out.diags.format().find(c.expected), std::string::npos) << out.diags.format();
  }
}

// The second macro of a statement is compiled once for each text of the
// first: a text of it that makes no statement is said once, at its own
// place on the line as written.
TEST_F(CompilerTest, AWarningOfTheSecondMacroIsSaidOnceAtItsPlace) {
  const auto out = compile({{"MAIN.PRG", "STORE 'NEXT 2 OFF' TO a\nIF x\nSTORE 'OFF' TO a\nSTORE 'FOR )' TO b\nELSE\n"
                                         "STORE 'FOR NUM > 1' TO b\nENDIF\nLIST &a NAME &b\n"}});
  EXPECT_TRUE(out.ok) << out.diags.format();
  EXPECT_EQ(out.diags.warnings, 1) << out.diags.format();
  EXPECT_NE(out.diags.format().find("MAIN.PRG:8:14: warning: &b holding 'FOR )' is not compiled: "), std::string::npos)
      << out.diags.format();
}

// Two macros in one statement compile one statement per pair of texts:
// 8 texts each make 64, the most compiled; 9 and 8 make 72, an error at
// the statement's first macro. Macros of one text each are bounded by
// their count: 8 in one statement, not 9.
TEST_F(CompilerTest, ClauseMacrosOfOneStatementAreBounded) {
  auto program = [](int a, int b) {
    std::string s = "USE people\nDO CASE\n";
    for (int i = 1; i <= std::max(a, b); ++i) {
      s += "CASE k = " + std::to_string(i) + "\n";
      if (i <= a) s += "STORE 'NEXT " + std::to_string(i) + "' TO a\n";
      if (i <= b) s += "STORE 'FOR NUM > " + std::to_string(i) + "' TO b\n";
    }
    return s + "ENDCASE\nLIST &a NAME &b\n";
  };
  const auto fits = compile({{"MAIN.PRG", program(8, 8)}});
  EXPECT_TRUE(fits.ok) << fits.diags.format();
  const auto over = compile({{"MAIN.PRG", program(9, 8)}});
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.diags.errors, 1) << over.diags.format();
  EXPECT_NE(over.diags.format().find("MAIN.PRG:30:6: error: the macros of this statement stand for 72 statements, one "
                                     "for each choice of their texts; at most 64 are compiled"),
            std::string::npos)
      << over.diags.format();
  auto chain = [](int n) {
    std::string s = "USE people\nSTORE '.AND. NUM > 0' TO m\nLOCATE FOR NUM > 0";
    for (int i = 0; i < n; ++i) s += " &m";
    return s + "\n";
  };
  const auto eight = compile({{"MAIN.PRG", chain(8)}});
  EXPECT_EQ(eight.diags.errors + eight.diags.warnings, 0) << eight.diags.format();
  const auto nine = compile({{"MAIN.PRG", chain(9)}});
  EXPECT_EQ(nine.diags.errors, 1) << nine.diags.format();
  EXPECT_NE(nine.diags.format().find("MAIN.PRG:3:20: error: more than 8 macros of this statement stand for commands or "
                                     "clauses"),
            std::string::npos)
      << nine.diags.format();
}

}  // namespace
}  // namespace zev::testing

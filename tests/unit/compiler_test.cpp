// Source programs compiled and run headless: the structure of lines and
// blocks, control flow, record scopes, LOCATE/CONTINUE, the diagnostics
// with their exact places, and compiled expressions against the same text
// run through a macro. Expected screens are worked out from the language.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "compiler/map_writer.h"
#include "machine/opcodes.h"
#include "compiler_fixture.h"
#include "test_files.h"

namespace zev::testing {
namespace {



TEST_F(CompilerTest, AbbreviationsAndTextAfterEndsGiveTheSameCode) {
  const auto full = compile({{"MAIN.PRG", "STORE 1 TO a\nDO WHILE a < 3\nSTORE a + 1 TO a\nENDDO\n"
                                          "IF a = 3\n? 'x'\nENDIF\nRETURN\n"}});
  const auto cut = compile({{"MAIN.PRG", "stor 1 to a\ndo whil a < 3\nSTOR a + 1 TO a\nENDD while more\n"
                                         "if a = 3\n? 'x'\nendi *\nretu\n"}});
  ASSERT_TRUE(full.ok && cut.ok) << full.diags.format() << cut.diags.format();
  EXPECT_EQ(full.code, cut.code);
  EXPECT_EQ(full.literals, cut.literals);
  // Three letters are no abbreviation.
  const auto short_word = compile({{"MAIN.PRG", "STO 1 TO a\n"}});
  EXPECT_FALSE(short_word.ok);
}

TEST_F(CompilerTest, ContinuationCommentsAndText) {
  EXPECT_EQ(run_source({{"MAIN.PRG",
                         "? 'AB;\r\nCD'\r\n"          // a string split at the line end
                         "* a comment;\r\n? 'NO'\r\n"  // the next line belongs to the comment
                         "NOTE also a comment\r\n"
                         "TEXT\r\nsemi; amp &x star *\r\n  two\r\nENDTEXT\r\n"
                         "?? 'E'\x1A? 'after the end of file'\r\n"}}),
            0);
  EXPECT_EQ(shown(), "\nABCD\nsemi; amp &x star *\n  twoE");
}

TEST_F(CompilerTest, StatementsBeforeTheFirstCaseAndStaleBytesAfterTheLastReturnWarn) {
  EXPECT_EQ(run_source({{"MAIN.PRG",
                         "STORE 2 TO k\nDO CASE\n?? 'skipped'\nCASE k = 1\n?? 'one'\nCASE k = 2\n"
                         "DO CASE\n?? 'also skipped'\nOTHERWISE\n?? 'two'\nENDCASE\nOTHERWISE\n?? 'other'\n"
                         "ENDCASE\nRETURN\n\x01\x02garbage\n?? 'never'\n"}}),
            0);
  EXPECT_EQ(shown(), "two");
  EXPECT_EQ(out_.diags.warnings, 3) << out_.diags.format();
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:16: warning: stale bytes"), std::string::npos) << out_.diags.format();
}

TEST_F(CompilerTest, ControlFlow) {
  const struct {
    const char* name;
    Files files;
    const char* screen;
  } cases[] = {
      {"LOOP and EXIT inside DO CASE inside DO WHILE",
       {{"MAIN.PRG", "STORE 0 TO i\nDO WHILE i < 10\n STORE i + 1 TO i\n DO CASE\n  CASE i = 2\n   LOOP\n"
                     "  CASE i = 4\n   EXIT\n ENDCASE\n ?? STR(i,1)\nENDDO\n?? 'end'\n"}},
       "1 3 end"},
      {"a character condition is true",
       {{"MAIN.PRG", "DO WHILE 'abc'\n?? 'in'\nEXIT\nENDDO\n?? 'out'\n"}}, "in out"},
      {"IF, ELSE and nested IF",
       {{"MAIN.PRG", "IF 1 > 2\n?? 'a'\nELSE\nIF 'x' = 'x'\n?? 'b'\nENDIF\n?? 'c'\nENDIF\n"}}, "b c"},
      {"RETURN at depth 3 comes back to each caller; the end of a file returns",
       {{"MAIN.PRG", "?? 'm1'\nDO one\n?? 'm2'\nRETURN\n?? 'never'\n"},
        {"one.prg", "?? 'o1'\nDO TWO\n?? 'o2'\n"},
        {"TWO.CMD", "?? 't1'\nDO three.prg\n?? 't2'\nRETURN\n"},
        {"three.prg", "?? 'x'\nRETURN\n"}},
       "m1 o1 t1 x t2 o2 m2"},
      {"CANCEL ends the run", {{"MAIN.PRG", "?? 'a'\nCANCEL\n?? 'b'\n"}}, "a"},
      {"a DO WHILE without ENDDO runs once, then the end of its file returns; LOOP goes back to the test",
       {{"MAIN.PRG", "STORE 0 TO i\nDO sub\n?? 'back', STR(i,1)\nDO loops\n?? STR(i,1)\n"},
        {"SUB.PRG", "DO WHILE i < 3\nSTORE i + 1 TO i\n?? STR(i,1)\n"},
        {"LOOPS.PRG", "DO WHILE i < 5\nSTORE i + 1 TO i\nIF i < 4\nLOOP\nENDIF\n?? 'at', STR(i,1)\n"}},
       "1 back 1 at 4 4"},
      {"a written extension is taken as it is, any case",
       {{"MAIN.PRG", "DO log-ON.mod\nDO box.MOD\n"}, {"LOG-ON.MOD", "?? 'log'\n"}, {"box.mod", "?? 'box'\n"}},
       "log box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_source(c.files), 0);
    EXPECT_EQ(shown(), c.screen);
  }
}

TEST_F(CompilerTest, MacrosInTextNamesAndOperands) {
  EXPECT_EQ(run_source({{"MAIN.PRG",
                         "STORE 'B+1' TO expr\nSTORE 2 TO b\nSTORE '5' TO slot\nSTORE 'hi' TO m5\n"
                         "STORE 'X' TO mcode\n"
                         "?? STR(&expr,1)\n"      // an operand macro is compiled at run time
                         "STORE 7 TO n&slot\n"    // a name built from a macro
                         "?? STR(n5,1)\n"
                         "?? '&mcode.Y'\n"        // a macro inside a string, '.' swallowed
                         "?? '&nosuch'\n"}}),     // no such variable: the text stays
            0);
  EXPECT_EQ(shown(), "3 7 XY &nosuch");
}

TEST_F(CompilerTest, DoOfAMacroNameCallsTheCommandFileItNames) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "STORE 'sub  ' TO choice\nDO &choice\nSTORE 'Other.prg' TO choice\nDO &choice\n"
                                     "STORE 'su' TO choice\nDO &choice\n?? 'end'\n"},
                        {"SUB.PRG", "?? 'sub'\n"},
                        {"other.prg", "?? 'other'\n"}}),
            0);
  // 'su' is a prefix of SUB, which = alone would take for a match.
  EXPECT_EQ(shown(), "sub other\n*** no command file for DO: SU end");
}

// SET FORMAT TO of a macro name sets the format file it names, with or
// without its extension, keeps SCREEN as the setting, and reports a name of
// no format file at run time.
TEST_F(CompilerTest, SetFormatToAMacroNameSetsTheFormatFileItNames) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "STORE '-' TO x\nSTORE 'a.fmt' TO fmt\nSET FORMAT TO &fmt\nREAD\n"
                                     "STORE 'b ' TO fmt\nSET FORMAT TO &fmt\nREAD\n"
                                     "STORE 'screen' TO fmt\nSET FORMAT TO &fmt\n@ 3,0 SAY 'three'\nREAD\nSTORE 'form' TO fmt\nSET FORMAT TO &fmt\n"
                                     "?? x\n"},
                        {"A.FMT", "@ 1,0 SAY 'form a' GET x\n"},
                        {"b.fmt", "@ 2,0 SAY 'form b'\n"},
                        {"FORM.PRG", "?? 'a command file is no format'\n"}},
                       "Q"),
            0);
  // A.FMT's GET took the key; B.FMT painted its line; SCREEN was a setting,
  // not a file, so READ left the screen as it was; FORM.PRG is no format file.
  const std::string s = shown();
  EXPECT_TRUE(s.ends_with("\n*** no format file for SET FORMAT TO: FORM Q")) << s;
  EXPECT_NE(s.find("\nform b\nthree\n"), std::string::npos) << s;
}

// A format file's GETs are read by READ and stored; @ $+1,0 clears the
// line below the cursor's row; INPUT and ACCEPT store what is typed.
TEST_F(CompilerTest, FormsAndLineInput) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "STORE 'abc' TO name\nSTORE 12 TO age\nSET FORMAT TO screen1\nREAD\n"
                                     "SET FORMAT TO SCREEN\nERASE\n@ 3,0 SAY 'x'\n@ 4,0 SAY 'stays'\n@ 3,1 SAY 'y'\n"
                                     "@ $+1,0\n@ 6,0 SAY name + STR(age,3)\n"
                                     "ACCEPT 'Text' TO txt\nINPUT 'Sum' TO num\n? txt, STR(num,2)\n"},
                        {"SCREEN1.FMT", "* the form\n@ 1,0 SAY 'Name' GET name PICTURE '!!!'\n@ 2,0 SAY 'Age' GET age\n"}},
                       "xyz{Ctrl-Y}7{Enter}typed{Enter}2+3{Enter}"),
            0);
  const std::string s = shown();
  // The picture makes the name upper case; a full field passes on to the
  // next; the form's line 4 is cleared by @ $+1,0; a line read echoes after
  // its prompt and the mark ":".
  EXPECT_NE(s.find("\nxy\n\n\nXYZ  7\nText:typed\nSum:2+3\ntyped  5"), std::string::npos) << s;
}

TEST_F(CompilerTest, StoringToALogicalConstantWarnsAndEndsTheRunInError) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "store 4 to y\n?? 'not reached'\n"}}), 1);
  EXPECT_EQ(out_.diags.warnings, 1);
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:1:12: warning:"), std::string::npos) << out_.diags.format();
  EXPECT_EQ(shown().find("not reached"), std::string::npos);
}

// Every diagnostic names its file and line; every error of a run is
// reported and nothing is produced.
TEST_F(CompilerTest, DiagnosticsNameTheirPlace) {
  const struct {
    Files files;
    const char* expected;  // one line of the printed messages
  } cases[] = {
      {{{"MAIN.PRG", "? 1 +\n"}}, "MAIN.PRG:1:6: error: an expression is expected here"},
      {{{"MAIN.PRG", "IF T\nDO WHILE T\nENDIF\n"}}, "MAIN.PRG:3:1: error: ENDIF cannot close the DO WHILE opened on line 2"},
      {{{"MAIN.PRG", "* x\nIF T\n  ENDDO\n"}}, "MAIN.PRG:3:3: error: ENDDO cannot close the IF opened on line 2"},
      {{{"MAIN.PRG", "\n  LOOP\n"}}, "MAIN.PRG:2:3: error: LOOP outside DO WHILE"},
      {{{"MAIN.PRG", "DO nothere\n"}}, "MAIN.PRG:1:4: error: there is no file nothere.CMD or nothere.PRG"},
      {{{"MAIN.PRG", "BROWSE\n"}}, "MAIN.PRG:1:1: error: BROWSE needs the interactive full-screen editor"},
      {{{"MAIN.PRG", "APPEND\n"}}, "MAIN.PRG:1:1: error: APPEND needs the full-screen editor"},
      {{{"MAIN.PRG", "PROCEDURE x\n"}}, "MAIN.PRG:1:1: error: 'PROCEDURE' is not a command of this language"},
      {{{"MAIN.PRG", "? 'abc\n"}}, "MAIN.PRG:1:3: error: this string has no closing '"},
      {{{"MAIN.PRG", "? .NOT. .NOT. T\n"}}, "MAIN.PRG:1:9: error: .NOT. cannot follow .NOT."},
      {{{"MAIN.PRG", "? 1.2.3\n"}}, "MAIN.PRG:1:6: error: a number holds one decimal point"},
      {{{"MAIN.PRG", "DO sub\n"}, {"SUB.PRG", "\n\nSTORE 1 TO\n"}}, "SUB.PRG:3:11: error: a variable name is expected here"},
      {{{"MAIN.PRG", "SET FORMAT TO f\n"}, {"F.FMT", "@ 1,1 SAY 'x'\n? 'no'\n"}}, "F.FMT:2:1: error: a format file holds only @ statements"},
      {{{"MAIN.PRG", "IF T\n? 1\n"}}, "MAIN.PRG:1: warning: IF opened on line 1 is closed at the end of the file"},
      {{{"MAIN.PRG", "? " + std::string(100000, '(') + "\n? " + std::string(100000, '-') + "1\n"}},
       "MAIN.PRG:2:203: error: the expression nests too deeply"},
      {{{"MAIN.PRG", "? 'caf\xC3\xA9 \xE2\x82\xAC'\n"}}, "MAIN.PRG:1:9: error: the character U+20AC has no code page 437 form"},
  };
  for (const auto& c : cases) {
    const auto out = compile(c.files);
    const std::string text = out.diags.format();
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.expected;
    EXPECT_EQ(out.ok, out.diags.errors == 0);
    if (!out.ok) {
      EXPECT_TRUE(out.code.empty() && out.literals.empty() && out.map.empty());
    }
  }
  // All errors are reported, each with the line and a caret under the column.
  const auto out = compile({{"MAIN.PRG", "? )\nSTORE 1 TO 2\n"}});
  EXPECT_EQ(out.diags.errors, 2);
  EXPECT_EQ(out.diags.format(),
            "MAIN.PRG:1:3: error: ')' cannot start an operand\n? )\n  ^\n"
            "MAIN.PRG:2:12: error: a variable name is expected here\nSTORE 1 TO 2\n           ^\n");
  // The stub options make an interactive command and a missing file
  // warnings, with a message at run time.
  compiler::Options stubs;
  stubs.stub_unsupported = stubs.stub_missing = true;
  const auto stubbed = compile({{"MAIN.PRG", "BROWSE\nDO gone\n?? 'on'\n"}}, stubs);
  EXPECT_TRUE(stubbed.ok) << stubbed.diags.format();
  EXPECT_EQ(stubbed.diags.warnings, 2);
  {
    compiler::Output kept = stubbed;
    std::vector<Ins> code;
    for (size_t i = 0; i + 2 < kept.code.size(); i += 3)
      code.push_back({kept.code[i], static_cast<uint16_t>(kept.code[i + 1] | kept.code[i + 2] << 8)});
    write_program(code, kept.literals);
    EXPECT_EQ(run(100000), 0);
    EXPECT_EQ(shown(), "\n*** not compiled: BROWSE\nFile does not exist on");
  }
  // -Werror makes a warning stop the run.
  compiler::Options werror;
  werror.werror = true;
  EXPECT_FALSE(compile({{"MAIN.PRG", "IF T\n"}}, werror).ok);
}

// --lenient: what the interactive system got past at its error prompt
// compiles, each with a warning at the place the error would have been.
TEST_F(CompilerTest, LenientMakesPausesWaitAndTextAfterAStatementAWarning) {
  const struct {
    const char* source;
    const char* error;    // without --lenient
    const char* warning;  // with it
  } cases[] = {
      {"STORE 1 TO x WITH\n", "MAIN.PRG:1:14: error: unexpected 'WITH'",
       "MAIN.PRG:1:14: warning: 'WITH' after the statement is ignored"},
      {"? 'abc' '\n", "MAIN.PRG:1:9: error: unexpected '''", "MAIN.PRG:1:9: warning: ''' after the statement is ignored"},
      {"REPLACE ALL n WITH 1 WITH\n", "MAIN.PRG:1:22: error: unexpected 'WITH'",
       "MAIN.PRG:1:22: warning: 'WITH' after the statement is ignored"},
      {"JOIN TO x FOR n = 1 junk\n", "MAIN.PRG:1:21: error: unexpected 'junk'",
       "MAIN.PRG:1:21: warning: 'junk' after the statement is ignored"},
      {"\n  Press RETURN to go on\n", "MAIN.PRG:2:3: error: 'Press' is not a command",
       "MAIN.PRG:2:3: warning: 'Press' is not a command; compiled as WAIT"},
      {"'Hit a key'\n", "MAIN.PRG:1:1: error: a command is expected here",
       "MAIN.PRG:1:1: warning: a command is expected here; compiled as WAIT"},
      {"RESTORE\n", "MAIN.PRG:1:8: error: RESTORE needs FROM and a file name",
       "MAIN.PRG:1:1: warning: RESTORE without FROM is compiled as WAIT"},
  };
  compiler::Options lenient;
  lenient.lenient = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto strict = compile({{"MAIN.PRG", c.source}});
    EXPECT_FALSE(strict.ok);
    EXPECT_NE(strict.diags.format().find(c.error), std::string::npos) << strict.diags.format();
    const auto out = compile({{"MAIN.PRG", c.source}}, lenient);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.diags.warnings, 1);
    EXPECT_NE(out.diags.format().find(c.warning), std::string::npos) << out.diags.format();
  }
  // What lenience cannot mend stays an error: a statement cut short, an
  // unclosed string where an operand belongs, a later dialect's command.
  for (const char* broken : {"REPLACE n WITH\n", "? 'abc\n", "PROCEDURE x\n"})
    EXPECT_FALSE(compile({{"MAIN.PRG", broken}}, lenient).ok) << broken;
  // The pauses wait for a key each; the ignored text changes nothing.
  EXPECT_EQ(run_source({{"MAIN.PRG", "?? 'a'\nPRESS RETURN\n?? 'b'\nrest\n?? 'c' WITH\n"}}, "xy", lenient), 0);
  EXPECT_EQ(shown(), "a\nWaiting b\nWaiting c");
  EXPECT_EQ(out_.diags.warnings, 3) << out_.diags.format();
}

TEST_F(CompilerTest, Utf8SourceBecomesCodePage437UnlessRaw) {
  const Files files{{"MAIN.PRG", "? 'caf\xC3\xA9'\n"}};
  auto out = compile(files);
  ASSERT_TRUE(out.ok);
  // The literal "café" in code page 437: é is 0x82.
  const std::vector<uint8_t> expected{'c' | 0x80, 'a', 'f', 0x82, 0};
  EXPECT_EQ(out.literals, expected);
  compiler::Options raw;
  raw.raw = true;
  out = compile(files, raw);
  const std::vector<uint8_t> bytes{'c' | 0x80, 'a', 'f', 0xC3, 0xA9, 0};
  EXPECT_EQ(out.literals, bytes);
}

// Constants as the literal file and the short constant hold them.
TEST_F(CompilerTest, LiteralsAndConstants) {
  const auto out = compile({{"MAIN.PRG", "? 'x', 'a\xE9', '\x7F" "ab', 'long', 'long', 1.000000, 1, 70000, ''\n"}});
  ASSERT_TRUE(out.ok) << out.diags.format();
  const std::vector<uint8_t> expected{
      0xE1, 0xE9, 0,                            // 'a' then a high last byte: a literal, not a logical
      0xFF, 0x7F, 'a', 'b', 0,                  // a first character of 0x7F or above follows 0xFF
      0xEC, 'o', 'n', 'g', 0,                   // 'long' once for both uses
      6, 0x81, '1', '0', '0', '0', '0', '0', '0', 0,  // 1.000000 keeps its six decimals
      0, 0x85, '7', '0', '0', '0', '0', 0};     // past 65535: a numeric literal
  EXPECT_EQ(out.literals, expected);
  // 'x', 1 and '' are short and integer constants.
  EXPECT_EQ(out.code[3 * 1], OP_SHORT_CONST);
  EXPECT_EQ(out.code[3 * 1 + 1], 'x');
}

// A block longer than a jump reaches: the ELSE part is skipped and ENDDO
// goes back to the loop's top through islands of plain jumps.
TEST_F(CompilerTest, JumpsLongerThanTheirReachGoThroughIslands) {
  std::string filler;
  for (int i = 0; i < 15000; ++i) filler += "STORE " + std::to_string(i) + " TO x\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", "STORE 0 TO k\nSTORE '' TO seen\nDO WHILE k < 3\nSTORE k + 1 TO k\nIF k = 2\n"
                                         "STORE seen + 'T' TO seen\nELSE\n" + filler +
                                         "STORE seen + STR(x,5) TO seen\nENDIF\nENDDO\n? seen + STR(k,1)\n"}}),
            0);
  EXPECT_EQ(shown(), "\n14999T149993");
  EXPECT_GT(out_.code.size(), 3u * 40000) << "the body must be longer than a jump's reach";
}

// A literal that would not lie whole in its window starts the next one; a
// call reaches a procedure placed beyond 3,000 instructions.
TEST_F(CompilerTest, PlacementAcrossWindowsAndPages) {
  std::string main = "? '" + std::string(2010, 'a') + "'\n? '" + std::string(300, 'b') + "'\n";
  for (int i = 0; i < 1500; ++i) main += "?? ''\n";
  main += "DO far\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", main}, {"FAR.PRG", "? 'far'\n"}}), 0);
  // Then 'far' (4 bytes) after it.
  EXPECT_EQ(out_.literals.size(), 2048u + 301u + 4u);
  EXPECT_EQ(out_.literals[2048], 'b' | 0x80);
  EXPECT_GT(out_.code.size() / 3, 3000u);
  EXPECT_NE(shown().find("\nfar"), std::string::npos);
}

TEST_F(CompilerTest, MapGivesEachStatementItsFirstInstruction) {
  const auto out = compile({{"MAIN.PRG", "* heading\n?? 'a'\nDO sub\n"}, {"sub.prg", "\nRETURN\n"}});
  ASSERT_TRUE(out.ok);
  const auto map = compiler::map_read(out.map);
  // ?? 'a' is two instructions (push, display); DO one; the end RETURN one.
  ASSERT_EQ(map.size(), 3u) << out.map;
  EXPECT_EQ(map[0].address, 0u);
  EXPECT_EQ(map[0].file + ":" + std::to_string(map[0].line), "MAIN.PRG:2");
  EXPECT_EQ(map[1].address, 2u);
  EXPECT_EQ(map[1].line, 3);
  EXPECT_EQ(map[2].address, 4u);
  EXPECT_EQ(map[2].file + ":" + std::to_string(map[2].line), "sub.prg:2");
  EXPECT_EQ(compiler::map_find(map, 3)->line, 3);
}

// Ten records A..J, 3 and 7 deleted.
class CompilerDbTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}};
    std::vector<std::string> rows;
    for (int i = 1; i <= 10; ++i)
      rows.push_back(dbf_record(fields, {std::string(1, static_cast<char>('A' + i - 1)), std::to_string(i)}, i == 3 || i == 7));
    write_file("PEOPLE.DBF", dbf_file(fields, rows));
  }
};

TEST_F(CompilerDbTest, Scopes) {
  const struct {
    const char* program;
    const char* screen;
  } cases[] = {
      {"LIST OFF NAME\n? STR(#,2)", "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\n10"},
      {"SET DELETED ON\nLIST OFF NAME", "A\nB\nD\nE\nF\nH\nI\nJ"},
      {"GOTO 8\nLIST NEXT 3 OFF NAME\n? STR(#,2)", "H\nI\nJ\n10"},
      {"GOTO 2\nLIST NEXT 2 OFF NAME\n? STR(#,2)", "B\nC\n 3"},
      {"LIST RECORD 5 FOR F OFF NAME\n? STR(#,2)", " 5"},
      {"GOTO 9\nLIST REST OFF NAME", "I\nJ"},
      {"DISPLAY FOR NUM > 8 OFF NAME", "I\nJ"},
      {"GOTO 2\nDISPLAY WHILE NUM < 4 OFF NAME\n? STR(#,2)", "B\nC\n 4"},
      {"GOTO 4\nDISPLAY OFF NAME", "D"},
      {"COUNT FOR NUM > 5 TO c\n? STR(c,2)", " 5"},
      {"SUM NUM, 1 TO s, c\n?? STR(s,2), STR(c,2)", "55 10"},
      {"GOTO 2\nREPLACE NAME WITH 'ZZ', NUM WITH NUM * 10\nGOTO 2\n? NAME, STR(NUM,3)", "ZZ    20"},
      {"REPLACE ALL NUM WITH 1 FOR NUM > 8\nSUM NUM TO s\n? STR(s,2)", "38"},
      // COPY drops the deleted records; APPEND FROM with a false FOR adds none
      // and leaves the pointer where COUNT left it, on the last record.
      {"COPY TO t FOR NUM > 1\nUSE t\nCOUNT TO c\nAPPEND FROM people FOR NUM > 99\n? STR(c,1), STR(#,1)\nGO BOTTOM\n"
       "? NAME", "7 7\nJ"},
      {"STORE 'kept' TO keep\nSAVE TO mem\nRELEASE ALL\nRESTORE FROM mem\n? keep", "kept"},
      {"SET DELETED ON\nGOTO 2\nSKIP\n? STR(#,2)\nSKIP -1\n? STR(#,2)\nGO BOTTOM\n? NAME", " 4\n 2\nJ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\n") + c.program + "\n"}}), 0);
    std::string s = shown();
    if (!s.empty() && s[0] == '\n') s.erase(0, 1);
    EXPECT_EQ(s, c.screen);
  }
}

// READ keeps every open index up to date for the record it edited, also
// when that record is current at the end of the file: after APPEND BLANK (the
// data-entry screen of a new record) and after a SKIP past the last record.
TEST_F(CompilerDbTest, ReadKeepsTheIndexesOfTheRecordItEdited) {
  const struct {
    const char* reach;  // how the edited record became current
    const char* keys;
    const char* shown;  // NAME in the name index's order, then NUM in the number index's
  } cases[] = {
      {"APPEND BLANK", "BB{Enter}12{Enter}", "A B BB C D E F G H I J\n 1  2  3  4  5  6  7  8  9 10 12"},
      {"GO BOTTOM\nSKIP", "AA{Enter}0{Enter}", "A AA B C D E F G H I\n 0  1  2  3  4  5  6  7  8  9"},
      {"GOTO 5", "K{Enter}{Enter}", "A B C D F G H I J K\n 1  2  3  4  5  6  7  8  9 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reach);
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\nINDEX ON NUM TO bynum\nINDEX ON NAME TO byname\n"
                                                   "STORE 'TRIM(NAME)' TO shown\nSET INDEX TO byname, bynum\n") +
                                           c.reach +
                                           "\n@ 1,0 GET NAME\n@ 2,0 GET NUM\nREAD\nERASE\nSET INDEX TO byname\n"
                                           "DO walk\n?\nSTORE 'STR(NUM,2)' TO shown\nSET INDEX TO bynum\nDO walk\n"},
                          {"WALK.PRG", "GO TOP\nDO WHILE .NOT. EOF\n?? &shown\nSKIP\nENDDO\n"}},
                         c.keys),
              0);
    EXPECT_EQ(shown(), c.shown);
  }
}

// A READ whose screen holds fields of both work areas keeps the indexes of
// both up to date, each with its own record as it was before the screen.
TEST_F(CompilerDbTest, ReadKeepsTheIndexesOfBothWorkAreas) {
  const std::vector<FieldSpec> fields{{"PET", 'C', 6}};
  write_file("PETS.DBF", dbf_file(fields, {dbf_record(fields, {"cat"}), dbf_record(fields, {"dog"}),
                                           dbf_record(fields, {"emu"})}));
  EXPECT_EQ(run_source({{"MAIN.PRG", "SELECT SECONDARY\nUSE pets\nINDEX ON PET TO bypet\nGOTO 2\nSELECT PRIMARY\n"
                                     "USE people\nINDEX ON NAME TO byname\nINDEX ON NUM TO bynum\n"
                                     "SET INDEX TO bynum, byname\nGOTO 5\n@ 1,0 GET PET\n@ 2,0 GET NAME\nREAD\n"
                                     "ERASE\nSELECT SECONDARY\nSTORE 'TRIM(PET)' TO shown\nDO walk\n?\n"
                                     "SELECT PRIMARY\nSET INDEX TO byname, bynum\nSTORE 'TRIM(NAME)' TO shown\nDO walk\n"},
                        {"WALK.PRG", "GO TOP\nDO WHILE .NOT. EOF\n?? &shown\nSKIP\nENDDO\n"}},
                       "ant{Enter}AA{Enter}"),
            0);
  EXPECT_EQ(shown(), "ant cat emu\nA AA B C D F G H I J");
}

// A READ that stores no field (a menu's choice in a memory variable) leaves
// the indexes and the position alone: the end of the file stays, and an
// index the program left stale with NOUPDATE is not searched.
TEST_F(CompilerDbTest, ReadOfMemoryVariablesAloneLeavesTheIndexesAlone) {
  const struct {
    const char* before;
    const char* shown;
  } cases[] = {
      {"GO BOTTOM\nSKIP", ".T. 10 z"},
      {"GOTO 5\nREPLACE NAME WITH 'Q' NOUPDATE", ".F.  5 z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string("USE people\nINDEX ON NUM TO bynum\nINDEX ON NAME TO byname\n"
                                                   "SET INDEX TO byname, bynum\n") +
                                           c.before + "\nSTORE ' ' TO pick\n@ 1,0 GET pick\nREAD\nERASE\n"
                                           "?? EOF, STR(#,2), pick\n"}},
                         "z{Enter}"),
              0);
    EXPECT_EQ(shown(), c.shown);
  }
}

// REPORT FORM of a macro name runs the form file it names, with or without
// its extension, over the statement's scope; a name of no form prints a
// message and the program goes on.
TEST_F(CompilerDbTest, ReportFormOfAMacroNameRunsTheFormItNames) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 'nums' TO rep\nREPORT FORM &rep NEXT 2 PLAIN\n"
                                     "STORE 'names.frm' TO rep\nREPORT FORM &rep FOR NUM > 8 PLAIN\n"
                                     "STORE 'nam' TO rep\nREPORT FORM &rep\n?? 'end'\n"},
                        {"NUMS.FRM", "N\nN\nN\n3,NUM*100\nHUNDREDS\n"},
                        {"names.frm", "N\nN\nN\n4,'<'+NAME\nNAME\n"}}),
            0);
  const std::string s = shown();
  SCOPED_TRACE(s);
  const size_t one = s.find("100"), two = s.find("200"), i = s.find("<I"), j = s.find("<J");
  EXPECT_TRUE(one < two && two < i && i < j && j != std::string::npos);
  EXPECT_EQ(s.find("300"), std::string::npos);
  EXPECT_EQ(s.find("<H"), std::string::npos);
  EXPECT_TRUE(s.ends_with("\n*** no form file for REPORT FORM: NAM end"));
}

TEST_F(CompilerDbTest, LocateAndContinue) {
  // CONTINUE in another procedure finds each match once, then EOF.
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nLOCATE FOR TRIM(NAME) $ 'BDFHJ'\n"
                                     "DO WHILE .NOT. EOF\n?? NAME\nDO next\nENDDO\n?? 'end'\n"},
                        {"NEXT.PRG", "CONTINUE\n"}}),
            0);
  EXPECT_EQ(shown(), "B    D    F    H    J    end");
  // Before any LOCATE, CONTINUE does nothing; a false WHILE leaves the pointer.
  SetUp();
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nCONTINUE\nGOTO 4\nLOCATE WHILE NUM > 9 FOR NUM = 4\n"
                                     "?? STR(#,2)\nIF EOF\n?? 'eof'\nENDIF\n"}}),
            0);
  EXPECT_EQ(shown(), " 4");
}

// A command held in a macro runs as the text the program stored; another
// text prints a message. '&mcode' + 'X' expands only mcode.
TEST_F(CompilerDbTest, CommandMacros) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 'LIST OFF' TO cmd\nSTORE cmd + ' NAME' TO cmd\n"
                                     "&cmd FOR NUM < 3\nSTORE 'nothing' TO cmd\n&cmd\n"
                                     "STORE 'B' TO mcode\nSTORE '&mcode' + 'X' TO want\n?? want\n"}}),
            0);
  EXPECT_EQ(shown(), "\nA\nB\n*** macro command not compiled: nothing BX");
  // 'nothing' is no command: a warning, and the message at run time.
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:6:1: warning: &cmd holding 'nothing'"), std::string::npos)
      << out_.diags.format();
  EXPECT_FALSE(compile({{"MAIN.PRG", "&never\n"}}).ok);
}

// ---- The same expression compiled with the program and through a macro --

struct RunResult {
  int status;
  std::string screen;
};

class ExpressionDifferential : public CompilerTest {
 protected:
  RunResult run_program(const std::string& source) {
    TearDown();
    CompilerTest::SetUp();
    const int status = run_source({{"MAIN.PRG", "STORE 'abc' TO s\nSTORE 12.5 TO v\n" + source}});
    return {status, shown()};
  }
  void check(const std::string& e) {
    SCOPED_TRACE(e);
    const char* quote = e.find('\'') == std::string::npos ? "'" : e.find('"') == std::string::npos ? "\"" : nullptr;
    ASSERT_NE(quote, nullptr);
    const RunResult direct = run_program("? " + e + "\n");
    const std::string open = quote, close = quote;
    const RunResult macro = run_program("STORE " + open + e + close + " TO m\n? &m\n");
    EXPECT_EQ(direct.status, macro.status);
    if (direct.status == 0) {
      EXPECT_EQ(direct.screen, macro.screen);
    } else {
      // The status report lists the variable m as well: compare the message.
      auto message = [](const std::string& s) {
        const size_t start = s.find_first_not_of('\n');
        return start == std::string::npos ? s : s.substr(start, s.find('\n', start) - start);
      };
      EXPECT_NE(macro.screen.find(message(direct.screen)), std::string::npos) << direct.screen << macro.screen;
    }
  }
};

TEST_F(ExpressionDifferential, Table) {
  const char* const table[] = {
      ".NOT. 1=2 .AND. 3>2", "'ABC'='AB'", "2+3*4-1", "-2*-3", "1.0=1.AND.T", ".5*(2+1)", "10/3",
      "1.000000/3", "$('abcdef',2)", "STR(3.14159,6)", "@('b','abcb')", "'ab  '-'cd'", "#+1", "DATE",
      "DATE()", "INKE()", "TYPE(undefined)", "[a]+\"b\"", "y", "s $ 'xabcx'", "!(s)+TRIM('x  ')",
      "LEN(s)*2", "VAL('12')+v", "CHR(65)", "RANK('A')", "TEST(s)", "EOF", "*", "2>1 .OR. 1/0=1",
      "1 < 2 = T", "m.s", "-v/2", "STR(v,8,3)", "$(s,2,1)", "INT(-7.5)", "FILE('nofile')",
  };
  for (const char* e : table) check(e);
}

// A seeded generator of well-formed expressions, typed so that most of
// them have a value: numbers, texts and logicals over every operator, with
// .NOT. where the grammar puts it. A precedence slip on either side shows
// as a difference.
TEST_F(ExpressionDifferential, Random) {
  std::mt19937 rng(20270102);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto one = [&](std::initializer_list<const char*> xs) { return std::string(xs.begin()[pick(static_cast<int>(xs.size()))]); };
  std::function<std::string(int)> num, str, logical;
  num = [&](int d) -> std::string {
    if (d <= 0 || pick(3) == 0) return one({"1", "2", "3.5", ".25", "10", "v", "#", "LEN(s)", "0"});
    switch (pick(4)) {
      case 0: return "(" + num(d - 1) + ")";
      case 1: return "-" + num(d - 1);
      default: return num(d - 1) + one({" + ", " - ", " * ", " / ", "*", "-"}) + num(d - 1);
    }
  };
  str = [&](int d) -> std::string {
    if (d <= 0 || pick(3) == 0) return one({"'ab'", "s", "'a '", "'B'"});
    switch (pick(4)) {
      case 0: return "STR(" + num(d - 1) + ",6,1)";
      case 1: return "TRIM(" + str(d - 1) + ")";
      default: return str(d - 1) + one({" + ", " - ", "+"}) + str(d - 1);
    }
  };
  auto cmp = [&](int d) -> std::string {
    switch (pick(5)) {
      case 0: return one({"T", "F", "y", "n"});
      case 1: return "(" + logical(d - 1) + ")";
      case 2: return str(d - 1) + one({" $ ", " = ", " # ", " < "}) + str(d - 1);
      default: return num(d - 1) + one({" = ", " < ", " > ", " <= ", " >= ", " <> ", " # "}) + num(d - 1);
    }
  };
  auto neg = [&](int d) { return (pick(3) == 0 ? ".NOT. " : "") + cmp(d); };
  auto conj = [&](int d) {
    std::string e = neg(d);
    while (pick(3) == 0) e += " .AND. " + neg(d);
    return e;
  };
  logical = [&](int d) -> std::string {
    std::string e = conj(d);
    while (pick(3) == 0) e += " .OR. " + conj(d);
    return e;
  };
  for (int i = 0; i < 90; ++i) {
    std::string e;
    do {
      const int kind = pick(3);
      e = kind == 0 ? num(3) : kind == 1 ? str(3) : logical(2);
    } while (e.size() > 70);
    check(e);
  }
}

}  // namespace
}  // namespace zev::testing

// The code each console, screen, SET, variable, memory-file and machine
// command compiles to, instruction by instruction, written by hand in the
// compiler's own notation; and what the commands a compiled program cannot
// carry out give, strictly and with the stub options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "compiler_fixture.h"
#include "test_files.h"

namespace zev::testing {
namespace {

struct LayoutCase {
  const char* source;  // one statement, or a few lines
  const char* code;
};

class CompilerLayoutTest : public CompilerTest {
 protected:
  void check_layouts(std::initializer_list<LayoutCase> cases, const Files& extra = {}) {
    for (const LayoutCase& c : cases) {
      SCOPED_TRACE(c.source);
      Files files = extra;
      files["MAIN.PRG"] = std::string(c.source) + "\n";
      const auto out = compile(files);
      ASSERT_TRUE(out.ok) << out.diags.format();
      EXPECT_EQ(code_layout(out), c.code);
    }
  }
};

TEST_F(CompilerLayoutTest, ScreenConsoleAndInputLayouts) {
  check_layouts({
      {"? 1, 'ab'", "0F:13 N\"1\" 12 K\"ab\" 12"},
      {"?", "0F:13"},
      {"?? x", "K\"X\" 06:0 12"},
      // Each character on its own: no blank after the line, as a value display would add.
      {"REMARK a b", "0F:13 0F:97 0F:32 0F:98"},
      {"TEXT\nab\n&x;\nENDTEXT", "0F:13 0F:97 0F:98 0F:13 0F:38 0F:120 0F:59"},
      {"@ 2,3", "N\"2\" N\"3\" 14:0"},
      {"@ 1,2 SAY x USING '999'", "N\"1\" N\"2\" K\"X\" 06:0 K\"999\" 14:12"},
      {"@ 1,2 SAY 'a' PICTURE '!!' GET y PICT '99'", "N\"1\" N\"2\" K\"a\" K\"!!\" K\"Y\" K\"99\" 14:15"},
      {"@ 1,2 SAY 'Name'", "N\"1\" N\"2\" K\"Name\" 14:8"},
      {"@ 1,2 GET name PICTURE '!!!'", "N\"1\" N\"2\" K\"NAME\" K\"!!!\" 14:3"},
      // A GET keeps its prefix: the store-back of READ reads it.
      {"@ 1,2 GET m.name", "N\"1\" N\"2\" K\"M.NAME\" 14:2"},
      {"@ 1,2 GET s.num", "N\"1\" N\"2\" K\"S.NUM\" 14:2"},
      {"@ $+1,$ SAY 1", "6A:1 N\"1\" 10:21 N\"1\" 10:21 6A:0 N\"1\" 14:8"},
      {"@ $,$-2", "6A:1 N\"1\" 10:21 6A:0 N\"2\" 10:20 14:0"},
      // The indexes follow the edited record whenever there is one, also at
      // the end of the file where APPEND BLANK leaves the new record.
      {"READ", "03+1 5C:0 73 02+2 19"},
      // Without the guarded index update; the changed record is still written.
      {"READ NOUPDATE", "03+1 5C:0"},
      {"CLEAR GETS", "28:1"},
      {"CLEA GET", "28:1"},
      {"ERASE", "3E"},
      {"EJECT", "3D"},
      {"ACCEPT 'Name? ' TO v", "K\"Name? \" K\"V\" 18:1"},
      {"ACCE TO v", "K\"V\" 18:0"},
      {"INPUT 'n' TO n", "K\"n\" K\"N\" 40:1"},
      {"INPU TO n", "K\"N\" 40:0"},
      {"WAIT", "2A:0"},
      {"WAIT TO k", "K\"K\" 2A:1"},
      {"SET FORMAT TO SCREEN", "6B"},
      {"SET FORM TO PRIN", "6C"},
  });
  // The format file is a procedure placed after the main file's two instructions.
  check_layouts({{"SET FORMAT TO f", "format:2 5F N\"1\" N\"1\" K\"x\" 14:8"}}, {{"F.FMT", "@ 1,1 SAY 'x'\n"}});
}

TEST_F(CompilerLayoutTest, SetLayouts) {
  const struct {
    const char* name;
    const char* cut;  // four letters, as programs write it
    int flag;
  } flags[] = {
      {"BELL", "BELL", 0},     {"INTENSITY", "INTE", 1}, {"COLON", "COLO", 2},    {"CONSOLE", "CONS", 4},
      {"ESCAPE", "ESCA", 5},   {"EJECT", "EJEC", 6},     {"TALK", "TALK", 7},     {"CONFIRM", "CONF", 8},
      {"PRINT", "PRIN", 10},   {"ALTERNATE", "ALTE", 11}, {"DELETED", "DELE", 12}, {"EXACT", "EXAC", 13},
      {"LINKAGE", "LINK", 14}, {"RAW", "RAW", 15},
  };
  for (const auto& f : flags) {
    const std::string on = "4F:" + std::to_string(f.flag), off = "50:" + std::to_string(f.flag);
    const std::string full_on = std::string("SET ") + f.name + " ON", cut_off = std::string("set ") + f.cut + " off";
    check_layouts({{full_on.c_str(), on.c_str()}, {cut_off.c_str(), off.c_str()}});
  }
  check_layouts({
      {"SET ALTERNATE TO f", "K\"f\" 4E:0"},
      {"SET ALTE TO", "53"},
      {"SET DATE TO 01/02/83", "K\"01/02/83\" 4E:1"},
      {"SET DATE TO", "4E:4"},
      {"SET HEADING TO Stock at hand", "K\"Stock at hand\" 4E:2"},
      {"SET HEAD TO", "4E:3"},
      {"SET DEFAULT TO B", "K\"B\" 52"},
      {"SET MARGIN TO 5", "N\"5\" 54"},
      {"SET CALL TO 100", "N\"100\" 4A"},
      {"SET COLOR TO 7,112", "N\"7\" N\"112\" 25:2"},
      // COLO cuts both COLON and COLOR: TO makes it COLOR.
      {"SET COLO TO 7", "N\"7\" 25:1"},
      {"SET COLOR TO", "25:0"},
      {"SET INDEX TO a,b", "K\"a\" K\"b\" 51:2"},
      {"SET INDE TO", "51:0"},
  });
  // The interactive system's own settings change nothing here: no code, a warning each.
  for (const char* s : {"SET ECHO OFF", "SET STEP ON", "SET DEBUG OFF", "SET CARRY ON", "SET SCREEN OFF", "SET SCRE ON"}) {
    SCOPED_TRACE(s);
    const auto out = compile({{"MAIN.PRG", std::string(s) + "\n"}});
    ASSERT_TRUE(out.ok) << out.diags.format();
    EXPECT_EQ(out.diags.warnings, 1);
    EXPECT_EQ(code_layout(out), "");
  }
}

TEST_F(CompilerLayoutTest, VariableMemoryFileAndMachineLayouts) {
  check_layouts({
      {"STORE 1 TO a,M.b,c", "K\"A\" K\"B\" K\"C\" N\"1\" 09:3"},
      {"STOR 'x' TO &nm", "K\"nm\" 7D:0 K\"x\" 09:1"},
      {"RELEASE a,b", "K\"A\" K\"B\" 33:2"},
      {"RELE ALL", "32:0"},
      {"RELEASE ALL LIKE a*", "K\"a*\" 32:1"},
      {"RELEASE ALL EXCEPT ?b", "K\"?b\" 32:2"},
      {"CLEAR", "28:0"},
      {"SAVE TO f", "K\"f\" 64:0"},
      {"SAVE TO f ALL LIKE x*", "K\"x*\" K\"f\" 64:1"},
      {"SAVE ALL EXCEPT y TO f", "K\"y\" K\"f\" 64:2"},
      {"SAVE ALL LIKE ?sum TO SUMS", "K\"?sum\" K\"SUMS\" 64:1"},
      {"RESTORE FROM f", "K\"f\" 60:0"},
      {"REST FROM f ADDITIVE", "K\"f\" 60:1"},
      {"DISPLAY MEMORY", "68"},
      {"LOAD prog", "K\"prog\" 31"},
      {"POKE 100,1,2,3", "N\"100\" N\"1\" N\"2\" N\"3\" 65:4"},
      {"CALL", "5A"},
      {"CALL v", "K\"V\" 5A:1"},
      {"? PEEK(100)", "0F:13 N\"100\" 66 12"},
  });
  // RELEASE alone releases nothing: a warning and no code.
  const auto out = compile({{"MAIN.PRG", "RELEASE\n"}});
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.diags.warnings, 1);
  EXPECT_EQ(code_layout(out), "");
}

// Each command that needs the interactive system is an error at its place;
// --stub-unsupported makes it a warning there and a message line at run time.
TEST_F(CompilerLayoutTest, CommandsOfTheInteractiveSystem) {
  const struct {
    const char* line;     // the second line of MAIN.PRG
    const char* message;  // strict, after "MAIN.PRG:2:"
  } cases[] = {
      {"APPEND", "1: error: APPEND needs the full-screen editor"},
      {"  EDIT", "3: error: EDIT needs the interactive full-screen editor"},
      {"EDIT 5", "1: error: EDIT needs the interactive full-screen editor"},
      {"BROWSE", "1: error: BROWSE needs the interactive full-screen editor"},
      {"INSERT", "1: error: INSERT needs the full-screen editor; use INSERT BLANK"},
      {"CHANGE FIELD name", "1: error: CHANGE needs the interactive full-screen editor"},
      {"CREATE", "1: error: CREATE needs the interactive structure editor"},
      {" CREATE people", "2: error: CREATE needs the interactive structure editor"},
      {"MODIFY COMMAND menu", "1: error: MODIFY needs the interactive full-screen editor"},
      {"HELP", "1: error: HELP needs the interactive full-screen editor"},
      {"   DISPLAY STATUS", "4: error: DISPLAY STATUS needs the interactive system"},
      {"LIST STATUS", "1: error: LIST STATUS needs the interactive system"},
  };
  compiler::Options stubs;
  stubs.stub_unsupported = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string source = std::string("* first\n") + c.line + "\n?? 'on'\n";
    const auto strict = compile({{"MAIN.PRG", source}});
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.diags.errors, 1);
    EXPECT_NE(strict.diags.format().find(std::string("MAIN.PRG:2:") + c.message), std::string::npos) << strict.diags.format();
    EXPECT_EQ(run_source({{"MAIN.PRG", source}}, "", stubs), 0);
    EXPECT_EQ(out_.diags.warnings, 1);
    std::string trimmed = c.line;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    EXPECT_EQ(shown(), "\n*** not compiled: " + trimmed + " on");  // a displayed value ends in a blank
  }
}

// The other things a compiled program cannot say, each at its place.
TEST_F(CompilerLayoutTest, ConstructsWithoutACompiledForm) {
  const struct {
    Files files;
    const char* message;
  } cases[] = {
      {{{"MAIN.PRG", "* x\n&never\n"}}, "MAIN.PRG:2:1: error: a command held in &never needs its texts"},
      // The bytes of a POKE held in a macro are compiled for each text the
      // macro may hold; a text typed at run time has no byte count.
      {{{"MAIN.PRG", "ACCEPT TO b\nPOKE 100,&b\n"}}, "MAIN.PRG:2:10: error: a clause held in &b needs its texts: it holds a text known only at run time here"},
      {{{"MAIN.PRG", "POKE 100\n"}}, "MAIN.PRG:1:1: error: POKE takes 1 to 134 bytes"},
      {{{"MAIN.PRG", "\n  REPORT FORM gone\n"}}, "MAIN.PRG:2:15: error: there is no form file gone.FRM"},
      {{{"MAIN.PRG", "SET FORMAT TO gone\n"}}, "MAIN.PRG:1:15: error: there is no file gone.FMT"},
      {{{"MAIN.PRG", "DO menu.mod\n"}}, "MAIN.PRG:1:4: error: there is no file menu.mod"},
      {{{"MAIN.PRG", "PUBLIC x\n"}}, "MAIN.PRG:1:1: error: 'PUBLIC' is not a command of this language"},
      {{{"MAIN.PRG", "SET RELATION TO key INTO b\n"}}, "MAIN.PRG:1:1: error: SET RELATION is not a setting"},
      {{{"MAIN.PRG", "@ 1,1 CLEA\n"}}, "MAIN.PRG:1:7: error: @ ... CLEAR is not a command of this language"},
      {{{"MAIN.PRG", "\n? 1  && the count\n"}}, "MAIN.PRG:2:6: error: '&&' starts no comment in this language"},
      {{{"MAIN.PRG", "LIST NEXT 2 && two\n"}}, "MAIN.PRG:1:13: error: '&&' starts no comment in this language"},
      {{{"MAIN.PRG", "SET\n"}}, "MAIN.PRG:1:4: error: SET needs the name of a setting"},
      {{{"MAIN.PRG", "SET TALK\n"}}, "MAIN.PRG:1:9: error: SET TALK takes ON or OFF"},
      {{{"MAIN.PRG", "STORE 1 TO S.num\n"}}, "MAIN.PRG:1:12: error: a work-area field cannot be a store target here"},
  };
  for (const auto& c : cases) {
    const auto out = compile(c.files);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.diags.format().find(c.message), std::string::npos) << c.message << "\n" << out.diags.format();
  }
  // --stub-missing: a missing form prints the message where the report would be.
  compiler::Options stubs;
  stubs.stub_missing = true;
  EXPECT_EQ(run_source({{"MAIN.PRG", "?? 'a'\nREPORT FORM gone\n?? 'b'\n"}}, "", stubs), 0);
  EXPECT_EQ(out_.diags.warnings, 1);
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:2:13: warning: there is no file gone.FRM"), std::string::npos)
      << out_.diags.format();
  EXPECT_EQ(shown(), "a\nFile does not exist b");
}

// The bulk commands and the call area as compiled programs use them.
TEST_F(CompilerTest, OtherCommandsRunAsTheLanguageSays) {
  const std::vector<FieldSpec> sales{{"KEY", 'C', 1}, {"AMT", 'N', 3}};
  const std::vector<FieldSpec> p{{"PN", 'C', 1}}, s{{"SN", 'C', 1}};
  const struct {
    const char* name;
    const char* program;
    int status;
    const char* screen;
  } cases[] = {
      {"TOTAL over the keys A, A, B adds up each group",
       "USE sales\nTOTAL ON key TO t\nUSE t\nDO WHILE .NOT. EOF\n?? key + STR(amt,3)\nSKIP\nENDDO\n", 0, "A  3 B  5"},
      {"JOIN of 2 and 3 records pairs each primary record with every secondary one",
       "USE p\nSELECT SECONDARY\nUSE s\nSELECT PRIMARY\nJOIN TO j FOR T\nUSE j\nDO WHILE .NOT. EOF\n?? pn + sn\nSKIP\nENDDO\n",
       0, "ax ay az bx by bz"},
      {"UPDATE RANDOM needs an index", "USE sales\nUPDATE FROM sales ON key REPLACE amt RANDOM\n?? 'not reached'\n", 1,
       "No INDEX file in use"},
      {"POKE then PEEK gives the bytes back", "POKE 40000,65,66,67\n?? STR(PEEK(40000),3), STR(PEEK(40002),3)\n", 0,
       " 65  67"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_file("SALES.DBF", dbf_file(sales, {dbf_record(sales, {"A", "1"}), dbf_record(sales, {"A", "2"}),
                                             dbf_record(sales, {"B", "5"})}));
    write_file("P.DBF", dbf_file(p, {dbf_record(p, {"a"}), dbf_record(p, {"b"})}));
    write_file("S.DBF", dbf_file(s, {dbf_record(s, {"x"}), dbf_record(s, {"y"}), dbf_record(s, {"z"})}));
    // Ctrl-C answers the error report at once, so its message stays on the screen.
    EXPECT_EQ(run_source({{"MAIN.PRG", c.program}}, "{Ctrl-C}"), c.status);
    if (c.status == 0) {
      EXPECT_EQ(shown(), c.screen);
    } else {
      EXPECT_NE(shown().find(c.screen), std::string::npos) << shown();
      EXPECT_EQ(shown().find("not reached"), std::string::npos);
    }
  }
}

// A literal is read from the window of 2304 bytes that starts at its
// offset's multiple of 2048: one that ends exactly at that window's end
// stays where it falls, one byte more moves it to the next multiple.
TEST_F(CompilerTest, LiteralsLieWholeInTheirWindow) {
  const struct {
    size_t before;  // bytes of the literal placed first (characters and the 0)
    size_t length;  // bytes of the literal printed
    size_t offset;  // where the printed one lies
  } cases[] = {{2047, 257, 2047}, {2047, 258, 2048}, {2000, 300, 2000}, {2000, 305, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.length));
    SetUp();
    std::string text;
    for (size_t i = 0; text.size() + 1 < c.length; ++i) text += static_cast<char>('A' + i % 26);
    EXPECT_EQ(run_source({{"MAIN.PRG", "STORE '" + std::string(c.before - 1, 'x') + "' TO x\n? '" + text + "'\n"}}), 0);
    ASSERT_EQ(out_.literals.size(), c.offset + c.length);
    EXPECT_EQ(out_.literals[c.offset], 'A' | 0x80);
    std::string s = shown();
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    EXPECT_EQ(s, text);
  }
  // A whole window is the longest literal: 2303 characters and the 0.
  EXPECT_TRUE(compile({{"MAIN.PRG", "? '" + std::string(2303, 'a') + "'\n"}}).ok);
  const auto too_long = compile({{"MAIN.PRG", "\n? '" + std::string(2304, 'a') + "'\n"}});
  EXPECT_NE(too_long.diags.format().find("MAIN.PRG:2:3: error: a literal of 2305 bytes does not fit"), std::string::npos);
  // A first character of 0x80 or above is written after 0xFF, as 0x7F is.
  const auto out = compile({{"MAIN.PRG", "? '\x80' + 'ab'\n"}});
  ASSERT_TRUE(out.ok) << out.diags.format();
  EXPECT_EQ(out.literals, (std::vector<uint8_t>{0xFF, 0x80, 0}));
  const auto word = compile({{"MAIN.PRG", "? '\x80zz'\n"}});
  EXPECT_EQ(word.literals, (std::vector<uint8_t>{0xFF, 0x80, 'z', 'z', 0}));
}

// The logical constants are no names to store to, whichever command stores:
// a warning where the name is written, then the run ends in the error.
TEST_F(CompilerTest, ReadingIntoALogicalConstantWarnsAndEndsTheRun) {
  const struct {
    const char* line;
    const char* keys;
    const char* warning;
  } cases[] = {
      {"WAIT TO y", "k", "MAIN.PRG:1:9: warning: 'Y' is a logical constant"},
      {"ACCEPT 'Name' TO n", "ab{Enter}", "MAIN.PRG:1:18: warning: 'N' is a logical constant"},
      {"INPU TO T", "1{Enter}", "MAIN.PRG:1:9: warning: 'T' is a logical constant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string(c.line) + "\n?? 'not reached'\n"}}, (std::string(c.keys) + "{Ctrl-C}").c_str()), 1);
    EXPECT_EQ(out_.diags.warnings, 1);
    EXPECT_NE(out_.diags.format().find(c.warning), std::string::npos) << out_.diags.format();
    EXPECT_EQ(shown().find("not reached"), std::string::npos);
  }
}

// TEXT before the first CASE is passed over like any statement there.
TEST_F(CompilerTest, TextBeforeTheFirstCaseIsNeverPrinted) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "DO CASE\nTEXT\nnever\nENDTEXT\nCASE T\nTEXT\nshown\nENDTEXT\nENDCASE\n"}}), 0);
  EXPECT_EQ(shown(), "\nshown");
  EXPECT_EQ(out_.diags.warnings, 1);
  EXPECT_NE(out_.diags.format().find("MAIN.PRG:2:1: warning: a statement before the first CASE is never run"),
            std::string::npos);
}

// Addresses and literal offsets past 16 bits: their high bits go into the
// form's opcode byte. 22,000 three-instruction statements with their own
// literals put FAR.PRG, F.FMT and the last literals beyond 65,535.
TEST_F(CompilerTest, FormsReachPastSixteenBits) {
  std::string main;
  for (int i = 0; i < 22000; ++i) main += "STORE 's" + std::to_string(100000 + i) + "' TO x\n";
  main += "DO far\n";
  EXPECT_EQ(run_source({{"MAIN.PRG", main}, {"FAR.PRG", "SET FORMAT TO f\nREAD\n? x\n"}, {"F.FMT", "@ 2,0 SAY 'form'\n"}}), 0);
  ASSERT_GT(out_.code.size() / 3, 66000u);
  ASSERT_GT(out_.literals.size(), 2u * 65536);
  // The call to FAR.PRG: its opcode holds bit 16 of the address.
  const size_t call = 3 * 66000;
  EXPECT_EQ(out_.code[call], 0x80 | 1 << 3);
  const std::string s = shown();
  EXPECT_NE(s.find("\nform\n"), std::string::npos) << s;
  EXPECT_TRUE(s.ends_with("\ns121999")) << s;
}

// Settings and variables as compiled programs change them.
TEST_F(CompilerTest, SettingsAndVariablesTakeEffect) {
  const struct {
    const char* program;
    const char* screen;
  } cases[] = {
      {"SET DATE TO 3/5/87\n?? DATE()", "03/05/87"},
      {"SET CONSOLE OFF\n?? 'hidden'\nSET CONS ON\n?? 'shown'", "shown"},
      {"SET EXACT ON\n?? 'ab' = 'a'\nSET EXAC OFF\n?? 'ab' = 'a'", ".F. .T."},
      {"STORE 1 TO a1, a2\nSTORE 2 TO b1\nRELEASE ALL LIKE a*\n?? TYPE(a1), TYPE(a2), TYPE(b1)", "U U N"},
      {"STORE 1 TO a1, b1\nRELEASE ALL EXCEPT a?\n?? TYPE(a1), TYPE(b1)", "N U"},
      {"STORE 2 TO b1\nSAVE TO mem\nSTORE 5 TO c\nRESTORE FROM mem ADDITIVE\n?? TYPE(c), STR(b1,1)\n"
       "RESTORE FROM mem\n?? TYPE(c)\nCLEAR\n?? TYPE(b1)",
       "N 2 U U"},
      {"STORE 'x' TO keep, drop\nSAVE ALL LIKE k* TO mem\nRELEASE ALL\nREST FROM mem\n?? keep, TYPE(drop)", "x U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    SetUp();
    EXPECT_EQ(run_source({{"MAIN.PRG", std::string(c.program) + "\n"}}), 0);
    EXPECT_EQ(shown(), c.screen);
  }
}

// The faults of screen, SET, variable, memory-file and form statements,
// each at its file, line and column.
TEST_F(CompilerLayoutTest, FaultsNameTheirPlace) {
  const char* const base = "N\nN\nN\n1,A\nA\n";
  const struct {
    const char* source;
    const char* form;  // F.FRM, when the statement needs one
    const char* message;
  } cases[] = {
      {"SET INDEX TO a,b,c,d,e,f,g,h", nullptr, "MAIN.PRG:1:1: error: at most 7 index files"},
      {"SET PRINT TO x", nullptr, "MAIN.PRG:1:13: error: SET PRINT takes ON or OFF"},
      {"SAVE ALL TO f", nullptr, "MAIN.PRG:1:10: error: LIKE or EXCEPT is expected here"},
      {"STORE 1 TO a.b", nullptr, "MAIN.PRG:1:12: error: 'a.b' is not a name"},
      {"RELEASE", nullptr, "MAIN.PRG:1:1: warning: RELEASE without names releases nothing"},
      {"SET ECHO OFF", nullptr, "MAIN.PRG:1:1: warning: SET ECHO has no effect in a compiled program"},
      {"? 1\nTEXT\nabc", nullptr, "MAIN.PRG:2:1: error: TEXT has no ENDTEXT"},
      {"REPORT FORM f TO FILE x", base, "MAIN.PRG:1:18: error: PRINT is expected after TO"},
      {"REPORT FORM f", "X=1\nN\nN\nN\n1,A\nA\n", "MAIN.PRG:1:13: error: F.FRM: the options line holds 'X=1', not M=, L= or W="},
      {"REPORT FORM f", "M=x\nN\nN\nN\n1,A\nA\n", "MAIN.PRG:1:13: error: F.FRM: the option 'M=x' needs a number"},
      {"REPORT FORM f", "Y\n", "MAIN.PRG:1:13: error: F.FRM: the form ends before its title"},
      {"REPORT FORM f", "N\nN\nY\nY\n\n", "MAIN.PRG:1:13: error: F.FRM: the form has no subtotal key"},
      {"REPORT FORM f", "N\nN\nY\nY\nKEY\n", "MAIN.PRG:1:13: error: F.FRM: the form ends before its subtotal answers"},
  };
  for (const auto& c : cases) {
    Files files{{"MAIN.PRG", std::string(c.source) + "\n"}};
    if (c.form) files["F.FRM"] = c.form;
    const auto out = compile(files);
    EXPECT_NE(out.diags.format().find(c.message), std::string::npos) << c.message << "\n" << out.diags.format();
  }
}

// Three records A, B, C with NUM 1, 2, 3.
class CompilerScreenTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}, {"NUM", 'N', 3}};
    std::vector<std::string> rows;
    for (int i = 1; i <= 3; ++i) rows.push_back(dbf_record(fields, {std::string(1, static_cast<char>('A' + i - 1)), std::to_string(i)}));
    write_file("PEOPLE.DBF", dbf_file(fields, rows));
  }
};

// M. makes a GET edit the memory variable although the field NAME exists;
// P. names the field of the primary area.
TEST_F(CompilerScreenTest, AGetKeepsItsPrefix) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "USE people\nSTORE 'mem ' TO name\n@ 1,0 GET M.NAME\n@ 2,0 GET P.NUM\nREAD\n"
                                     "? name, M.NAME, STR(NUM,3)\n"}},
                       "xyz{Enter}42{Enter}"),
            0);
  // The field keeps A; the variable took xyz; 42 typed over "  1" is cut at the cursor.
  EXPECT_TRUE(shown().ends_with("\nA    xyz   42")) << shown();
}

// "$" is the row of the last @: on row 0 it stays 0, and after a GET
// "@ $+1,0" blanks the next line, after which "$" is that next line.
TEST_F(CompilerScreenTest, DollarRowsFollowTheLastAt) {
  EXPECT_EQ(run_source({{"MAIN.PRG", "STORE 'abc' TO x\nERASE\n@ 4,0 SAY 'blanked'\n@ 5,0 SAY 'five'\n"
                                     "@ 0,0 SAY 'A'\n@ $,5 SAY 'B'\n@ 3,0 GET x\n@ $+1,0\n@ $,2 SAY 'C'\nREAD\n"}},
                       "{Enter}"),
            0);
  EXPECT_TRUE(shown().starts_with("A    B\n\n\n:abc:\n\nfiCe")) << shown();
}

}  // namespace
}  // namespace zev::testing

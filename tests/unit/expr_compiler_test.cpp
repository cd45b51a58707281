// The run-time expression compiler against the program's own compiler: each
// text, compiled at run time and printed as ? &m prints it, must show what
// the equivalent instruction sequence shows, for the values, the functions,
// the precedence, the buffers at their bounds and the texts that fail
// (which give the error value X, reported where it is printed).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dcode/dcode_text.h"
#include "machine_fixture.h"

namespace zev::testing {
namespace {

// Variables every case can use.
const char* kPrelude = R"(
        SHORT_CONST 'A'
        INT_CONST   2
        STORE       1
        SHORT_CONST 'S'
        PUSH        "hello world"
        STORE       1
        PUSH        "LENG"
        INT_CONST   7
        STORE       1
        PUSH        "DATE"
        PUSH        "a variable"
        STORE       1
        PUSH        "TOTAL"
        PUSH        12.50
        STORE       1
        SHORT_CONST 'TT'
        SHORT_CONST 'tt'
        STORE       1
)";

struct Case {
  std::string text;  // the expression text
  std::string code;  // instructions that leave the same value
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 1 + 'a': the error value, as a text that does not compile gives.
const char* kError = "INT_CONST 1\nSHORT_CONST 'a'\nBINARY_OP ADD";

const Case kCases[] = {
    {"A+1", "PUSH 3"},
    {"  A  +  1  \t ", "PUSH 3"},
    {"DATE", "PUSH \"a variable\""},
    {"DATE()", "DATE"},
    {"date ( )", "DATE"},
    {"T", "SHORT_CONST .T."},
    {"y", "SHORT_CONST .T."},
    {"n", "SHORT_CONST .F."},
    {".T. .AND. .f.", "SHORT_CONST .F."},
    {"TT", "SHORT_CONST 'tt'"},
    {"m.total", "PUSH \"total\"\nPUSH_NAME 3"},
    {"M.TOTAL*2", "PUSH 25.00"},
    {"LEN(S)", "PUSH 11"},
    {"LENG", "PUSH 7"},
    {"LENG(S)", kError},  // a name, then ( : longer than the keyword, no abbreviation
    {"LE(S)", kError},
    {"TRIM('ab  ')+'|'", "PUSH \"ab|\""},
    {"trim('ab  ')+'|'", "PUSH \"ab|\""},
    {"$(S,2)", "SHORT_CONST 'S'\nPUSH_NAME 0\nINT_CONST 2\nINT_CONST 500\nSUBSTR"},
    {"$(S,1,5)", "PUSH \"hello\""},
    {"STR(A*3.5,6,2)", "PUSH \"  7.00\""},
    {"STR(A,4)", "SHORT_CONST 'A'\nPUSH_NAME 0\nINT_CONST 4\nINT_CONST 0\nSTR"},
    {"'ab'+[cd]+\"ef\"", "PUSH \"abcdef\""},
    {"'ab  '-'cd'", "PUSH \"abcd  \""},
    {"A=2.AND.T", "SHORT_CONST .T."},
    {"1.AND.T", "INT_CONST 1\nSHORT_CONST .T.\nBINARY_OP AND"},
    {".NOT. A=3", "SHORT_CONST .T."},
    {".not.A=2.or.A>1", "SHORT_CONST .T."},
    {"A>1 .OR. A<0 .AND. F", "SHORT_CONST .T."},
    {"(A>1 .OR. A<0) .AND. F", "SHORT_CONST .F."},
    {"'lo' $ S", "SHORT_CONST .T."},
    {"@('o',S)", "PUSH 5"},
    {"-A*2", "SHORT_CONST 'A'\nPUSH_NAME 0\nUNARY_OP MINUS\nINT_CONST 2\nBINARY_OP MUL"},
    {"+A-5", "SHORT_CONST 'A'\nPUSH_NAME 0\nINT_CONST 5\nBINARY_OP SUB"},
    {"10/4", "PUSH 10\nPUSH 4\nBINARY_OP DIV"},
    {"1+2*3-4/2", "INT_CONST 7\nINT_CONST 4\nINT_CONST 2\nBINARY_OP DIV\nBINARY_OP SUB"},
    {"(A+1)*(A-1)", "PUSH 3"},
    {"A<>2", "SHORT_CONST .F."},
    {"A#2", "SHORT_CONST .F."},
    {"A<=2", "SHORT_CONST .T."},
    {"A>=3", "SHORT_CONST .F."},
    {"A<2", "SHORT_CONST .F."},
    {"0.50+1", "PUSH 1.50"},
    {"007", "PUSH 7"},
    {".5", "PUSH 0.5"},
    {"0.00", "PUSH 0.00"},
    {"INT(7.9)", "PUSH 7"},
    {"VAL('12')+1", "PUSH 13"},
    {"CHR(65)", "SHORT_CONST 'A'"},
    {"RANK('A')", "PUSH 65"},
    {"!('abc')", "PUSH \"ABC\""},
    {"TYPE(S)", "SHORT_CONST 'C'"},
    {"TYPE(A)", "SHORT_CONST 'N'"},
    {"#", "RECNO"},
    {"*", "DELETED"},
    {"'\x7F" "ab'", "PUSH \"\\x7Fab\""},
    {"'\xB0" "x'", "PUSH \"\\xB0x\""},  // two characters, the last below 80h
    {"'x\xB0'", "PUSH \"x\\xB0\""},      // the last 80h or above: a literal, not a logical
    // 63 digits fit a number; 64 do not.
    {repeat("9", 63) + "-" + repeat("9", 63), "PUSH 0"},
    {"." + repeat("5", 63) + "*2", "PUSH 1." + repeat("1", 62) + "0"},
    {repeat("1", 64), kError},
    {"." + repeat("1", 64), kError},
    // 255 instructions fit the code buffer; 258 do not.
    {"A" + repeat("+A", 84), "PUSH 170"},
    {"A" + repeat("+A", 85), kError},
    // 256 bytes fit the literal pool (a text of 255 and its 0); 257 do not.
    {"'" + repeat("x", 255) + "'", "PUSH \"" + repeat("x", 255) + "\""},
    {"'" + repeat("x", 256) + "'", kError},
    {"'" + repeat("x", 200) + "'+'" + repeat("y", 60) + "'", kError},
    // Texts that are no expression.
    {"1.5.2", kError},
    {"2+", kError},
    {"(1", kError},
    {"1)", kError},
    {"''", kError},
    {"'abc", kError},
    {"[abc'", kError},
    {"'Z' .NOT. F", kError},
    {".NOT. T .NOT. F", kError},
    {".NOT. .NOT. T", kError},
    {"1 % 2", kError},
    {"A;", kError},
    {".X.", kError},
    {"STR(A)", kError},
    {"STR(A,1,2,3)", kError},
    {"$(S)", kError},
    {"@('a')", kError},
    {"LEN(S,1)", kError},
    {"DATE(1)", kError},
    {"DATE", "PUSH \"a variable\""},
    {"m.", kError},
    {"   ", kError},
};

class ExprCompiler : public MachineTest {
 protected:
  // The screen after the prelude, then the body, DISPLAY_VALUE and QUIT.
  std::string shown(const std::string& body) {
    const std::string source = std::string(kPrelude) + body + "\nDISPLAY_VALUE\nQUIT 0\n";
    dcode::Assembly a = dcode::asm_assemble(source);
    for (const dcode::Diagnostic& e : a.errors) ADD_FAILURE() << e.line << ": " << e.message;
    write("ZEV.OV1", a.code);
    write("ZEV.OV2", a.literals);
    // Ctrl-C answers the error reporter's prompt, leaving its message shown.
    char error[128];
    EXPECT_TRUE(headless_.load_keys_text("{Ctrl-C}", error, sizeof error)) << error;
    run(100000);
    return screen();
  }
  void write(const std::string& name, const dcode::Bytes& bytes) {
    FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

TEST_F(ExprCompiler, PrintsWhatTheSameExpressionCompiledStaticallyPrints) {
  const std::string error_screen = shown(kError);
  ASSERT_NE(error_screen.find("Either syntax error"), std::string::npos) << error_screen;
  for (const Case& c : kCases) {
    const std::string expected = shown(c.code);
    const std::string actual = shown("PUSH " + dcode::lit_quote(c.text) + "\nMACRO_EXPR");
    EXPECT_EQ(actual, expected) << "text: " << c.text;
  }
  // A text held by a variable, as ? &m reaches it, and an empty text.
  EXPECT_EQ(shown("SHORT_CONST 'M'\nPUSH \"A*10+1\"\nSTORE 1\nSHORT_CONST 'M'\nPUSH_NAME 0\nMACRO_EXPR"),
            shown("PUSH 21"));
  EXPECT_EQ(shown("SHORT_CONST ''\nMACRO_EXPR"), error_screen);
  EXPECT_EQ(shown("INT_CONST 5\nMACRO_EXPR"), error_screen);
}

}  // namespace
}  // namespace zev::testing

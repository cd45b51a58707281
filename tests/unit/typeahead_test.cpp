// Keys typed while the program is busy: the poll reads them to look for
// Ctrl-P, Ctrl-S and Esc, and keeps every other one, in order, for the
// program's next waits (WAIT, ACCEPT, READ) and as INKEY()'s key. The key
// scripts mark with {poll} the keys typed ahead of the waits.
#include <gtest/gtest.h>

#include "compiler_fixture.h"

namespace zev::testing {
namespace {

class TypeAhead : public CompilerTest {
 protected:
  // A fresh run of `source` with `keys`; the status, the screen in shown().
  int run_fresh(const std::string& source, const std::string& keys) {
    TearDown();
    SetUp();
    return run_source({{"MAIN.PRG", source}}, keys.c_str());
  }
  bool shows(const std::string& text) const { return shown().find(text) != std::string::npos; }
};

// Keys typed while the screen after a WAIT is drawn: before, the polls ate
// "1" and "1" and ACCEPT saw only "08".
TEST_F(TypeAhead, KeysTypedWhileAScreenIsDrawnReachTheNextAccept) {
  const std::string program =
      "WAIT TO a\nERASE\n@ 1,0 SAY \"Number\"\nACCEPT \"Which\" TO b\n? \"got [\" + b + \"]\"\n";
  ASSERT_EQ(run_fresh(program, "2{poll}1{poll}1{poll}08{Enter}"), 0) << shown();
  EXPECT_TRUE(shows("got [1108]")) << shown();
}

// Keys without a character and control keys reach READ as themselves: the
// cursor moves right before Z is typed. INKEY() shows an arrow as no key
// and leaves it typed ahead, but a key it returns takes the keys with it.
TEST_F(TypeAhead, ArrowsAndControlKeysTypedAheadReachRead) {
  struct Case {
    const char* keys;
    const char* before_read;
    const char* stored;
  };
  const Case cases[] = {
      {"{poll}{Right}Z{Enter}", "", "aZcd"},
      {"{poll}{Ctrl-D}Z{Enter}", "", "aZcd"},
      {"{poll}{Right}{poll}{Right}{poll}{Ins}Z{Enter}", "", "abZc"},
      {"{poll}q{poll}{Right}Z{Enter}", "", "qbZd"},
      {"{poll}{Right}Z{Enter}", "STORE INKEY() TO k\n", "aZcd"},
      {"{poll}q{poll}{Right}Z{Enter}", "STORE INKEY() TO k\n", "qbZd"},
      {"{poll}{Right}{poll}qZ{Enter}", "STORE INKEY() TO k\n", "Zbcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " / " + c.before_read);
    const std::string program = std::string("STORE \"abcd\" TO x\n@ 1,0 GET x\n? \"one\"\n? \"two\"\n") +
                                c.before_read + "READ\n? \"[\" + x + \"]\"\n";
    ASSERT_EQ(run_fresh(program, c.keys), 0) << shown();
    EXPECT_TRUE(shows(std::string("[") + c.stored + "]")) << shown();
  }
}

// INKEY() keeps its rule (the last key a poll read, then none); a key it
// returned is not seen again by a wait, and the waits take the kept keys
// one by one. A key reaches the program once: a wait that took INKEY()'s
// key leaves it none. Each program shows what its reads got, the character
// FFh as "none".
TEST_F(TypeAhead, InkeyAndTheWaitsTakeEachKeyOnce) {
  struct Case {
    const char* reads;
    const char* keys;
    const char* got;
  };
  const Case cases[] = {
      {"STORE INKEY() TO k\nSTORE INKEY() TO x\nWAIT TO w\n", "{poll}a{poll}b{poll}cd", "k[c] x[none] w[d]"},
      {"STORE CHR(255) TO k\nDO WHILE k = CHR(255)\nSTORE INKEY() TO k\nENDDO\nSTORE k TO x\nWAIT TO w\n",
       "{poll}a{poll}bc", "k[b] x[b] w[c]"},
      {"WAIT TO k\nWAIT TO x\nWAIT TO w\n", "{poll}a{poll}bc", "k[a] x[b] w[c]"},
      {"WAIT TO k\nSTORE INKEY() TO x\nWAIT TO w\n", "{poll}a{poll}bc", "k[a] x[b] w[c]"},
      {"WAIT TO k\nWAIT TO w\nSTORE INKEY() TO x\n", "{poll}a{poll}b", "k[a] x[none] w[b]"},
  };
  const std::string busy = "? \"one\"\n? \"two\"\n? \"three\"\n";
  const std::string show =
      "IF x = CHR(255)\nSTORE \"none\" TO x\nENDIF\n? \"k[\" + k + \"] x[\" + x + \"] w[\" + w + \"]\"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reads);
    ASSERT_EQ(run_fresh(busy + c.reads + show, c.keys), 0) << shown();
    EXPECT_TRUE(shows(c.got)) << shown();
  }
}

// The interruption keys still act when typed ahead, between kept keys: the
// key that ends a pause or answers Esc's question is the pause's or the
// question's own, and the keys kept before it go to the waits after.
TEST_F(TypeAhead, InterruptionKeysTypedAheadStillAct) {
  struct Case {
    const char* keys;
    const char* shown;
    const char* also;  // or nullptr
  };
  const Case cases[] = {
      {"{poll}a{poll}{Ctrl-S}xb", "[ab]", nullptr},
      {"{poll}a{poll}{Ctrl-P}xb", "[ab]", nullptr},
      {"{poll}a{poll}{Esc}nb", "(Y/N)N", "[ab]"},
  };
  const std::string program = "? \"one\"\n? \"two\"\n? \"three\"\nWAIT TO u\nWAIT TO v\n? \"[\" + u + v + \"]\"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(run_fresh(program, c.keys), 0) << shown();
    EXPECT_TRUE(shows(c.shown)) << shown();
    if (c.also) {
      EXPECT_TRUE(shows(c.also)) << shown();
    }
  }
  // Answered yes, the run ends there, as QUIT ends it, the key kept before
  // unused.
  EXPECT_EQ(run_fresh(program, "{poll}a{poll}{Esc}Yb"), 0) << shown();
  EXPECT_TRUE(shows("(Y/N)Y")) << shown();
  EXPECT_FALSE(shows("[")) << shown();
}

// Sixteen keys are kept; the ones typed after are refused, so the next wait
// gets the first sixteen in order, not a tail of what was typed.
TEST_F(TypeAhead, AFullBufferRefusesTheKeysAfterIt) {
  std::string keys;
  for (char c = 'a'; c <= 't'; ++c) keys += std::string("{poll}") + c;
  keys += "{Enter}";
  const std::string program =
      "STORE 0 TO i\nDO WHILE i < 40\nSTORE i + 1 TO i\nENDDO\nACCEPT TO b\n? \"[\" + b + \"]\"\n"
      "? \"[\" + INKEY() + \"]\"\n";
  ASSERT_EQ(run_fresh(program, keys), 0) << shown();
  EXPECT_TRUE(shows("[abcdefghijklmnop]")) << shown();
  // INKEY() still has the last key the polls read, refused or not.
  EXPECT_TRUE(shows("[t]")) << shown();
}

}  // namespace
}  // namespace zev::testing

// The memory-variable store: chunk chains and their allocation order, the
// limits of the table and the pool, name rules, lookup with prefixes, the
// skeletons of RELEASE ALL, and the STORE, RELEASE and CLEAR instructions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/headless_platform.h"
#include "values/value_stack.h"
#include "values/variables.h"
#include "error_message.h"

namespace zev::testing {
namespace {

// The tests reach the store both through its own functions and through the instruction handlers,
// then compare table entries, chunk chains and value bytes exactly. Values travel over the value
// stack: a helper pushes one, pops it again and hands it to the store, or a handler does the
// popping itself. Stack and store belong to the Machine and are set up before each test. An error
// ends the run, so tests that store or execute more after one build a new Machine first. The
// teardown checks the store of whichever Machine is current at the end.
class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    vs_init(m_->stack);
    var_clear_all(m_->vars);
  }
  void TearDown() override { EXPECT_TRUE(var_check_invariants(m_->vars)); }

  void push(uint8_t tag_byte, const std::string& content) {
    vs_push_value(*m_, tag_byte, reinterpret_cast<const uint8_t*>(content.data()),
                  static_cast<int>(content.size()));
  }
  // Stores through the store operation as STORE does: the value is pushed
  // and popped first.
  void store(const std::string& name, uint8_t tag_byte, const std::string& content) {
    push(tag_byte, content);
    const uint8_t* v = vs_pop(*m_);
    // var_store takes a writable name, so it gets a copy and the caller's string stays unchanged.
    std::string n = name;
    var_store(*m_, v, n.data());
  }
  void store_text(const std::string& name, const std::string& text) { store(name, tag::kChar, text); }

  // Tag and content of the variable, or "" when there is none.
  std::string value(const std::string& name) {
    const int e = var_find(m_->vars, name.c_str());
    if (e < 0) return "";
    uint8_t buf[kStoredValueMax + 1];
    // The length includes the tag, so xy comes back as Cxy with n = 3. Even an empty value
    // therefore differs from the empty string that means no variable.
    const int n = var_read(m_->vars, e, buf);
    return std::string(reinterpret_cast<char*>(buf), n);
  }
  // Follows the links from the entry's first chunk to kChainEnd and returns the chunk numbers in
  // that order; an unknown name gives an empty list.
  std::vector<int> chain(const std::string& name) {
    std::vector<int> out;
    const int e = var_find(m_->vars, name.c_str());
    if (e < 0) return out;
    for (int c = m_->vars.entries[e].first; c != kChainEnd; c = m_->vars.chunks[c].next) out.push_back(c);
    return out;
  }
  // Names come in table order, which is not always the order of storing, because a freed entry is
  // used again.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int e = var_next_used(m_->vars, -1); e >= 0; e = var_next_used(m_->vars, e))
      out.push_back(m_->vars.entries[e].name);
    return out;
  }

  // Runs f; returns the message the error reporter printed, or "no error".
  std::string error_of(const std::function<void()>& f) { return error_message_of(platform_, f); }

  // Calls a handler with an operand.
  void exec(void (*handler)(Machine&), uint16_t operand) {
    m_->regs.operand = operand;
    handler(*m_);
  }

  // Declared before m_, whose initializer takes a reference to it; members are destroyed in
  // reverse, so the platform also outlives the machine.
  HeadlessPlatform platform_;
  std::unique_ptr<Machine> m_ = std::make_unique<Machine>(platform_);
};

std::string repeat(char c, int n) { return std::string(n, c); }

TEST_F(Variables, ChainAlwaysHoldsTheTerminator) {
  // Tag, content and the 0 fill chunks of 7; an exact fill takes one more.
  struct Case {
    int length;
    // This is length + 2 divided by 7, rounded up: 5 characters make 7 bytes and one chunk, 6 make
    // 8 bytes and two, 20 make 22 bytes and four.
    int chunks;
  } cases[] = {{0, 1}, {5, 1}, {6, 2}, {7, 2}, {12, 2}, {13, 3}, {20, 4}};
  for (const Case& c : cases) {
    var_clear_all(m_->vars);
    store_text("V", repeat('x', c.length));
    EXPECT_EQ(var_chunks_used(m_->vars), c.chunks) << c.length;
    EXPECT_EQ(value("V"), "C" + repeat('x', c.length)) << c.length;
  }
}

TEST_F(Variables, SevenCharactersSplitAfterTheSixth) {
  store_text("A", "ABCDEFG");
  ASSERT_EQ(chain("A"), (std::vector<int>{0, 1}));
  const Chunk* k = m_->vars.chunks;
  // The tag takes the first of the seven bytes in chunk 0, which leaves room for six characters; G
  // and the terminator go to chunk 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(k[0].data), 7), "CABCDEF");
  EXPECT_EQ(k[1].data[0], 'G');
  EXPECT_EQ(k[1].data[1], 0);
  EXPECT_EQ(k[0].next, 1);
  EXPECT_EQ(k[1].next, kChainEnd);
}

TEST_F(Variables, ChainsTakeTheLowestFreeChunks) {
  store_text("A", "ABCDEFG");  // 0 1
  store_text("B", "xy");       // 2
  store_text("C", "ABCDEFG");  // 3 4
  // Opens a gap at chunks 0 and 1 below the chains of B and C, which do not move.
  var_free(m_->vars, var_find(m_->vars, "A"));
  store_text("D", repeat('d', 13));  // 3 chunks: the freed 0 1, then 5
  EXPECT_EQ(chain("D"), (std::vector<int>{0, 1, 5}));
  // Storing into an existing variable frees its chain first, so the new
  // value starts in the chunk it leaves.
  store_text("B", repeat('b', 10));
  EXPECT_EQ(chain("B"), (std::vector<int>{2, 6}));
  // D took A's entry; B kept its own.
  EXPECT_EQ(names(), (std::vector<std::string>{"D", "B", "C"}));
  store_text("E", "e");
  // Entries 0 to 2 belong to D, B and C, so E gets the next one.
  EXPECT_EQ(var_find(m_->vars, "E"), 3);
  EXPECT_EQ(chain("E"), (std::vector<int>{7}));
}

TEST_F(Variables, ValuesAreCutTo255Bytes) {
  struct Case {
    int length;
    // The limit of 255 includes the tag, so 254 characters fit whole and the 255th is dropped.
    int kept;
  } cases[] = {{253, 253}, {254, 254}, {255, 254}, {1000, 254}};
  for (const Case& c : cases) {
    var_clear_all(m_->vars);
    store_text("LONG", repeat('z', c.length));
    EXPECT_EQ(value("LONG"), "C" + repeat('z', c.kept)) << c.length;
  }
  // 255 bytes and the 0: 37 chunks.
  EXPECT_EQ(var_chunks_used(m_->vars), 37);
}

TEST_F(Variables, NumberTextIsStoredPacked) {
  store("NUM", tag::kNumberText, "   12.50");
  // After the tag come two counts with 0x80 added, first the decimals and then the integer digits,
  // followed by the digits without a point: 12.50 gives 2, 2 and 1250. The literal is split
  // because a hex escape would otherwise take the digits after it as its own.
  EXPECT_EQ(value("NUM"), "\xCE\x82\x82" "1250");
  store("ZERO", tag::kNumberText, "  -0.00");
  // Without integer digits the second count byte is C0, here and for the blank text below; the
  // minus sign of a zero leaves no other mark.
  EXPECT_EQ(value("ZERO"), "\xCE\x82\xC0" "00");
  store("BLANK", tag::kNumberText, "     ");
  EXPECT_EQ(value("BLANK"), "\xCE\x80\xC0");
  store("LOG", tag::kLogical, "T");
  EXPECT_EQ(value("LOG"), "LT");
  EXPECT_EQ(error_of([&] { store("HUGE", tag::kNumberText, repeat('9', 64)); }), "Too many digits !");
}

TEST_F(Variables, NamesAreCheckedInOrder) {
  struct Case {
    const char* name;
    uint8_t tag;
    // Names are shown in upper case. The byte FF appears as C2 A0, the UTF-8 form of the no-break
    // space that code page 437 has at that place.
    const char* error;  // the message line, or "no error"
  } cases[] = {
      {"A1:B", tag::kChar, "no error"},
      {"tt", tag::kChar, "no error"},
      {"Z9", tag::kChar, "no error"},
      {"1A", tag::kChar, "Invalid variable name : 1A !"},
      {"a_b", tag::kChar, "Invalid variable name : A_B !"},
      {"A B", tag::kChar, "Invalid variable name : A B !"},
      {":A", tag::kChar, "Invalid variable name : :A !"},
      {"", tag::kChar, "Invalid variable name :  !"},
      {"ABCDEFGHIJ$", tag::kChar, "Invalid variable name : ABCDEFGHIJ$ !"},
      {"\xFF", tag::kChar, "Invalid variable name : \xC2\xA0 !"},
      {"T", tag::kChar, "Sorry, we don't support use of Y,N,T,F as variable names !"},
      {"y", tag::kChar, "Sorry, we don't support use of Y,N,T,F as variable names !"},
      {"N", tag::kChar, "Sorry, we don't support use of Y,N,T,F as variable names !"},
      {"F", tag::kChar, "Sorry, we don't support use of Y,N,T,F as variable names !"},
      // A bad value is reported before the name is looked at.
      {"1A", tag::kUndefined, "Either syntax error in expression, or data type mismatch, or variable undefined"},
      {"A", tag::kError, "Either syntax error in expression, or data type mismatch, or variable undefined"},
  };
  for (const Case& c : cases) {
    // The previous case may have ended its run with an error, so each name starts on a new machine
    // with an empty store.
    m_ = std::make_unique<Machine>(platform_);
    vs_init(m_->stack);
    var_clear_all(m_->vars);
    EXPECT_EQ(error_of([&] { store(c.name, c.tag, c.tag == tag::kChar ? "v" : ""); }), c.error) << c.name;
  }
}

TEST_F(Variables, LongNamesAreKeptAndFoundByTheirFirstTen) {
  store_text("abcdefghijkl", "v");
  EXPECT_EQ(names(), (std::vector<std::string>{"ABCDEFGHIJ"}));
  EXPECT_EQ(value("ABCDEFGHIJXY"), "Cv");
  EXPECT_EQ(value("ABCDEFGHIJ"), "Cv");
  // Nine letters do not find the name of ten: a longer name is cut before the comparison, but a
  // shorter one is no abbreviation.
  EXPECT_EQ(value("ABCDEFGHI"), "");
  // Differs from the first name only after the tenth letter, so it replaces that value and adds no
  // entry.
  store_text("ABCDEFGHIJZZZ", "w");
  EXPECT_EQ(names().size(), 1u);
  EXPECT_EQ(value("ABCDEFGHIJ"), "Cw");
}

TEST_F(Variables, TheTableHolds96AndTheMessageSays64) {
  for (int i = 1; i <= kVariableCount; ++i) store_text("V" + std::to_string(i), "x");
  EXPECT_EQ(names().size(), 96u);
  // A full table still takes new values for existing names.
  store_text("V50", "again");
  EXPECT_EQ(value("V50"), "Cagain");
  // The name has twelve characters and is reported as it would have been kept, in upper case and
  // cut to ten.
  EXPECT_EQ(error_of([&] { store_text("v97xxxxxxxxx", "x"); }),
            "Only 64 variables allowed, the last one used is : V97XXXXXXX !");
}

TEST_F(Variables, ThePoolHolds425Chunks) {
  // Eleven values of 37 chunks leave 18 chunks, exactly 126 bytes: a value
  // of 124 characters fits, one of 125 does not.
  struct Case {
    int length;
    const char* error;
  } cases[] = {{124, "no error"}, {125, "No more variable space available !"}};
  for (const Case& c : cases) {
    m_ = std::make_unique<Machine>(platform_);
    vs_init(m_->stack);
    for (int i = 0; i < 11; ++i) store_text("BIG" + std::to_string(i), repeat('b', 254));
    // Each value has 254 characters, a tag and a 0, which is 256 bytes or 37 chunks; eleven of
    // them take 407 of the 425.
    ASSERT_EQ(var_chunks_used(m_->vars), 407);
    EXPECT_EQ(error_of([&] { store_text("LAST", repeat('l', c.length)); }), c.error) << c.length;
  }
  EXPECT_EQ(var_chunks_used(m_->vars), 0);  // the reporter's CLEAR
  // The last case above ended in an error that emptied the store, so the pool is filled again to
  // look at the value that just fits.
  m_ = std::make_unique<Machine>(platform_);
  vs_init(m_->stack);
  for (int i = 0; i < 11; ++i) store_text("BIG" + std::to_string(i), repeat('b', 254));
  store_text("LAST", repeat('l', 124));
  EXPECT_EQ(var_chunks_used(m_->vars), kChunkCount);
  EXPECT_EQ(value("LAST"), "C" + repeat('l', 124));
  // A full pool still takes a value that fits the chain it replaces.
  store_text("LAST", repeat('m', 120));
  EXPECT_EQ(value("LAST"), "C" + repeat('m', 120));
  // Even an empty value needs a chunk for its tag and terminator.
  EXPECT_EQ(error_of([&] { store_text("MORE", ""); }), "No more variable space available !");
}

TEST_F(Variables, PushOfAVariableOrUndefined) {
  store_text("NAME", repeat('n', 20));
  var_push(*m_, "NAME");
  const uint8_t* v = vs_pop(*m_);
  EXPECT_EQ(vs_tag(v), tag::kChar);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v)), repeat('n', 20));
  // An unknown name is no error at this point; it pushes an empty value with the undefined tag.
  var_push(*m_, "NOPE");
  v = vs_pop(*m_);
  EXPECT_EQ(vs_tag(v), tag::kUndefined);
  EXPECT_EQ(v[0], 0);
}

TEST_F(Variables, PushByNameWithPrefixes) {
  store_text("X", "x");
  struct Case {
    const char* name;
    // Only the variable X exists here, and each of the codes 0 to 3 finds it.
    uint16_t code;
    const char* pushed;  // tag and content
  } by_code[] = {{"x", 0, "Cx"}, {"X", 1, "Cx"}, {"X", 2, "Cx"}, {"X", 3, "Cx"}, {"Y", 0, "U"}, {"Y", 3, "U"}};
  for (const Case& c : by_code) {
    push(tag::kChar, c.name);
    exec(op_push_name, c.code);
    const uint8_t* v = vs_pop(*m_);
    // Starting one byte early takes in the tag, and the terminator after the content ends the
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v - 1)), c.pushed) << c.name << c.code;
    EXPECT_EQ(m_->stack.top, 0);
  }
  struct TextCase {
    const char* name;
    // The code follows from the prefix: none is 0, P is 1, S is 2 and M is 3, in either case of
    // letter. M.Q still reports 3 although Q is unknown, while the unknown prefix in Q.X gives 0.
    int code;
    NameSource source;
  } by_text[] = {
      {"X", 0, NameSource::Variable},   {"m.x", 3, NameSource::Variable}, {"P.X", 1, NameSource::Variable},
      {"s.X", 2, NameSource::Variable}, {"Q.X", 0, NameSource::Undefined}, {"M.Q", 3, NameSource::Undefined},
      {"..X", 0, NameSource::Undefined}, {"", 0, NameSource::Undefined},
  };
  for (const TextCase& c : by_text) {
    // Starts outside the range 0 to 3, so a call that left the code unset would be noticed.
    int code = -1;
    EXPECT_EQ(var_push_name_text(*m_, c.name, &code), c.source) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    const uint8_t* v = vs_pop(*m_);
    EXPECT_EQ(vs_tag(v), c.source == NameSource::Variable ? tag::kChar : tag::kUndefined) << c.name;
  }
}

TEST_F(Variables, PushByNameRejectsBadOperands) {
  push(tag::kChar, "X");
  // 4 is the first operand past the accepted codes.
  EXPECT_EQ(error_of([&] { exec(op_push_name, 4); }), "Unrecognizable dCode, incompatible OV1 file !");
  m_ = std::make_unique<Machine>(platform_);
  vs_init(m_->stack);
  push(tag::kLogical, "T");
  EXPECT_EQ(error_of([&] { exec(op_push_name, 0); }),
            "You must use character string for file names, field names or variable names : T !");
}

TEST_F(Variables, SkeletonsOfReleaseAll) {
  struct Case {
    // Mode 1 releases the names that match the skeleton, mode 2 releases those that do not, and
    // mode 0 releases every name without taking a skeleton.
    uint16_t mode;
    const char* skeleton;
    // A question mark at the end also matches nothing, so A? covers A and AB but not ABC. Before a
    // letter it needs a character: ?A matches BA and leaves A alone.
    std::vector<std::string> left;
  } cases[] = {
      {1, "A*", {"B", "BA"}},
      {1, "a?", {"ABC", "B", "BA", "ABCDEFGHIJ"}},
      {2, "A*", {"A", "AB", "ABC", "ABCDEFGHIJ"}},
      {2, "B*", {"B", "BA"}},
      {2, "A?", {"A", "AB"}},
      {1, "AB", {"A", "ABC", "B", "BA", "ABCDEFGHIJ"}},
      {1, "?", {"AB", "ABC", "BA", "ABCDEFGHIJ"}},
      {1, "*", {}},
      {1, "*B", {}},  // nothing after the '*' counts
      {1, "?A", {"A", "AB", "ABC", "B", "ABCDEFGHIJ"}},
      {1, "ABCDEFGHIJK", {"A", "AB", "ABC", "B", "BA"}},  // cut to 10
      {1, "ABCDEFGHI", {"A", "AB", "ABC", "B", "BA", "ABCDEFGHIJ"}},
      {1, "A B", {"A", "AB", "ABC", "B", "BA", "ABCDEFGHIJ"}},
      {0, nullptr, {}},
  };
  for (const Case& c : cases) {
    var_clear_all(m_->vars);
    for (const char* n : {"A", "AB", "ABC", "B", "BA", "ABCDEFGHIJ"}) store_text(n, "v");
    if (c.skeleton) push(tag::kChar, c.skeleton);
    exec(op_release_all, c.mode);
    EXPECT_EQ(names(), c.left) << c.mode << (c.skeleton ? c.skeleton : "");
    // The handler must have popped the skeleton where one was pushed, and nothing in mode 0.
    EXPECT_EQ(m_->stack.top, 0);
    // Checked in every round, since the teardown would see only the store left by the last one.
    EXPECT_TRUE(var_check_invariants(m_->vars));
  }
}

TEST_F(Variables, ReleaseAllErrors) {
  push(tag::kChar, "");
  EXPECT_EQ(error_of([&] { exec(op_release_all, 1); }), "Null skeleton !");
  m_ = std::make_unique<Machine>(platform_);
  vs_init(m_->stack);
  EXPECT_EQ(error_of([&] { exec(op_release_all, 3); }), "Unrecognizable dCode, incompatible OV1 file !");
}

TEST_F(Variables, StoreIntoEachNameInPopOrder) {
  // STORE 'v' TO A, B: the names are pushed first, the value last.
  push(tag::kChar, "  a ");
  push(tag::kChar, "b");
  push(tag::kChar, "v");
  // The operand is the number of names. The value is popped first, then b and then a, so B gets
  // the lower table entry; the blanks around a are dropped.
  exec(op_store, 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(value("A"), "Cv");
  EXPECT_EQ(value("B"), "Cv");
  EXPECT_EQ(m_->stack.top, 0);
  // A number text goes in packed, into every name.
  push(tag::kChar, "C");
  push(tag::kChar, "D");
  push(tag::kNumberText, " 7");
  exec(op_store, 2);
  EXPECT_EQ(value("C"), "\xCE\x80\x81" "7");
  EXPECT_EQ(value("D"), "\xCE\x80\x81" "7");
}

TEST_F(Variables, StoreNeedsCharacterNames) {
  push(tag::kPacked, "\x80\x81" "5");
  push(tag::kChar, "v");
  // The packed bytes 80 and 81 appear in the message as the characters code page 437 gives them,
  // written in UTF-8.
  EXPECT_EQ(error_of([&] { exec(op_store, 1); }),
            "You must use character string for file names, field names or variable names : \xC3\x87\xC3\xBC" "5 !");
}

TEST_F(Variables, ReleaseFreesNamedVariablesAndIgnoresUnknownOnes) {
  store_text("A", "ABCDEFG");
  store_text("B", "b");
  push(tag::kChar, "nothing");
  push(tag::kChar, " a");
  // Both names are popped, and the unknown one is passed over without an error.
  exec(op_release, 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"B"}));
  // Releasing A frees chunks 0 and 1 but does not move B down into them.
  EXPECT_EQ(chain("B"), (std::vector<int>{2}));
  EXPECT_EQ(var_chunks_used(m_->vars), 1);
}

TEST_F(Variables, ClearFreesEverythingOrOnlyTheGetList) {
  store_text("A", "a");
  flag_set(*m_, flag::kFormatActive);
  m_->current_area = 1;
  // Lowers the mark by hand as if GETs were pending; with none it stands at kValueStackSize - 1.
  m_->stack.get_low = kValueStackSize - 20;
  exec(op_clear, 1);
  EXPECT_EQ(names().size(), 1u);
  EXPECT_EQ(m_->stack.get_low, kValueStackSize - 1);
  EXPECT_TRUE(flag_test(*m_, flag::kFormatActive));
  EXPECT_EQ(m_->current_area, 1);
  // Operand 0 also frees the variables, turns the format flag off and goes back to area 0, which
  // operand 1 left as they were.
  exec(op_clear, 0);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(var_chunks_used(m_->vars), 0);
  EXPECT_FALSE(flag_test(*m_, flag::kFormatActive));
  EXPECT_EQ(m_->current_area, 0);
}

}  // namespace
}  // namespace zev::testing

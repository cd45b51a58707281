// Key expressions: which compile and to what, the keys built from records,
// numeric keys and their order, and the changed-field test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/key_expr.h"
#include "database/ndx_tree.h"

namespace zev::testing {
namespace {

// A table layout and matching record images. Fields lie one after another from offset 1, leaving
// byte 0 outside them all: NAME is at 1, CODE at 11, AMOUNT at 17.
struct Fields {
  std::vector<FieldInfo> list;
  // Both the size of the record so far and the offset of the next field.
  int length = 1;
  // The order of calls fixes the offsets. The name is copied with its terminator, so it must fit
  // the array in FieldInfo; the longest here have ten characters.
  void add(const char* name, uint8_t type, uint8_t len, uint8_t decimals = 0) {
    FieldInfo f{};
    std::strcpy(f.name, name);
    f.type = type;
    f.length = len;
    f.decimals = decimals;
    // Taken before length grows by this field's own size.
    f.offset = static_cast<uint16_t>(length);
    length += len;
    list.push_back(f);
  }
  // Holds a logical field and two numeric ones beside the character fields, so that the refusals
  // by type have something to refuse.
  Fields() {
    add("NAME", 'C', 10);
    add("CODE", 'C', 6);
    add("AMOUNT", 'N', 8, 2);
    add("FLAG", 'L', 1);
    add("LAST:NAME", 'C', 12);
    add("FIRST:NAME", 'C', 10);
    add("REF", 'C', 5);
    add("BIRTH:DATE", 'N', 8);
    add("DATE", 'C', 8);
  }
  // A record image with the given field texts (others blank).
  std::vector<uint8_t> record(std::vector<std::pair<const char*, std::string>> values) const {
    // Starting from blanks gives short texts their padding on the right. A text longer than its
    // field is cut, and a name not in the list changes nothing, so a misspelt one shows up only as
    // a blank field.
    std::vector<uint8_t> r(length, ' ');
    for (auto& [name, text] : values)
      for (const FieldInfo& f : list)
        if (std::strcmp(f.name, name) == 0) std::memcpy(r.data() + f.offset, text.data(), std::min<size_t>(text.size(), f.length));
    return r;
  }
};

// Compiles a copy, since key_compile() rewrites the text it is given. The copy has 256 bytes,
// terminator included, which limits how long a test expression may be.
int compile(const Fields& f, const char* expr, uint8_t* list, KeyShape* shape, std::string* changed = nullptr) {
  uint8_t text[256];
  std::strcpy(reinterpret_cast<char*>(text), expr);
  int rc = key_compile(text, f.list.data(), static_cast<int>(f.list.size()), list, shape);
  // Read after the call and whatever its result, because the rewritten text matters most when the
  // expression is refused.
  if (changed) *changed = reinterpret_cast<char*>(text);
  return rc;
}

TEST(KeyCompile, ExpressionsThatCompile) {
  struct Case {
    const char* expr;
    // The sum of the parts: NAME+STR(AMOUNT,8,2) is 10 + 8 = 18. $(NAME,8,5) counts only 3, as
    // just positions 8 to 10 exist.
    int key_length;
    // Nonzero only for a numeric field standing alone: AMOUNT has a key of 6 bytes made from 8
    // characters of text. In NAME+AMOUNT the number goes in as text and this is 0.
    int numeric_length;
    // The first byte of each list entry. 1 stands for upper-casing and 2 for a substring, so both
    // give 3; STR is 0x80 plus the decimals, and a bare numeric field is 'N'.
    std::vector<uint8_t> kinds;
  };
  const Case cases[] = {
      {"NAME", 10, 0, {0}},
      {"!(NAME)", 10, 0, {1}},
      {"$(NAME,1,3)", 3, 0, {2}},
      {"!($(CODE,2,4))", 4, 0, {3}},
      {"STR(AMOUNT,8,2)", 8, 0, {0x82}},
      {"NAME+STR(AMOUNT,8,2)", 18, 0, {0, 0x82}},
      {"$(NAME,8,5)", 3, 0, {2}},          // cut at the field's end
      {"AMOUNT", 6, 8, {'N'}},             // a numeric key
      {"NAME+AMOUNT", 18, 0, {0, 'N'}},    // numeric text last, as stored
      {"REF+STR(BIRTH:DATE,8)", 13, 0, {0, 0x80}},  // two-argument STR: 0 decimals
      {"!(LAST:NAME+FIRST:NAME)", 22, 0, {1, 1}},    // the whole parenthesis upper-cased
      {"!(NAME)+CODE", 16, 0, {1, 0}},               // and only inside it
      {"!(NAME+$(CODE,1,2))+REF", 17, 0, {1, 3, 0}},
      {" name + code ", 16, 0, {0, 0}},
      {"$(DATE,7,2)-$(DATE,1,5)", 7, 0, {2, 2}},     // '-' between texts: lengths still add up
      {"NAME-STR(AMOUNT,8,2)+CODE", 24, 0, {0, 0x82, 0}},
      {"!(NAME-CODE)", 16, 0, {1, 1}},
  };
  Fields f;
  for (const Case& c : cases) {
    uint8_t list[kKeyListSize];
    KeyShape shape;
    // ASSERT, because the list is walked below and holds nothing to rely on after a failed
    // compile.
    ASSERT_EQ(compile(f, c.expr, list, &shape), 0) << c.expr;
    EXPECT_EQ(shape.key_length, c.key_length) << c.expr;
    EXPECT_EQ(shape.numeric_length, c.numeric_length) << c.expr;
    // Entries are six bytes long, and kKeyListEnd stands where the next entry's kind would be.
    size_t n = 0;
    while (list[n * 6] != kKeyListEnd) ++n;
    // Must hold before the loop, which would otherwise index past the end of c.kinds.
    ASSERT_EQ(n, c.kinds.size()) << c.expr;
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(list[i * 6], c.kinds[i]) << c.expr << " entry " << i;
  }
}

TEST(KeyCompile, ExpressionsThatAreError59) {
  // Each refusal gives the same 59, so the result does not tell which rule was broken. Keep a
  // single fault in each expression, or a second one could hide that the first is no longer
  // caught.
  const char* bad[] = {
      "AMOUNT+NAME",            // a numeric field not alone and not last
      "!(STR(AMOUNT,8,2))",     // STR after !(
      "FLAG",                   // logical
      "NOSUCH",                 // unknown
      "",                       // nothing
      "STR(NAME,8,2)",          // STR of a character field
      "$(AMOUNT,1,2)",          // substring of a numeric field
      "!(AMOUNT)",              // numeric field with !(
      "STR($(NAME,1,2),8)",     // $ after STR
      "$(STR(AMOUNT,8),1,2)",   // STR after $
      "STR(AMOUNT,8,2",         // no closing parenthesis
      "STR(AMOUNT8,2)",         // no comma
      "STR(AMOUNT,X,2)",        // not digits
      "STR(AMOUNT,,2)",         // no digits
      "$(NAME,1)",              // a missing number
      "$(NAME,0,3)",            // substrings start at 1
      "ABCDEFGHIJK",            // an eleventh name character
      "!(!(NAME))",             // !( twice
      "NAME-AMOUNT",            // '-' before a numeric field without STR
      "NAME-",                  // '-' with nothing after it
      "-NAME",                  // '-' before the first term
      "NAME--CODE",             // two operators in one gap
      "NAME+-CODE",
      "NAME-+CODE",
      "NAME-)CODE",
  };
  Fields f;
  for (const char* e : bad) {
    uint8_t list[kKeyListSize];
    KeyShape shape;
    EXPECT_EQ(compile(f, e, list, &shape), 59) << e;
  }
  uint8_t list[kKeyListSize];
  KeyShape shape;
  std::string changed;
  // Still refused for the numeric field in front, but the blanks are gone and the letters
  // upper-cased by the time the call returns.
  EXPECT_EQ(compile(f, "amount + name", list, &shape, &changed), 59);
  EXPECT_EQ(changed, "AMOUNT+NAME") << "the message shows the expression without blanks, upper-cased";
}

TEST(KeyCompile, KeysLongerThanANodeCanHoldTwiceAreRefused) {
  Fields f;
  // No field above is long enough to reach the limit. BIG gives 200 and the substring of MORE sets
  // the rest to the byte: 250 is accepted, 251 refused.
  f.add("BIG", 'C', 200);
  f.add("MORE", 'C', 60);
  uint8_t list[kKeyListSize];
  KeyShape shape;
  EXPECT_EQ(compile(f, "BIG+$(MORE,1,50)", list, &shape), 0);
  EXPECT_EQ(shape.key_length, 250);
  EXPECT_EQ(compile(f, "BIG+$(MORE,1,51)", list, &shape), 59);
}

// Compiles and builds in one go. The record must come from the same Fields, since the offsets in
// its list say where each part is read.
std::string build(const Fields& f, const char* expr, const std::vector<uint8_t>& record) {
  uint8_t list[kKeyListSize];
  KeyShape shape;
  EXPECT_EQ(compile(f, expr, list, &shape), 0) << expr;
  uint8_t out[256];
  char bad[256];
  EXPECT_EQ(key_build(list, f.list.data(), record.data(), out, bad), 0);
  // The length is passed explicitly, so trailing blanks stay in the result and the comparisons
  // cover the key's full width.
  return std::string(reinterpret_cast<char*>(out), shape.key_length);
}

TEST(KeyBuild, PartsInOrder) {
  Fields f;
  // Numbers are padded on the left by hand, because record() only copies text to the start of the
  // field.
  auto r = f.record({{"NAME", "Smith"}, {"CODE", "ab12cd"}, {"AMOUNT", "   12.50"}, {"LAST:NAME", "of Anjou"},
                     {"FIRST:NAME", "Geoffrey"}, {"REF", "F0012"}, {"BIRTH:DATE", "   11130"}});
  EXPECT_EQ(build(f, "NAME", r), "Smith     ");
  EXPECT_EQ(build(f, "!(NAME)", r), "SMITH     ");
  EXPECT_EQ(build(f, "$(NAME,2,3)", r), "mit");
  EXPECT_EQ(build(f, "!($(CODE,2,4))", r), "B12C");
  EXPECT_EQ(build(f, "STR(AMOUNT,8,2)", r), "   12.50");
  // STR formats the value anew: 12.50 with three decimals fills the six places exactly.
  EXPECT_EQ(build(f, "STR(AMOUNT,6,3)", r), "12.500");
  // 12.50 needs five places, so a width of three is filled with asterisks instead of a cut number.
  EXPECT_EQ(build(f, "STR(AMOUNT,3,2)", r), "***");
  EXPECT_EQ(build(f, "NAME+AMOUNT", r), "Smith        12.50");
  EXPECT_EQ(build(f, "REF+STR(BIRTH:DATE,8)", r), "F0012   11130");
  EXPECT_EQ(build(f, "!(LAST:NAME+FIRST:NAME)", r), "OF ANJOU    GEOFFREY  ");
  EXPECT_EQ(build(f, "!(LAST:NAME)+FIRST:NAME", r), "OF ANJOU    Geoffrey  ");
}

// '-' moves the trailing blanks of the key built so far behind the next
// part, as the '-' of two texts does; '+' keeps them where they are.
TEST(KeyBuild, MinusMovesTrailingBlanksToTheEnd) {
  Fields f;
  struct Case {
    const char* date;
    const char* expr;
    const char* key;
  };
  // With "1/5/85  " the part $(DATE,7,2) is two blanks, so '-' puts "1/5/8" first and the blanks
  // after it. In NAME-CODE-REF the five blanks behind Smith move twice and end up behind F0012.
  // Leading blanks, as in the text of AMOUNT, stay with their part.
  const Case cases[] = {
      {"12/31/84", "$(DATE,7,2)-$(DATE,1,5)", "8412/31"},
      {"1/5/85  ", "$(DATE,7,2)-$(DATE,1,5)", "1/5/8  "},  // an all-blank left part: the right one first
      {"1/5/85  ", "$(DATE,7,2)+$(DATE,1,5)", "  1/5/8"},
      {"1/5/85  ", "$(DATE,5,4)-$(DATE,1,4)", "851/5/  "},
      {"1/5/85  ", "DATE-NAME", "1/5/85Smith       "},
      {"1/5/85  ", "NAME-CODE+REF", "Smithab12cd     F0012"},
      {"1/5/85  ", "REF+NAME-CODE", "F0012Smithab12cd     "},
      {"1/5/85  ", "NAME-CODE-REF", "Smithab12cdF0012     "},
      {"1/5/85  ", "NAME-STR(AMOUNT,8,2)", "Smith   12.50     "},
      {"1/5/85  ", "!(NAME-CODE)", "SMITHAB12CD     "},
      {"1/5/85  ", "!(NAME)-CODE", "SMITHab12cd     "},
  };
  for (const Case& c : cases) {
    auto r = f.record({{"NAME", "Smith"}, {"CODE", "ab12cd"}, {"AMOUNT", "   12.50"}, {"REF", "F0012"},
                       {"DATE", c.date}});
    EXPECT_EQ(build(f, c.expr, r), c.key) << c.expr << " on " << c.date;
  }
}

TEST(KeyBuild, NumericKeyBytes) {
  // The first byte is 0x40 plus the power of ten of the first nonzero digit, with 0x80 added for a
  // negative number; ten digits follow, two to a byte. 123 is 1.23 times 10 squared, hence 0x42
  // 0x12 0x30, and 0.05 has power -2, hence 0x3E 0x50. Zero is all zero bytes.
  struct Case {
    const char* text;
    std::vector<uint8_t> key;
  };
  const Case cases[] = {
      {"123", {0x42, 0x12, 0x30, 0, 0, 0}},
      {"0.05", {0x3E, 0x50, 0, 0, 0, 0}},
      {"-1.5", {0xC0, 0x15, 0, 0, 0, 0}},
      {"0", {0, 0, 0, 0, 0, 0}},
      {"        ", {0, 0, 0, 0, 0, 0}},
      {"  -0.00", {0, 0, 0, 0, 0, 0}},
      {"+7", {0x40, 0x70, 0, 0, 0, 0}},
      {"1005", {0x43, 0x10, 0x05, 0, 0, 0}},
      {"123456789012", {0x4B, 0x12, 0x34, 0x56, 0x78, 0x90}},  // digits past ten dropped
      {"1.2.3", {0, 0, 0, 0, 0, 0}},                           // a second point: zero
      {"12a", {0, 0, 0, 0, 0, 0}},                             // another character: zero
      {"007.10", {0x40, 0x71, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[6];
    char bad[256];
    ASSERT_EQ(key_from_number_text(reinterpret_cast<const uint8_t*>(c.text), static_cast<int>(std::strlen(c.text)), out, bad), 0)
        << c.text;
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), c.key) << c.text;
  }
}

TEST(KeyBuild, ExponentsOf64AndBeyondAreError69) {
  std::string big = "  1" + std::string(64, '0');  // e = 64
  std::string edge = "1" + std::string(63, '0');    // e = 63
  std::string tiny = "." + std::string(63, '0') + "1";  // e = -64
  uint8_t out[6];
  char bad[256];
  EXPECT_EQ(key_from_number_text(reinterpret_cast<const uint8_t*>(edge.data()), static_cast<int>(edge.size()), out, bad), 0);
  // 0x7F is the largest first byte that leaves the sign bit clear; a power of 64 would give 0x80
  // and run into it.
  EXPECT_EQ(out[0], 0x40 + 63);
  EXPECT_EQ(key_from_number_text(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), out, bad), 69);
  EXPECT_EQ(std::string(bad), big.substr(2)) << "the text from its first non-blank";
  // A power of -64 would bring the first byte down to 0, the one that zero has.
  EXPECT_EQ(key_from_number_text(reinterpret_cast<const uint8_t*>(tiny.data()), static_cast<int>(tiny.size()), out, bad), 69);
}

// Plain byte order would be wrong here: -1 starts with 0xC0 and 1 with 0x40, and among negative
// numbers the larger bytes belong to the smaller value.
TEST(KeyCompare, NumericKeysInValueOrder) {
  const char* ascending[] = {"-1000", "-2", "-1.5", "-1", "-0.05", "0", "0.05", "1", "1.5", "2", "123", "1000"};
  std::vector<std::vector<uint8_t>> keys;
  for (const char* t : ascending) {
    uint8_t out[6];
    char bad[256];
    key_from_number_text(reinterpret_cast<const uint8_t*>(t), static_cast<int>(std::strlen(t)), out, bad);
    keys.emplace_back(out, out + 6);
  }
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = 0; j < keys.size(); ++j) {
      // Each pair is compared both ways round and each key with itself, so an order that is not
      // symmetric fails too. The last argument selects the numeric comparison.
      int c = key_compare(keys[i].data(), keys[j].data(), 6, true);
      int want = i < j ? -1 : i > j ? 1 : 0;
      // Only the sign of the result is checked, not its size.
      EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, want) << ascending[i] << " vs " << ascending[j];
    }
}

// The first argument is the search key and may end early at a zero byte; the second is a stored
// key, padded to the full six characters.
TEST(KeyCompare, CharacterSearchKeysMatchAsPrefixes) {
  auto cmp = [](const char* a, const char* b) {
    int c = key_compare(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), 6, false);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  EXPECT_EQ(cmp("SMI", "SMITH "), 0);
  EXPECT_EQ(cmp("SMITH ", "SMITH "), 0);
  EXPECT_EQ(cmp("SMJ", "SMITH "), 1);
  EXPECT_EQ(cmp("SMA", "SMITH "), -1);
  EXPECT_EQ(cmp("", "SMITH "), -1) << "an empty search key is smaller";
  // The sixth character decides: 'S' is greater than the blank in the stored key. The "ON" after
  // it is not looked at.
  EXPECT_EQ(cmp("SMITHSON", "SMITH "), 1) << "compared up to the key length";
  EXPECT_EQ(cmp("\xE9", "z     "), 1) << "bytes compare unsigned";
}

TEST(KeyUsesFields, NamesInTenCharacterSteps) {
  Fields f;
  uint8_t list[kKeyListSize];
  KeyShape shape;
  ASSERT_EQ(compile(f, "!(LAST:NAME)+STR(AMOUNT,8,2)", list, &shape), 0);
  // Takes the changed names as one run of text, each padded to ten characters. The list refers to
  // fields by their place in f.list, so it must be used with the same fields it was compiled for.
  auto uses = [&](const std::string& changed) {
    return key_uses_fields(list, f.list.data(), changed.data(), static_cast<int>(changed.size()));
  };
  EXPECT_FALSE(uses(""));
  EXPECT_FALSE(uses("NAME      CODE      "));
  // NAME is not in the key but AMOUNT in the second step is, and being inside STR makes no
  // difference.
  EXPECT_TRUE(uses("NAME      AMOUNT    "));
  EXPECT_TRUE(uses("LAST:NAME "));
  // Whole names are compared, so LAST does not match LAST:NAME although it begins the same way.
  EXPECT_FALSE(uses("LAST      "));
}

}  // namespace
}  // namespace zev::testing

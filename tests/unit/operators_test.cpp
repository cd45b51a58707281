// The binary operator instruction on numbers: comparisons of either number
// form under every relation and sums, checked against the decimal module's
// own comparison and addition as the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "error_message.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/binary_ops.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev::testing {
namespace {

struct Value {
  uint8_t tag_byte;
  std::string content;
};

Value text(const std::string& t) { return {tag::kNumberText, t}; }
// The packed form the decimal module makes of a number text.
Value packed(const std::string& t) {
  char scratch[kDecBufferSize];
  DecNumber x;
  EXPECT_EQ(dec_parse(reinterpret_cast<const uint8_t*>(t.c_str()), scratch, x), DecStatus::Ok) << t;
  DecResult r;
  dec_pack(x, false, r);
  return {tag::kPacked, std::string(reinterpret_cast<const char*>(r.content()), r.length)};
}
// Packed content as given: header bytes and digits, such as a literal from
// another compiler may carry.
Value raw_packed(uint8_t h1, uint8_t h2, const std::string& digits) {
  return {tag::kPacked, std::string(1, static_cast<char>(h1)) + static_cast<char>(h2) + digits};
}

// The value as the decimal module unpacks it. The number may point into
// the bytes or the scratch buffer, so it lives only as long as they do.
struct Unpacked {
  explicit Unpacked(const Value& v) : bytes(std::string(1, static_cast<char>(v.tag_byte)) + v.content) {
    status = dec_unpack(reinterpret_cast<const uint8_t*>(bytes.c_str()) + 1, scratch, number);
  }
  Unpacked(const Unpacked&) = delete;
  Unpacked& operator=(const Unpacked&) = delete;
  const std::string bytes;
  char scratch[kDecBufferSize];
  DecNumber number;
  DecStatus status;
};

std::string shown(const Value& v) { return (v.tag_byte == tag::kPacked ? "packed " : "text '") + v.content; }

// The comparison operators in the order the model's relations number them.
constexpr uint16_t kRelations[6] = {binary_op::GE, binary_op::LE, binary_op::NE,
                                    binary_op::EQ, binary_op::LT, binary_op::GT};

bool relation_holds(int relation, int c) {
  const bool holds[6] = {c >= 0, c <= 0, c != 0, c == 0, c < 0, c > 0};
  return holds[relation];
}

class Numbers : public ::testing::Test {
 protected:
  void SetUp() override { vs_init(m_->stack); }

  void push(const Value& v) {
    vs_push_value(*m_, v.tag_byte, reinterpret_cast<const uint8_t*>(v.content.data()),
                  static_cast<int>(v.content.size()));
  }
  // a REL b through the instruction: true or false, and nothing else left.
  bool compare(const Value& a, const Value& b, int relation) {
    push(a);
    push(b);
    m_->regs.operand = kRelations[relation];
    op_binary(*m_);
    const uint8_t* r = vs_pop(*m_);
    EXPECT_EQ(vs_tag(r), tag::kLogical);
    EXPECT_EQ(m_->stack.top, 0);
    return r[0] == 'T';
  }
  // The decimal module's comparison of the two contents.
  static int model(const Value& a, const Value& b) {
    const Unpacked x(a), y(b);
    EXPECT_EQ(x.status, DecStatus::Ok);
    EXPECT_EQ(y.status, DecStatus::Ok);
    return dec_compare(x.number, y.number);
  }
  void expect_all_relations(const Value& a, const Value& b) {
    const int c = model(a, b);
    for (int relation = 0; relation < 6; ++relation)
      EXPECT_EQ(compare(a, b, relation), relation_holds(relation, c))
          << shown(a) << " against " << shown(b) << ", relation " << relation;
  }

  HeadlessPlatform platform_;
  std::unique_ptr<Machine> m_ = std::make_unique<Machine>(platform_);
};

// Every pair of a list that holds the parser's edge cases in text form,
// packed values as the decimal module makes them, and packed values with
// leading '0's or only '0' digits but no zero bit.
TEST_F(Numbers, EdgeCasesAgreeWithTheDecimalModule) {
  std::vector<Value> values;
  for (const char* t : {"   12.50", "12.5", "12.49", "-12.5", " -12.50", "12", "12.", ".5", "0.50", "-0",
                        " -0.00", "+3", "\t7", "007.100", "7.1", "", "abc", "-", "+", "12.5abc", " 1 2",
                        "1.2.3", "  5000.00", "4999.99", "5000.01", "-5000", "99999999999999999999.1",
                        "100000000000000000000", "0.000000000000000000001", "0.0000000000000000000009"})
    values.push_back(text(t));
  for (const char* t : {"0", "0.00", "12.5", "-12.50", "5000", "0.05", "-0.05", "7.1", "100000000000000000000"})
    values.push_back(packed(t));
  values.push_back(raw_packed(0x80, 0x83, "012"));       // 12 with a leading '0'
  values.push_back(raw_packed(0x82, 0x80, "00"));        // 0.00 without the zero bit
  values.push_back(raw_packed(0xC1, 0x81, "05"));        // -0.5 as "0" and "5"
  values.push_back(raw_packed(0xC0, 0xC0, ""));          // a zero with the sign bit
  for (const Value& a : values)
    for (const Value& b : values) expect_all_relations(a, b);
}

// Pairs of numbers near each other, from a fixed sequence: same digits with
// other decimal counts, one digit changed, other signs, both forms, up to
// the 63 digits a number may have on either side of the point.
TEST_F(Numbers, GeneratedPairsAgreeWithTheDecimalModule) {
  uint32_t x = 2024;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + next(10));
    return d;
  };
  for (int round = 0; round < 400; ++round) {
    const int ints = round % 50 == 0 ? 63 : static_cast<int>(next(12));
    const int decimals = round % 50 == 1 ? 63 : static_cast<int>(next(8));
    std::string a = digits(ints) + (decimals ? "." + digits(decimals) : "");
    std::string b = a;
    switch (next(4)) {
      case 0:  // more decimal zeros
        if (decimals < 61) b += (decimals ? "" : ".") + std::string(next(3), '0');
        break;
      case 1:  // one digit changed
        if (!b.empty()) {
          const uint32_t at = next(static_cast<uint32_t>(b.size()));
          if (b[at] != '.') b[at] = static_cast<char>('0' + next(10));
        }
        break;
      case 2: b = digits(ints) + "." + digits(decimals < 63 ? decimals + 1 : 63); break;
      default: break;
    }
    const std::string sign_a = next(3) == 0 ? "-" : "", sign_b = next(3) == 0 ? "-" : "";
    const std::string lead_a(next(3), ' '), zeros_b(next(3), '0');
    const Value ta = text(lead_a + sign_a + a), tb = text(sign_b + zeros_b + b);
    expect_all_relations(ta, tb);
    expect_all_relations(packed(sign_a + a), tb);
    expect_all_relations(ta, packed(sign_b + b));
  }
}

// A number text with more digits than a number may hold is an error, as in
// any other use of it; the other operand's form does not matter.
TEST_F(Numbers, TooManyDigitsIsAnError) {
  const std::string digits64(64, '1');
  for (const Value& a : {text(digits64), text("0." + digits64), text(" -" + digits64 + ".5")}) {
    for (const Value& b : {packed("1"), text("1")}) {
      SCOPED_TRACE(shown(a) + " against " + shown(b));
      vs_init(m_->stack);
      EXPECT_EQ(error_message_of(platform_, [&] { compare(a, b, 3); }), "Too many digits !");
      vs_init(m_->stack);
      EXPECT_EQ(error_message_of(platform_, [&] { compare(b, a, 3); }), "Too many digits !");
    }
  }
}

// Sums through the instruction: the packed result, byte for byte the
// decimal module's, where the left operand was. Whole numbers that are not
// negative take a shorter way; the others are here to show that they do
// not.
TEST_F(Numbers, SumsAgreeWithTheDecimalModule) {
  std::vector<Value> values;
  for (const std::string& t : {std::string("0"), std::string("1"), std::string("9"), std::string("99"),
                               std::string("12345"), std::string("99999999999999999999"),
                               std::string("100000000000000000000"), std::string("5000"), std::string("0.00"),
                               std::string("1.5"), std::string("-3"), std::string("-0"), std::string("7."),
                               std::string(62, '9'), std::string(63, '9')})
    values.push_back(packed(t));
  values.push_back(raw_packed(0x80, 0x83, "009"));  // 9 with leading '0's
  values.push_back(raw_packed(0x80, 0x81, "0"));    // 0 without the zero bit
  values.push_back(raw_packed(0x80, 0xC0, ""));     // the zero form
  values.push_back(raw_packed(0x80, 0xC2, "12"));   // the zero bit with digits after it
  values.push_back(text("   12"));
  uint32_t x = 77;
  for (int i = 0; i < 40; ++i) {
    x = x * 1103515245u + 12345u;
    std::string d(1, static_cast<char>('1' + (x >> 8) % 9));
    for (uint32_t k = (x >> 16) % 30; k > 0; --k) d += (x >> (k % 20)) % 3 == 0 ? '9' : static_cast<char>('0' + k % 10);
    values.push_back(packed(d));
  }
  for (const Value& a : values) {
    for (const Value& b : values) {
      const Unpacked da(a), db(b);
      ASSERT_EQ(da.status, DecStatus::Ok);
      ASSERT_EQ(db.status, DecStatus::Ok);
      DecResult r;
      if (dec_add(da.number, db.number, r) != DecStatus::Ok) continue;  // beyond the digit limit
      const std::string want(reinterpret_cast<const char*>(r.content()), r.length);
      vs_init(m_->stack);
      push(packed("42"));
      const int below = m_->stack.top;
      push(a);
      push(b);
      m_->regs.operand = binary_op::ADD;
      op_binary(*m_);
      const uint8_t* got = vs_pop(*m_);
      EXPECT_EQ(got - 1, m_->stack.block + below + 1) << shown(a) << " + " << shown(b);
      EXPECT_EQ(vs_tag(got), tag::kPacked);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(got)), want) << shown(a) << " + " << shown(b);
    }
  }
}

// Integer constants go onto the stack in the packed form the decimal module
// makes of them, single digits and zero included.
TEST_F(Numbers, UnsignedConstantsArePackedAsTheDecimalModulePacksThem) {
  for (const uint16_t n : {0, 1, 2, 5, 9, 10, 11, 99, 100, 12345, 65535}) {
    uint8_t want[8];
    const int length = dec_pack_unsigned(n, want);
    vs_push_unsigned(*m_, n);
    const uint8_t* got = vs_pop(*m_);
    EXPECT_EQ(vs_tag(got), tag::kPacked) << n;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got)), std::string(reinterpret_cast<char*>(want), length))
        << n;
    EXPECT_EQ(m_->stack.top, 0) << n;
  }
}

// A comparison followed by JUMP_IF_FALSE, as a program runs them: the jump
// goes by the comparison's result; an operation that is not a comparison,
// or a comparison whose result is the error value, reaches the jump as a
// value on the stack.
class ComparisonJumps : public DbTest {};

TEST_F(ComparisonJumps, TheJumpGoesByTheComparison) {
  struct Case {
    const char* operands;  // instructions that leave the operands
    const char* op;  // BINARY_OP's operand
    const char* printed;
    int status;
  };
  const Case cases[] = {
      {"PUSH 5000\n PUSH 4999.99", "GT", "T", kExitQuit},  // >
      {"PUSH 5000\n PUSH 5000.00", "GT", "F", kExitQuit},
      {"PUSH 5000\n PUSH 5000.00", "GE", "T", kExitQuit},  // >=
      {"PUSH 2.5\n PUSH 2.50", "NE", "F", kExitQuit},       // <>
      {"PUSH 1\n PUSH 2", "LT", "T", kExitQuit},            // <
      {"PUSH \"ABC\"\n PUSH \"AB\"", "EQ", "T", kExitQuit},  // = with a prefix
      {"PUSH \"AB\"\n PUSH \"ABC\"", "EQ", "F", kExitQuit},
      {"PUSH 1\n PUSH 1\n BINARY_OP EQ\n PUSH 1\n PUSH 2\n BINARY_OP EQ", "AND", "F", kExitQuit},  // .AND.
      {"PUSH 1\n PUSH 1\n BINARY_OP EQ\n PUSH 1\n PUSH 2\n BINARY_OP EQ", "OR", "T", kExitQuit},  // .OR.
      {"PUSH \"A\"\n PUSH 1", "EQ", "", kExitError},     // the error value: error 10
      {"PUSH 1\n PUSH 2", "0x1E", "", kExitError},          // no relation 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operands) + " op " + c.op);
    const std::string source = std::string(" ") + c.operands + "\n BINARY_OP " + c.op +
                               "\n JUMP_IF_FALSE no\n OUT_CHAR 84\n JUMP done\nno: OUT_CHAR 70\ndone: QUIT 0\n";
    EXPECT_EQ(run_source(source), c.status);
    const std::string shown = screen();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.printed);
    if (c.status == kExitError) {
      EXPECT_NE(shown.find("Either syntax error"), std::string::npos) << shown;
    }
    EXPECT_EQ(stack_depth(), 0);
  }
}

// The same with a literal as the right operand, in a loop: from the second
// time on, the literal's value is the one kept from its first push. The
// loop compares N, counted up from 0, with the literal; a variable whose
// type changes meets the kept literal of another type. (K stands for N in
// the program: N is not a variable's name.)
TEST_F(ComparisonJumps, ALiteralOperandComparesTheSameEveryTime) {
  struct Case {
    const char* literal;
    const char* op;  // BINARY_OP's operand
    const char* printed;  // one letter a pass, K = 0 to 3
  };
  const Case cases[] = {
      {"2", "LT", "TTFF"},     // K < 2
      {"1.00", "EQ", "FTFF"},  // K = 1.00
      {"2", "NE", "TTFT"},     // K <> 2
      {"0.5", "GT", "FTTT"},   // K > 0.5
      {"3", "GE", "FFFT"},     // K >= 3
  };
  const std::string loop_end =
      "\n JUMP_IF_FALSE no\n OUT_CHAR 84\n JUMP next\nno: OUT_CHAR 70\n"
      "next: PUSH \"K\"\n PUSH \"K\"\n PUSH_NAME 3\n INT_CONST 1\n BINARY_OP ADD\n STORE 1\n"
      " PUSH \"K\"\n PUSH_NAME 3\n INT_CONST 4\n BINARY_OP LT\n JUMP_IF_FALSE done\n JUMP again\n"
      "done: QUIT 0\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.literal) + " op " + c.op);
    const std::string source = " PUSH \"K\"\n INT_CONST 0\n STORE 1\nagain: PUSH \"K\"\n PUSH_NAME 3\n PUSH " +
                               std::string(c.literal) + "\n BINARY_OP " + c.op + loop_end;
    EXPECT_EQ(run_source(source), kExitQuit);
    const std::string shown = screen();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.printed);
    EXPECT_EQ(stack_depth(), 0);
  }
  // K = "ab" after the first pass: the kept number meets a text, and the
  // comparison's result is the error value, as without the kept value.
  const std::string changing = " PUSH \"K\"\n INT_CONST 0\n STORE 1\nagain: PUSH \"K\"\n PUSH_NAME 3\n PUSH 0\n"
                               " BINARY_OP EQ\n JUMP_IF_FALSE no\n OUT_CHAR 84\nno: PUSH \"K\"\n PUSH \"ab\"\n STORE 1\n"
                               " JUMP again\n";
  EXPECT_EQ(run_source(changing), kExitError);
  const std::string shown = screen();
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "T");
  EXPECT_NE(shown.find("Either syntax error"), std::string::npos) << shown;
}

// A step limit that ends the run between the literal and the comparison,
// or between the comparison and the jump, on a pass where the literal is
// kept: the run has done what it had done without the kept value.
TEST_F(ComparisonJumps, AStepLimitAmongALiteralAComparisonAndAJump) {
  // Steps 1-3 store K; each pass is 12 steps: the name (2), the literal,
  // the comparison, the jump, K + 1 (6), the jump back. The second pass
  // starts at step 16; its literal is step 18.
  const std::string source =
      " PUSH \"K\"\n INT_CONST 0\n STORE 1\nagain: PUSH \"K\"\n PUSH_NAME 3\n PUSH 5\n BINARY_OP LT\n"
      " JUMP_IF_FALSE done\n PUSH \"K\"\n PUSH \"K\"\n PUSH_NAME 3\n INT_CONST 1\n BINARY_OP ADD\n STORE 1\n"
      " JUMP again\ndone: QUIT 0\n";
  const struct {
    uint64_t limit;
    int depth;
  } limits[] = {{17, 1}, {18, 2}, {19, 1}, {20, 0}, {21, 1}};
  for (const auto& l : limits) {
    SCOPED_TRACE("limit " + std::to_string(l.limit));
    EXPECT_EQ(run_source(source, l.limit), kExitError);
    EXPECT_EQ(stack_depth(), l.depth);
  }
  EXPECT_EQ(run_source(source), kExitQuit);
  EXPECT_EQ(stack_depth(), 0);
}

// INT_CONST followed by a sum, as a program runs them: whole numbers take
// the shorter way, other operands the decimal module's, a text the error
// value; the sum is the one value left.
TEST_F(ComparisonJumps, AConstantAddedByTheNextInstruction) {
  struct Case {
    const char* left;  // instructions that leave the left operand
    int constant;
    const char* shown;  // the sum as DISPLAY_VALUE shows it, blanks removed
  };
  const Case cases[] = {
      {"PUSH 41", 1, "42"},       {"PUSH 99", 1, "100"},       {"PUSH 0", 0, "0"},
      {"PUSH 9", 65535, "65544"}, {"PUSH 2.5", 1, "3.5"},       {"PUSH 3\n UNARY_OP MINUS", 5, "2"},
      {"INT_CONST 7", 3, "10"},   {"PUSH 0.00", 0, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " + " + std::to_string(c.constant));
    const std::string source = std::string(" ") + c.left + "\n INT_CONST " + std::to_string(c.constant) +
                               "\n BINARY_OP ADD\n DISPLAY_VALUE\n QUIT 0\n";
    EXPECT_EQ(run_source(source), kExitQuit);
    std::string line = screen().substr(0, screen().find('\n'));
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    EXPECT_EQ(line, c.shown);
    EXPECT_EQ(stack_depth(), 0);
  }
  // A text and a number: the error value, which STORE refuses.
  EXPECT_EQ(run_source(" PUSH \"K\"\n PUSH \"A\"\n INT_CONST 1\n BINARY_OP ADD\n STORE 1\n QUIT 0\n"), kExitError);
  EXPECT_NE(screen().find("Either syntax error"), std::string::npos) << screen();
  // A step limit between the two: the constant is on the stack.
  EXPECT_EQ(run_source(" PUSH 41\n INT_CONST 1\n BINARY_OP ADD\n QUIT 0\n", 2), kExitError);
  EXPECT_EQ(stack_depth(), 2);
  EXPECT_EQ(run_source(" PUSH 41\n INT_CONST 1\n BINARY_OP ADD\n QUIT 0\n", 3), kExitError);
  EXPECT_EQ(stack_depth(), 1);
}

// A run that ends between the two, by a step limit, has done the
// comparison and not the jump: its result is still on the stack.
TEST_F(ComparisonJumps, AStepLimitBetweenThemEndsAfterTheComparison) {
  const std::string source = " PUSH 1\n PUSH 2\n BINARY_OP LT\n JUMP_IF_FALSE no\n OUT_CHAR 84\nno: QUIT 0\n";
  EXPECT_EQ(run_source(source, 3), kExitError);
  EXPECT_EQ(stack_depth(), 1);
  EXPECT_EQ(run_source(source, 6), kExitQuit);
  EXPECT_EQ(stack_depth(), 0);
}

// Operand codes the compiler does not write act by the operator table's
// selecting bits: @ and $ take any relation, bits 6 and 7 leave + and -
// alone (bit 6 asks for expansion only in 0x61), codes of classes 0 to 4
// with no operator give the error value, classes 5 to 7 are invalid dCode,
// and the operand's high byte is never read.
TEST_F(ComparisonJumps, CodesOutsideTheNamedOnesActByTheirSelectingBits) {
  struct Case {
    const char* operands;
    const char* op;
    const char* shown;  // DISPLAY_VALUE's line, blanks removed; "" when the run fails
    const char* error;  // the start of the error message when it fails
  };
  const Case cases[] = {
      {"PUSH \"b\"\n PUSH \"abcb\"", "0x0F", "2", ""},
      {"PUSH \"b\"\n PUSH \"abc\"", "0x17", ".T.", ""},
      {"PUSH 2\n PUSH 3", "0xA1", "5", ""},
      {"PUSH 2\n PUSH 3", "0x61", "5", ""},
      {"PUSH 2\n PUSH 3", "0xE2", "6", ""},
      {"PUSH \"ab  \"\n PUSH \"cd\"", "0x60", "abcd", ""},
      {"PUSH 2\n PUSH 3", "0x011B", ".F.", ""},
      {"PUSH 2\n PUSH 3", "0x24", "", "Either syntax error"},
      {"SHORT_CONST .T.\n SHORT_CONST .F.", "0x02", "", "Either syntax error"},
      {"PUSH 2\n PUSH 3", "0x1F", "", "Either syntax error"},
      {"PUSH 2\n PUSH 3", "0x28", "", "Unrecognizable dCode"},
      {"PUSH \"a\"\n PUSH 3", "0x7F", "", "Unrecognizable dCode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operands) + " op " + c.op);
    const std::string source = std::string(" ") + c.operands + "\n BINARY_OP " + c.op + "\n DISPLAY_VALUE\n QUIT 0\n";
    const bool fails = c.shown[0] == 0;
    EXPECT_EQ(run_source(source), fails ? kExitError : kExitQuit);
    if (fails) {
      EXPECT_NE(screen().find(c.error), std::string::npos) << screen();
      continue;
    }
    std::string line = screen().substr(0, screen().find('\n'));
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    EXPECT_EQ(line, c.shown);
    EXPECT_EQ(stack_depth(), 0);
  }
}

}  // namespace
}  // namespace zev::testing

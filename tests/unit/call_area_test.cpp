// The call area: LOAD of .HEX files from their first record, POKE and
// PEEK, SET CALL TO, and CALL's parameter block for every kind of
// variable, both ways, with the entry bytes restored afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "error_message.h"
#include "scratch_machine.h"
#include "machine/call_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/fault_platform.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

// Keeps the messages meant for the end of the run.
class MessageLog : public HeadlessPlatform {
 public:
  std::vector<std::string> messages;
  void final_message(const char* text) override { messages.push_back(text); }
};

class CallArea_ : public ScratchMachineOn<MessageLog> {
 protected:
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  void push_number(const char* text) {
    vs_push_value(*m, tag::kNumberText, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
  }
  // STORE of the value on top of the stack into `name`.
  void store(const char* name) {
    uint8_t* v = vs_pop(*m);
    char n[16];
    std::strcpy(n, name);
    var_store(*m, v, n);
  }
  // The variable's stored value: tag, then content.
  std::string value_of(const char* name) {
    uint8_t v[kStoredValueMax + 1];
    const int n = var_read(m->vars, var_find(m->vars, name), v);
    return std::string(reinterpret_cast<char*>(v), n);
  }
  void call(const char* name) {
    push(name);
    m->regs.operand = 1;
    op_call_memory(*m);
  }
  int peek(const char* address) {
    push_number(address);
    op_peek(*m);
    uint8_t* v = vs_pop(*m);
    if (vs_type(v) == tag::kError) return -1;
    return dec_integer_of(v, false);
  }
};

TEST_F(CallArea_, LoadsFromTheFirstRecordUntilALengthOfZero) {
  // The first record is data; digits of either case; checksums are not
  // checked; nothing after the record of length 0 is loaded.
  write("ROUTINE.HEX",
        ":02010000a1b2FF\r\n"
        ":020102000C0dXX\r\n"
        ":00000001FF\r\n"
        ":0101040077FF\r\n");
  push("routine");
  op_load(*m);
  const uint8_t* area = m->call.memory;
  EXPECT_EQ(area[0x100], 0xA1);
  EXPECT_EQ(area[0x101], 0xB2);
  EXPECT_EQ(area[0x102], 0x0C);
  EXPECT_EQ(area[0x103], 0x0D);
  EXPECT_EQ(area[0x104], 0) << "after the end record";
}

TEST_F(CallArea_, LoadStopsAtTheFilesEndOrABrokenRecordKeepingWhatCameBefore) {
  const struct {
    const char* text;
    int loaded;  // of the bytes 0x11, 0x22 at 0x200 and 0x33 at 0x202
  } cases[] = {
      {"", 0},
      {"no colon at all", 0},
      {":02020000112200\n:01020200", 2},            // the file ends inside a record
      {":020200001122\n:01020200zz00\n", 2},        // not a digit
      {":0202000011\n", 1},                         // the file ends inside the data
      {":020200001122\n:010202003300\n", 3},        // no end record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::memset(m->call.memory + 0x200, 0, 3);
    write("X.HEX", c.text);
    push("x");
    op_load(*m);
    const uint8_t want[3] = {0x11, 0x22, 0x33};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->call.memory[0x200 + i], i < c.loaded ? want[i] : 0) << i;
  }
}

TEST_F(CallArea_, LoadErrors) {
  EXPECT_EQ(error_line([&] {
              push("nosuch");
              op_load(*m);
            }),
            "Error opening file :  C:NOSUCH.HEX !");
  write("X.HEX", ":0102000011\n");
  fault.fail(FaultPlatform::Kind::Read, 1);
  EXPECT_EQ(error_line([&] {
              push("x");
              op_load(*m);
            }),
            "Error reading file  : C:X.HEX !");
}

TEST_F(CallArea_, PokeStoresTheFirstPushedByteAtTheAddressAndPeekReadsItBack) {
  push_number("1000");
  push_number("65");
  push_number("511");  // the low 8 bits: 255
  push_number("7.9");  // the integer part
  m->regs.operand = 1 + 3;
  op_poke(*m);
  EXPECT_EQ(m->stack.top, 0);
  EXPECT_EQ(peek("1000"), 65);
  EXPECT_EQ(peek("1001"), 255);
  EXPECT_EQ(peek("1002"), 7);
  EXPECT_EQ(peek("1003"), 0);
  EXPECT_EQ(peek("66536"), 65) << "an address keeps its low 16 bits";
  push("1000");
  op_peek(*m);
  EXPECT_EQ(vs_type(vs_pop(*m)), tag::kError) << "PEEK of a text";
  EXPECT_EQ(error_line([&] {
              push_number("1");
              push("A");
              m->regs.operand = 2;
              op_poke(*m);
            }),
            "Must operate on data type : N !");
}

TEST_F(CallArea_, SetCallToEntersSixBytesBeforeTheAddress) {
  EXPECT_EQ(m->call.entry, 294);
  EXPECT_EQ(std::memcmp(m->call.memory + 294, kCallPrologue, 6), 0);
  EXPECT_EQ(m->call.memory[300], kFarReturn);
  push_number("300");
  op_set_call_to(*m);
  EXPECT_EQ(m->call.entry, 294);
  push_number("4096");
  op_set_call_to(*m);
  EXPECT_EQ(m->call.entry, 4090);
}

TEST_F(CallArea_, TheParameterBlockOfEachKind) {
  struct Case {
    const char* name;
    uint8_t tag;
    const char* value;        // as pushed (a number as its text)
    std::vector<uint8_t> block;  // bytes 0 on
    const char* back = nullptr;  // the stored value after a CALL that changes nothing, when it differs
  };
  const Case cases[] = {
      {"TEXT", tag::kChar, "ab\xFF" "c", {4, 'a', 'b', 0, 'c', 0}},
      {"EMPTY", tag::kChar, "", {0, 0}},
      {"AMOUNT", tag::kNumberText, "12.5", {6, 0x41, 0x12, 0x50, 0, 0, 0}},
      {"SMALL", tag::kNumberText, "-0.05", {6, 0x80 | 0x3E, 0x50, 0, 0, 0, 0}},
      {"NONE", tag::kNumberText, "0", {6, 0, 0, 0, 0, 0, 0}},
      {"YES", tag::kLogical, "y", {1, 0xFF}, "LT"},
      {"NO", tag::kLogical, "F", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(m->call.block, 0xEE, sizeof m->call.block);
    vs_push_value(*m, c.tag, reinterpret_cast<const uint8_t*>(c.value), static_cast<int>(std::strlen(c.value)));
    store(c.name);
    const std::string before = value_of(c.name);
    char lower[16];
    for (size_t i = 0; i <= std::strlen(c.name); ++i) lower[i] = static_cast<char>(std::tolower(c.name[i]));
    EXPECT_EQ(call_block_fill(*m, lower), c.tag == tag::kNumberText ? tag::kPacked : c.tag);
    EXPECT_STREQ(m->call.name, c.name);
    EXPECT_EQ(std::vector<uint8_t>(m->call.block, m->call.block + c.block.size()), c.block);
    // A routine that changes nothing gives the value back as it was.
    call(lower);
    EXPECT_EQ(value_of(c.name), c.back ? std::string(c.back) : before);
    EXPECT_EQ(std::vector<uint8_t>(m->call.memory, m->call.memory + c.block.size()), c.block)
        << "the block lies at address 0";
  }
}

TEST_F(CallArea_, TheBlockAsTheRoutineLeftItIsStoredBackByTheVariablesKind) {
  push("abcdef");
  store("TX");
  push_number("1.50");
  store("NUM");
  vs_push_value(*m, tag::kLogical, reinterpret_cast<const uint8_t*>("F"), 1);
  store("LOG");
  struct Case {
    const char* name;
    std::vector<uint8_t> block;  // as the routine leaves it
    std::string value;           // tag, then content
  };
  const Case cases[] = {
      {"TX", {3, 'X', 0, 'Z'}, std::string("CX\xFFZ")},  // shortened; a 0 byte is code 0
      // -0.12345 x 10^3 with the variable's two decimals: -123.45
      {"NUM", {6, 0x80 | 0x42, 0x12, 0x34, 0x50, 0, 0}, std::string("\xCE\xC2\x83" "12345")},
      {"NUM", {6, 0, 0, 0, 0, 0, 0}, std::string("\xCE\x82\xC0" "00", 5)},
      {"LOG", {1, 0x01}, "LT"},
      {"LOG", {1, 0}, "LF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t kind = call_block_fill(*m, c.name);
    std::memcpy(m->call.block, c.block.data(), c.block.size());
    call_block_take_back(*m, kind);
    EXPECT_EQ(value_of(c.name), c.value);
  }
}

TEST_F(CallArea_, CallRestoresTheEntryBytesAndSaysOnceThatMachineCodeIsNotRun) {
  m->call.memory[0] = 0x55;
  m->regs.operand = 0;
  op_call_memory(*m);
  EXPECT_EQ(m->call.memory[0], kNoArgument);
  EXPECT_TRUE(p.messages.empty()) << "the initial routine does nothing";
  push_number("1000");
  op_set_call_to(*m);
  std::memset(m->call.memory + 994, 0x11, 7);
  push("abc");
  store("S");
  call("S");
  call("S");
  EXPECT_EQ(value_of("S"), "Cabc");
  for (int a = 994; a <= 1000; ++a) EXPECT_EQ(m->call.memory[a], 0x11) << a;
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].find("1000"), std::string::npos) << p.messages[0];
}

TEST_F(CallArea_, AnUnknownVariableLeavesTheBlockAsItWas) {
  std::memset(m->call.block, 0x42, sizeof m->call.block);
  call("NOSUCH");
  EXPECT_EQ(m->call.block[0], 0x42);
  EXPECT_EQ(var_find(m->vars, "NOSUCH"), -1);
}

}  // namespace
}  // namespace zev::testing

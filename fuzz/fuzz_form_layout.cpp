// libFuzzer target: REPORT FORM's layout as a damaged program could carry
// it, built from the input: any margin, page length, page width, column
// count, width, heading and line count, of any type, with or without the
// subtotal heading, and any column values and key, then the record loop
// over a small database. The run-time must print or give its own error,
// never crash, hang or grow without bound, and never change the database.
//
// Input, read in order (0 past the end): a byte of program bits (0-1 the
// begin operand, 2 no database in use, 3 SET EJECT OFF, 4 the subtotal
// heading pushed, 5 a column count of its own in the layout operand, 6 a
// second REPORT_END, 7 a second report); the margin, page length and page
// width; the title; a byte whose low 5 bits are the column count; per
// column its width, heading, heading line count and totals flag; the
// heading line count; the option bits; with bit 5 the declared column
// count; with option bit 2 the key; per column its value. Each number is a
// kind byte then its bytes (16-bit constant, a decimal literal, a text, a
// logical); each text a length byte then its bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dcode/dcode_text.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/set_flags.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"
#include "program_builder.h"
#include "test_files.h"

namespace {

using zev::testing::FieldSpec;
using Program = zev::testing::ProgramBuilder;

const std::vector<FieldSpec> kFields = {
    {"REGION", 'C', 4}, {"NAME", 'C', 14}, {"AMT", 'N', 7, 2}, {"OK", 'L', 1}};

const zev::MemoryPlatform::Bytes& database() {
  static const zev::MemoryPlatform::Bytes bytes = zev::testing::dbf_file(
      kFields, {zev::testing::dbf_record(kFields, {"EAST", "Ann Lee", "10.50", "T"}),
                zev::testing::dbf_record(kFields, {"EAST", "Bob;Bo Bobson", "-2.25", "F"}),
                zev::testing::dbf_record(kFields, {"WEST", "Cyrillaxandra", "9999.99", "T"})});
  return bytes;
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t word() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  std::string text(size_t most) {
    const size_t n = byte() % (most + 1);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(byte());
      s += c == 0 ? '\xFF' : c;  // a literal holds no 0 byte
    }
    return s;
  }
};

void push_text(Program& p, const std::string& text) {
  if (text.empty()) {
    p.op(zev::OP_SHORT_CONST, 0);
  } else {
    p.push_text(text);
  }
}

// A decimal literal of up to 20 integer and 3 decimal digits.
void push_decimal(Program& p, Input& in) {
  std::string digits;
  const int whole = in.byte() % 21, decimals = in.byte() % 4;
  for (int i = 0; i < whole; ++i) digits += static_cast<char>('0' + in.byte() % 10);
  if (decimals > 0) digits += '.';
  for (int i = 0; i < decimals; ++i) digits += static_cast<char>('0' + in.byte() % 10);
  if (digits.empty()) digits = "0";
  std::string why;
  const auto bytes = zev::dcode::lit_encode_number(digits, &why);
  if (!bytes) std::abort();  // the digits above are always a number
  p.push_literal(*bytes);
}

// A value where the layout wants a number: mostly one, now and then another type.
void push_number(Program& p, Input& in) {
  switch (in.byte() % 8) {
    case 5: push_decimal(p, in); return;
    case 6: push_text(p, in.text(8)); return;
    case 7: p.op(zev::OP_SHORT_CONST, (in.byte() & 1) != 0 ? 0x180 : 0x80); return;
    default: p.op(zev::OP_INT_CONST, in.word()); return;
  }
}

// A value where the layout wants a text: mostly one, now and then a number.
void push_layout_text(Program& p, Input& in) {
  if (in.byte() % 8 == 7) {
    p.op(zev::OP_INT_CONST, in.word());
    return;
  }
  push_text(p, in.text(200));
}

void push_field(Program& p, const char* name) {
  p.push_text(name);
  p.op(zev::OP_PUSH_NAME, 0);
}

// A record's value: a field of each type, a text of the input's (with its
// blanks and ';'), a number, an undefined name.
void push_value(Program& p, Input& in) {
  switch (in.byte() % 8) {
    case 0: push_field(p, "REGION"); return;
    case 1: push_field(p, "NAME"); return;
    case 2: push_field(p, "AMT"); return;
    case 3: push_field(p, "OK"); return;
    case 4: push_text(p, in.text(120)); return;
    case 5: push_decimal(p, in); return;
    case 6: push_field(p, "NOSUCH"); return;
    default: p.op(zev::OP_INT_CONST, in.word()); return;
  }
}

void report(Program& p, Input& in, uint8_t bits) {
  p.op(zev::OP_REPORT_BEGIN, bits & 3);
  for (int i = 0; i < 3; ++i) push_number(p, in);
  push_layout_text(p, in);
  if ((bits & 16) != 0) push_layout_text(p, in);
  const int columns = in.byte() % 32;
  for (int k = 0; k < columns; ++k) {
    push_number(p, in);
    push_layout_text(p, in);
    push_number(p, in);
    push_number(p, in);
  }
  push_number(p, in);
  const int options = in.byte() & 0x7F;
  const int declared = (bits & 32) != 0 ? in.byte() % 32 : columns;
  p.op(zev::OP_REPORT_LAYOUT, declared << 7 | options);
  const int empty = p.jump(zev::OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  if ((options & 4) != 0) push_value(p, in);
  for (int k = 0; k < columns; ++k) push_value(p, in);
  p.op(zev::OP_REPORT_RECORD);
  const int end = p.jump(zev::OP_SKIP_JUMP_AT_END);
  p.jump_back(loop);
  p.land(empty);
  p.land(end);
  p.op(zev::OP_REPORT_END);
  if ((bits & 64) != 0) p.op(zev::OP_REPORT_END);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t bits = in.byte();
  Program p;
  if ((bits & 8) != 0) p.op(zev::OP_SET_OFF, zev::flag::kEject);
  if ((bits & 4) == 0) {
    p.push_text("db");
    p.op(zev::OP_USE, 1);
  }
  report(p, in, bits);
  if ((bits & 128) != 0) report(p, in, in.byte());
  p.op(zev::OP_QUIT, 0);

  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("ZEV.OV1") = p.code;
  platform->file("ZEV.OV2") = p.literals;
  platform->file("DB.DBF") = database();
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, *platform, 20000);
  if (platform->file("DB.DBF") != database()) std::abort();
  return 0;
}

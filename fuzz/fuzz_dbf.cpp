// libFuzzer target: opens arbitrary bytes as a database and walks it. The
// bytes are the file FUZZ.DBF; a fixed program (built for each input, with
// the file's first field name where it needs one) lists every record, moves
// about with skip-deleted on, marks and recalls, replaces the first field,
// appends a record and quits, which closes the file. Files live in memory,
// with a fixed clock; a write that would grow the file past 1 MB fails like
// a full disk.
// Whatever the run wrote must leave a file that opens again.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/dbf_format.h"
#include "machine/opcodes.h"
#include "machine/set_flags.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"
#include "program_builder.h"
#include "values/unary_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Program = zev::testing::ProgramBuilder;

// The first field's name and a value of its type, when the header has one.
void replace_first_field(Program& p, const uint8_t* data, size_t size) {
  if (size < 8 + 16) return;
  std::string name;
  for (int i = 0; i < 10 && data[8 + i] != 0; ++i) name += static_cast<char>(data[8 + i]);
  if (name.empty()) return;
  p.push_text(name);
  switch (data[8 + 11]) {
    case 'N':
      p.op(zev::OP_INT_CONST, 42);
      break;
    case 'L':
      p.op(zev::OP_SHORT_CONST, 0x0180);  // .T.
      break;
    default:
      p.push_text("fuzz");
  }
  p.op(zev::OP_REPLACE);
}

Program walk_program(const uint8_t* data, size_t size) {
  using namespace zev;
  Program p;
  p.op(OP_SET_OFF, flag::kConsole);  // output goes nowhere: scrolling the screen would cost most of the time
  p.push_text("fuzz");
  p.op(OP_USE, 1);
  const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  p.op(OP_RECORD_PREFIX);
  p.op(OP_RECORD_DISPLAY);
  const int listed = p.jump(OP_SKIP_JUMP_AT_END);
  p.op(OP_JUMP, (loop - p.here()) & 0xFFFF);
  p.land(listed);
  p.op(OP_SET_ON, flag::kDeleted);
  p.op(OP_GO_BOTTOM);
  p.op(OP_DELETE);
  p.op(OP_INT_CONST, 3);
  p.op(OP_UNARY_OP, static_cast<uint16_t>(UnaryFunction::MINUS));
  p.op(OP_SKIP, 0);
  p.op(OP_RECALL);
  p.op(OP_SKIP, 1);
  p.op(OP_DELETED);
  p.op(OP_DISPLAY_VALUE);
  replace_first_field(p, data, size);
  p.op(OP_APPEND_BLANK);
  replace_first_field(p, data, size);
  p.op(OP_RECORD_DISPLAY);
  p.land(empty);
  p.op(OP_QUIT, 0);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Program p = walk_program(data, size);
  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("ZEV.OV1") = p.code;
  platform->file("ZEV.OV2") = p.literals;
  platform->file("FUZZ.DBF").assign(data, data + size);
  platform->file_limit = 1 << 20;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, *platform, 20000);
  if (platform->was_written("FUZZ.DBF")) {
    // Every write that reached the file leaves a file that opens again.
    const Bytes& after = platform->file("FUZZ.DBF");
    uint8_t header[zev::kDbfHeaderSize];
    std::memset(header, ' ', sizeof header);  // as opening fills what it did not read
    const size_t n = after.size() < sizeof header ? after.size() : sizeof header;
    std::memcpy(header, after.data(), n);
    zev::DbfLayout layout{};
    if (zev::dbf_check_header(header, static_cast<int>(n), &layout) != 0) __builtin_trap();
  }
  return 0;
}

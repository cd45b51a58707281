// libFuzzer target: arbitrary bytes as the text that APPEND FROM reads,
// fixed-width when the first byte is odd, delimited when it is even. A
// fixed program appends the text's lines to a small database in memory
// (keeping those whose AMOUNT passes 50, so that records are kept and
// dropped), then copies the database to SDF and to delimited text and
// quits. Files live in memory; a write that would grow a file past 1 MB
// fails like a full disk.
// However the run ends, the database opens again with a count no larger
// than the records it holds, and each text COPY wrote is whole blocks.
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
#include "values/binary_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Program = zev::testing::ProgramBuilder;

struct Field {
  const char* name;
  char type;
  uint8_t length, decimals;
};
const Field kFields[] = {{"NAME", 'C', 4, 0}, {"AMOUNT", 'N', 6, 2}, {"BIG", 'N', 6, 0},
                         {"CODE", 'C', 3, 0}, {"OK", 'L', 1, 0}};
constexpr int kRecordLength = 1 + 4 + 6 + 6 + 3 + 1;

// DEST.DBF with one record.
Bytes destination() {
  Bytes f(512 + 512, 0x1A);
  std::memset(f.data(), 0, zev::kDbfHeaderSize);
  f[0] = 2;
  f[1] = 1;
  f[6] = kRecordLength;
  int i = 0;
  for (const Field& d : kFields) {
    uint8_t* p = f.data() + 8 + 16 * i++;
    std::memcpy(p, d.name, std::strlen(d.name));
    p[11] = static_cast<uint8_t>(d.type);
    p[12] = d.length;
    p[15] = d.decimals;
  }
  f[8 + 16 * i] = 0x0D;
  const char* record = " OLD   1.00     1ABCT";
  std::memcpy(f.data() + zev::kDbfHeaderSize, record, kRecordLength);
  return f;
}

Program append_and_copy(int kind) {
  using namespace zev;
  Program p;
  p.op(OP_SET_OFF, flag::kConsole);
  p.push_text("dest");
  p.op(OP_USE, 1);
  p.push_text("fuzz");
  p.op(OP_APPEND_FROM_BEGIN, kind);
  const int loop = p.here();
  const int done = p.jump(OP_JUMP_IF_SCRATCH_END);
  p.push_text("AMOUNT");
  p.op(OP_PUSH_NAME, 0);
  p.op(OP_INT_CONST, 50);
  p.op(OP_BINARY_OP, binary_op::GT);
  const int next = p.jump(OP_JUMP_IF_FALSE);
  p.op(OP_APPEND_FROM_STORE);
  p.land(next);
  p.op(OP_SCRATCH_STEP, 0);
  p.jump_back(loop);
  p.land(done);
  p.op(OP_APPEND_FROM_END);
  const char* targets[] = {"sdf", "quoted"};
  for (int k = 0; k < 2; ++k) {
    p.push_text(targets[k]);
    if (k == 1) p.push_text("'");
    p.op(OP_COPY_BEGIN, k == 0 ? 1 << 6 : 3 << 6);
    const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
    const int record = p.here();
    p.op(OP_COPY_RECORD);
    const int end = p.jump(OP_SKIP_JUMP_AT_END);
    p.jump_back(record);
    p.land(empty);
    p.land(end);
    p.op(OP_SCRATCH_CLOSE, 0);
  }
  p.op(OP_QUIT, 0);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int kind = size > 0 && (data[0] & 1) ? 1 : 2;
  Program p = append_and_copy(kind);
  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("ZEV.OV1") = p.code;
  platform->file("ZEV.OV2") = p.literals;
  platform->file("DEST.DBF") = destination();
  platform->file("FUZZ.TXT").assign(data, data + size);
  platform->file_limit = 1 << 20;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, *platform, 50000);
  const Bytes& after = platform->file("DEST.DBF");
  uint8_t header[zev::kDbfHeaderSize];
  std::memset(header, ' ', sizeof header);
  const size_t n = after.size() < sizeof header ? after.size() : sizeof header;
  std::memcpy(header, after.data(), n);
  zev::DbfLayout layout{};
  if (zev::dbf_check_header(header, static_cast<int>(n), &layout) != 0) __builtin_trap();
  const size_t count = header[1] | header[2] << 8;
  if (after.size() < zev::kDbfHeaderSize + count * kRecordLength) __builtin_trap();
  for (const char* text : {"SDF.TXT", "QUOTED.TXT"})
    if (platform->exists(text) && platform->file(text).size() % 512 != 0) __builtin_trap();
  return 0;
}

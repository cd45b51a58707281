// libFuzzer target: restores arbitrary bytes as a memory file. The bytes
// are the file FUZZ.MEM; a fixed program restores it, lists the variables,
// saves them to OUT.MEM and quits. Whatever SAVE wrote must restore and
// save again to the same bytes in a second run. Files live in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/opcodes.h"
#include "machine/set_flags.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"
#include "program_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Program = zev::testing::ProgramBuilder;

// RESTORE FROM `from` (ADDITIVE when asked), DISPLAY MEMORY, SAVE TO `to`.
Program restore_and_save(const std::string& from, const std::string& to, bool additive) {
  using namespace zev;
  Program p;
  p.op(OP_SET_OFF, flag::kConsole);
  p.push_text(from);
  p.op(OP_RESTORE_FROM, additive ? 1 : 0);
  p.op(OP_DISPLAY_MEMORY);
  p.push_text(to);
  p.op(OP_SAVE_TO, 0);
  p.op(OP_QUIT, 0);
  return p;
}

void run(zev::MemoryPlatform& platform, const Program& p) {
  platform.close_all();
  platform.file("ZEV.OV1") = p.code;
  platform.file("ZEV.OV2") = p.literals;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, platform, 20000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("FUZZ.MEM").assign(data, data + size);
  run(*platform, restore_and_save("FUZZ", "OUT", size % 2 == 1));
  if (!platform->exists("OUT.MEM")) return 0;
  const Bytes saved = platform->file("OUT.MEM");
  run(*platform, restore_and_save("OUT", "AGAIN", false));
  if (!platform->exists("AGAIN.MEM") || platform->file("AGAIN.MEM") != saved) __builtin_trap();
  return 0;
}

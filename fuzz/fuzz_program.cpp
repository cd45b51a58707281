// libFuzzer target: runs arbitrary code and literal files with a step limit.
// Input: a 2-byte little-endian length of the code file, the code file's
// bytes, then the literal file's bytes. Program files live in memory and
// nothing else can be created or written, so a fuzzed program never touches
// the disk; the clock is fixed, so that every finding can be run again.
#include <cstdint>
#include <memory>

#include "machine/errors.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"

namespace {

// The step limit bounds instructions, not the work of each: a loop of
// FILL_BYTE with a large count scrolls the screen hundreds of times per
// step. A run that scrolls this often ends (once) as an error would, so that
// an input that merely prints a lot is not taken for a hang.
class FuzzPlatform : public zev::MemoryPlatform {
 public:
  void scr_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) override {
    if (++scrolls_ == kScrollBudget) throw zev::RunEnd{zev::kExitError};
    MemoryPlatform::scr_scroll_up(lines, top, left, bottom, right, attr);
  }

 private:
  static constexpr int kScrollBudget = 20000;
  int scrolls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t code_len = data[0] | (data[1] << 8);
  if (code_len > size - 2) code_len = size - 2;
  const uint8_t* code = data + 2;
  auto platform = std::make_unique<FuzzPlatform>();
  platform->file("ZEV.OV1").assign(code, code + code_len);
  platform->file("ZEV.OV2").assign(code + code_len, data + size);
  platform->read_only = true;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, *platform, 20000);
  return 0;
}

// libFuzzer target: runs arbitrary code and literal files with a step limit.
// Input: a 2-byte little-endian length of the code file, the code file's
// bytes, then the literal file's bytes. Program files live in memory; every
// other file operation fails, so a fuzzed program never touches the disk.
#include <cstdint>
#include <cstring>
#include <memory>

#include "machine/errors.h"
#include "machine/startup.h"
#include "platform/headless_platform.h"

namespace {

class FuzzPlatform : public zev::HeadlessPlatform {
 public:
  FuzzPlatform(const uint8_t* code, size_t code_len, const uint8_t* lit, size_t lit_len) {
    files_[0] = {code, code_len, 0};
    files_[1] = {lit, lit_len, 0};
  }
  int file_open(const char* name, zev::FileMode) override {
    size_t n = std::strlen(name);
    if (n >= 4 && std::strcmp(name + n - 4, ".OV1") == 0) return kFirstHandle;
    if (n >= 4 && std::strcmp(name + n - 4, ".OV2") == 0) return kFirstHandle + 1;
    return -1;
  }
  int file_create(const char*) override { return -1; }
  int file_delete(const char*) override { return -1; }
  int file_rename(const char*, const char*) override { return -1; }
  int file_close(int h) override { return valid(h) ? 0 : -1; }
  int32_t file_read(int h, void* buffer, uint32_t count) override {
    if (!valid(h)) return -1;
    File& f = files_[h - kFirstHandle];
    size_t left = f.pos < f.len ? f.len - f.pos : 0;
    size_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, f.data + f.pos, n);
    f.pos += n;
    return static_cast<int32_t>(n);
  }
  int32_t file_write(int, const void*, uint32_t) override { return -1; }
  int64_t file_seek(int h, uint32_t offset) override {
    if (!valid(h)) return -1;
    files_[h - kFirstHandle].pos = offset;
    return offset;
  }
  // No directory of the host and no clock: a run depends on its input
  // alone, so that every finding can be run again.
  bool find_first(const char*, zev::DirSearch&, zev::DirEntry&) override { return false; }
  zev::DateParts get_date() override { return {1985, 6, 15}; }
  zev::TimeParts get_time() override { return {12, 34, 56, 0}; }
  const char* env_lookup(const char*) override { return nullptr; }
  void printer_out(uint8_t) override {}
  int run_program(const char*, const char* const*) override { return 1; }
  // The step limit bounds instructions, not the work of each: a loop of
  // FILL_BYTE with a large count scrolls the screen hundreds of times per
  // step. A run that scrolls this often ends (once) as an error would, so that an
  // input that merely prints a lot is not taken for a hang.
  void scr_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) override {
    if (++scrolls_ == kScrollBudget) throw zev::RunEnd{zev::kExitError};
    HeadlessPlatform::scr_scroll_up(lines, top, left, bottom, right, attr);
  }
  void snapshot_screen() override {}
  void final_message(const char*) override {}

 private:
  static constexpr int kFirstHandle = 1000;
  static constexpr int kScrollBudget = 20000;
  int scrolls_ = 0;
  struct File {
    const uint8_t* data;
    size_t len;
    size_t pos;
  };
  bool valid(int h) const { return h == kFirstHandle || h == kFirstHandle + 1; }
  File files_[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t code_len = data[0] | (data[1] << 8);
  if (code_len > size - 2) code_len = size - 2;
  const uint8_t* code = data + 2;
  auto platform = std::make_unique<FuzzPlatform>(code, code_len, code + code_len, size - 2 - code_len);
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run(2, argv, *platform, 20000);
  return 0;
}

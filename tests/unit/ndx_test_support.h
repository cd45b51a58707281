// Index tests' helpers: files held in memory (so tests can break bytes and
// compare whole files), a failure sink that throws, and an index opened on
// such a file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/ndx_tree.h"
#include "platform/headless_platform.h"

namespace zev::testing {

// Files are kept by name apart from the handles, so their bytes remain after a close and tests can
// read or alter them directly.
class MemoryFiles : public HeadlessPlatform {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  int writes = 0, reads = 0;

  int file_create(const char* name) override {
    // Creating an existing name empties it.
    files[name].clear();
    return attach(name);
  }
  int file_open(const char* name, FileMode) override {
    if (!files.count(name)) return -1;
    return attach(name);
  }
  int file_close(int h) override {
    if (!valid(h)) return -1;
    // An empty name marks the handle as closed. Slots aren't reused, so a stale handle keeps
    // failing with -1.
    open_[h].name.clear();
    return 0;
  }
  int32_t file_read(int h, void* b, uint32_t n) override {
    if (!valid(h)) return -1;
    ++reads;
    auto& f = files[open_[h].name];
    uint32_t at = open_[h].pos;
    // Reads stop at the end of the file: 512 bytes asked for at offset 512 of a 600-byte file give
    // 88, and a position past the end gives 0.
    uint32_t got = at >= f.size() ? 0 : std::min<uint32_t>(n, f.size() - at);
    if (got) std::memcpy(b, f.data() + at, got);
    open_[h].pos += got;
    return static_cast<int32_t>(got);
  }
  int32_t file_write(int h, const void* b, uint32_t n) override {
    if (!valid(h)) return -1;
    ++writes;
    auto& f = files[open_[h].name];
    uint32_t at = open_[h].pos;
    // Writing past the end grows the file, with zeros in any gap left by a seek.
    if (f.size() < at + n) f.resize(at + n);
    std::memcpy(f.data() + at, b, n);
    open_[h].pos += n;
    return static_cast<int32_t>(n);
  }
  int64_t file_seek(int h, uint32_t off) override {
    if (!valid(h)) return -1;
    open_[h].pos = off;
    return off;
  }

 private:
  struct Open {
    std::string name;
    uint32_t pos = 0;
  };
  std::vector<Open> open_;
  bool valid(int h) const { return h >= 0 && h < static_cast<int>(open_.size()) && !open_[h].name.empty(); }
  int attach(const char* name) {
    open_.push_back({name, 0});
    return static_cast<int>(open_.size()) - 1;
  }
};

struct IndexError {
  int number;
  std::string extra;
};

// Turns a failure of the index code into an exception, so control doesn't return to the failing
// call and a test can check the number and text. A null extra becomes an empty string.
class ThrowingFailure : public NdxFailure {
 public:
  [[noreturn]] void fail(int number, const char* extra) override { throw IndexError{number, extra ? extra : ""}; }
};

// An index on a MemoryFiles file.
struct TestIndex {
  MemoryFiles files;
  ThrowingFailure failure;
  // Holds pointers to files and failure above, so a copied TestIndex would still use the
  // original's.
  NdxIndex x;
  explicit TestIndex(const char* name = "C:T.NDX") {
    x.platform = &files;
    x.failure = &failure;
    std::strncpy(x.name, name, sizeof x.name - 1);
  }
  void create(int key_length, bool numeric = false, const char* expression = "KEY") {
    ndx_file_create(x, expression, key_length, numeric ? 8 : 0);
  }
  // A key of the index's length: the text, padded with blanks.
  void set_key(const std::string& text) {
    // Longer text is cut to the key length, and the terminator goes just after the key. add() and
    // remove() pass their key through this buffer.
    std::memset(x.key, ' ', ndx_key_length(x));
    std::memcpy(x.key, text.data(), std::min<size_t>(text.size(), ndx_key_length(x)));
    x.key[ndx_key_length(x)] = 0;
  }
  void add(const std::string& key, uint16_t record) {
    set_key(key);
    ndx_add_entry(x, record);
  }
  void remove(const std::string& key, uint16_t record) {
    set_key(key);
    ndx_remove_entry(x, record);
  }
  std::vector<uint8_t>& file() { return files.files[x.name]; }
  // Points into the file's vector, so a write that grows the file can leave it dangling; fetch it
  // again afterwards.
  uint8_t* block(int n) { return file().data() + n * kNdxBlockSize; }
};

}  // namespace zev::testing

// Index tests' helpers: a failure sink that throws, and an index opened on
// a file held in memory (so tests can break bytes and compare whole files).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/ndx_tree.h"
#include "platform/memory_platform.h"

namespace zev::testing {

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

// An index on a file in memory.
struct TestIndex {
  MemoryPlatform files;
  ThrowingFailure failure;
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
  std::vector<uint8_t>& file() { return files.file(x.name); }
  uint8_t* block(int n) { return file().data() + n * kNdxBlockSize; }
};

}  // namespace zev::testing

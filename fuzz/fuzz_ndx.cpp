// Fuzz target: arbitrary bytes opened as an index file and walked: both
// directions in key order, searches, the invariant checker, then a few
// insertions and deletions. Every outcome must be a normal return or the
// index code's own error; the sanitizers catch the rest.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/ndx_tree.h"
#include "platform/memory_platform.h"

namespace {

using namespace zev;

struct Stop {
  int number;
};

class Throw : public NdxFailure {
 public:
  [[noreturn]] void fail(int number, const char*) override { throw Stop{number}; }
};

void walk(NdxIndex& x, NdxDirection d) {
  uint16_t r = d == NdxDirection::Forward ? ndx_first(x) : ndx_last(x);
  for (int i = 0; r != 0 && i < 200000; ++i) {
    r = ndx_step(x, d);
    if (x.end_reached || x.top_reached) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept from run to run, with the file's memory: a new platform or file
  // each time would cost more than most runs.
  static MemoryPlatform* file = new MemoryPlatform;
  static Throw* failure = new Throw;
  file->close_all();
  std::vector<uint8_t>& bytes = file->file("F.NDX");
  bytes.assign(data, data + size);
  NdxIndex x;
  x.platform = file;
  x.failure = failure;
  std::strcpy(x.name, "C:F.NDX");
  try {
    ndx_file_open(x);
  } catch (const Stop&) {
    return 0;
  }
  const std::vector<uint8_t> before = bytes;
  bool read_only_ok = true;
  try {
    walk(x, NdxDirection::Forward);
    walk(x, NdxDirection::Backward);
    const int k = ndx_key_length(x);
    for (int probe = 0; probe < 4; ++probe) {
      std::memset(x.key, 0, sizeof x.key);
      for (int i = 0; i < k; ++i) x.key[i] = static_cast<uint8_t>(size > 0 ? data[(probe * 31 + i) % size] | 1 : 'A');
      x.key[probe % (k + 1)] = 0;
      ndx_search_first(x);
      x.pending_record = static_cast<uint16_t>(probe + 1);
      ndx_search(x, ndx_root(x));
    }
    (void)ndx_check_invariants(x, -1, false);
    (void)ndx_check_cache(x);
  } catch (const Stop&) {
    read_only_ok = false;
  }
  // Reading never changes the file, whatever it holds: closing writes only
  // the header as it was read.
  try {
    ndx_file_close(x);
  } catch (const Stop&) {
  }
  if (file->file("F.NDX") != before) __builtin_trap();
  if (!read_only_ok) return 0;
  // Changes on a file that read cleanly: they may end in the index code's
  // error, never in anything else.
  try {
    ndx_file_open(x);
    const int k = ndx_key_length(x);
    for (int i = 0; i < 24; ++i) {
      std::memset(x.key, 'A' + i % 5, k);
      x.key[k] = 0;
      ndx_add_entry(x, static_cast<uint16_t>(60000 + i));
    }
    for (int i = 0; i < 24; i += 2) {
      std::memset(x.key, 'A' + i % 5, k);
      x.key[k] = 0;
      ndx_remove_entry(x, static_cast<uint16_t>(60000 + i));
    }
    walk(x, NdxDirection::Forward);
    ndx_file_close(x);
  } catch (const Stop&) {
  }
  return 0;
}

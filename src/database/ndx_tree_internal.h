// What the parts of the index tree share and nothing else uses: the end
// of a damaged walk, nodes read by number, the held nodes of a change, the
// entry writers, the search key made ready for comparing, and the way down
// to one entry.
#pragma once

#include <cstdlib>
#include <cstring>

#include "database/coding.h"
#include "database/ndx_tree.h"
#include "machine/errors.h"
#include "platform/byte_words.h"

namespace zev::ndx_detail {

[[noreturn]] inline void fail(NdxIndex& x, int number) {
  x.failure->fail(number, x.name);
  std::abort();  // fail() never returns
}
// A file that cannot be an index of this form.
[[noreturn]] inline void damaged(NdxIndex& x) { fail(x, err::kRead); }

// Keeps the nodes an operation is changing in the cache until it ends.
struct Hold {
  NdxIndex& x;
  Hold(NdxIndex& index, uint16_t a, uint16_t b = 0, uint16_t c = 0) : x(index) {
    x.held[0] = a;
    x.held[1] = b;
    x.held[2] = c;
  }
  ~Hold() { x.held[0] = x.held[1] = x.held[2] = 0; }
};

inline void set_root(NdxIndex& x, uint16_t n) { put_u16(x.header + kNdxRoot, n); }

// A new node's number; the next free number moves on at once.
inline uint16_t take_node_number(NdxIndex& x) {
  uint16_t n = ndx_next_free(x);
  // A next free number past the file's blocks is damage, not a full disk.
  if (n - 1 > x.file_nodes) damaged(x);
  if (n == 0xFFFF) fail(x, err::kWrite);  // the file cannot grow further
  return n;
}

inline uint8_t* new_node(NdxIndex& x, uint16_t n) {
  uint8_t* node = ndx_node(x, n);
  put_u16(x.header + kNdxNextFree, static_cast<uint16_t>(n + 1));
  return node;
}

// An existing node named by the file: a number outside 1 .. next free - 1
// cannot be one.
inline uint8_t* read_node(NdxIndex& x, uint16_t n) {
  if (n == 0 || n >= ndx_next_free(x)) damaged(x);
  return ndx_node(x, n);
}

inline int head_length(const NdxIndex& x) { return 2 + ndx_key_length(x); }

inline void set_right(const NdxIndex& x, uint8_t* e, uint16_t child) { put_u16(e + 2 + ndx_key_length(x), child); }

inline void set_count(uint8_t* node, int count) { node[kNodeCountAt] = static_cast<uint8_t>(count); }

// A search key made ready for comparing with many entry keys: the same
// ordering as key_compare, with what depends only on the search key worked
// out once. A character key compares over its bytes before its first 0,
// at most the key length of them. When entry keys are at least 8 bytes
// long, the first up to 8 compared bytes are also held as one big-endian
// number (`head`, the bytes past the compared ones masked off by `mask`),
// so most entries are told apart by one comparison of numbers.
struct Probe {
  const uint8_t* key;
  int length;  // character keys: the bytes compared; 0 for an empty key
  bool numeric;
  bool by_words;  // character keys of 8 bytes or more, not empty
  uint64_t head, mask;
};

inline Probe probe(const NdxIndex& x, const uint8_t* key) {
  const int k = ndx_key_length(x);
  const bool numeric = ndx_numeric(x);
  const int length = numeric || k <= 0 ? 0 : static_cast<int>(strnlen(reinterpret_cast<const char*>(key), k));
  Probe p{key, length, numeric, !numeric && k >= 8 && length > 0, 0, 0};
  if (p.by_words) {
    // The key buffer holds 256 bytes: eight can always be read.
    p.mask = length >= 8 ? ~uint64_t{0} : ~uint64_t{0} << (64 - 8 * length);
    p.head = load_be64(key) & p.mask;
  }
  return p;
}

// -1, 0, +1 ordering of n bytes as unsigned values, eight at a time.
inline int compare_bytes(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t u = load_be64(a + i), v = load_be64(b + i);
    if (u != v) return u < v ? -1 : 1;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

inline int probe_compare(const Probe& p, const uint8_t* b) {
  if (p.by_words) {
    const uint64_t v = load_be64(b) & p.mask;
    if (p.head != v) return p.head < v ? -1 : 1;
    return p.length <= 8 ? 0 : compare_bytes(p.key + 8, b + 8, p.length - 8);
  }
  if (p.numeric) return key_compare(p.key, b, kNumericKeyLength, true);
  if (p.length == 0) return -1;
  if (p.key[0] != b[0]) return p.key[0] < b[0] ? -1 : 1;
  return compare_bytes(p.key + 1, b + 1, p.length - 1);
}

inline void make_current(NdxIndex& x, uint16_t n, int i) {
  x.current_node = n;
  x.current_entry = i;
}

// The way from a node down to a leaf: the node at each level (the leaf
// last), the child position taken at each interior one, and an entry of
// the leaf.
struct Path {
  uint16_t node[kNdxMaxDepth + 2];
  uint8_t position[kNdxMaxDepth + 2];
  int levels;
  int entry;
};

// The leaf entry (x.key, record) below node n (not 0), with the way to it.
// Equal keys that another program left out of record order are looked for
// through their whole run, across leaves; false when there is no such
// entry.
bool locate_entry(NdxIndex& x, uint16_t n, uint16_t record, Path& path);

}  // namespace zev::ndx_detail

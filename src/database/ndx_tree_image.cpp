// The index B-tree: node cache, file open/create/close, search, steps in
// key order, insertion with splits, deletion with borrowing and merging,
// and the invariant checkers. Every node number read from the file is
// checked before it is followed, and every walk is bounded in depth, so a
// damaged file ends in error 51 instead of a wild read or an endless loop.
#include "database/ndx_tree.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/errors.h"
#include "platform/platform.h"

namespace zev {

namespace {

[[noreturn]] void fail(NdxIndex& x, int number) {
  x.failure->fail(number, x.name);
  std::abort();  // fail() never returns
}
// A file that cannot be an index of this form.
[[noreturn]] void damaged(NdxIndex& x) { fail(x, err::kRead); }

// ---- The file image ---------------------------------------------------------------

[[gnu::noinline]] void make_chunk(NdxIndex& x, NdxImageSlot& slot) {
  slot.chunk.reset(new NdxImageChunk);
  x.image_slots = std::max(x.image_slots, static_cast<int>(&slot - x.image) + 1);
}

// The slot of block n's chunk, whose chunk is made if it is not there.
inline NdxImageSlot* image_chunk(NdxIndex& x, uint16_t n) {
  NdxImageSlot& slot = x.image[n / kImageChunkBlocks];
  if (!slot.chunk) make_chunk(x, slot);
  return &slot;
}

uint8_t* image_block(const NdxImageSlot* c, uint16_t n) {
  return c->chunk->data + (n % kImageChunkBlocks) * kNdxBlockSize;
}

uint64_t image_bit(uint16_t n) { return uint64_t{1} << (n % kImageChunkBlocks); }

void reset_file_state(NdxIndex& x, int64_t position) {
  for (int c = 0; c < x.image_slots; ++c) {
    x.image[c].known = x.image[c].pending = 0;
    x.image[c].chunk.reset();
  }
  x.image_slots = 0;
  x.defer_writes = false;
  x.position = position;
}

void seek_to(NdxIndex& x, uint32_t offset) {
  if (x.position == offset) return;
  x.position = -1;
  if (x.platform->file_seek(x.handle, offset) < 0) fail(x, err::kSeek);
  x.position = offset;
}

void file_write_at(NdxIndex& x, uint16_t n, const uint8_t* data, int blocks) {
  seek_to(x, static_cast<uint32_t>(n) * kNdxBlockSize);
  const int32_t bytes = blocks * kNdxBlockSize;
  x.position = -1;
  if (x.platform->file_write(x.handle, data, static_cast<uint32_t>(bytes)) != bytes) fail(x, err::kWrite);
  x.position = static_cast<int64_t>(n) * kNdxBlockSize + bytes;
}

// Block n of the image goes to the file (during a build: will go, when the
// index closes).
void write_block(NdxIndex& x, uint16_t n) {
  NdxImageSlot* c = image_chunk(x, n);
  if (x.defer_writes)
    c->pending |= image_bit(n);
  else
    file_write_at(x, n, image_block(c, n), 1);
}

// Block n as the image holds it, read from the file the first time. The
// read takes with it the run of neighbours in n's chunk that the image
// does not hold yet, nodes only (1 to next free - 1): a walk or a run of
// searches then costs one read per chunk instead of one per node. Blocks
// the image holds are never read over (they may be changed nodes), and
// only blocks read in full become known; n itself must be.
uint8_t* load_block(NdxIndex& x, NdxImageSlot* c, uint16_t n) {
  uint8_t* block = image_block(c, n);
  if (c->known & image_bit(n)) return block;
  const uint32_t chunk_first = n - n % kImageChunkBlocks;
  const uint32_t low = std::max<uint32_t>(chunk_first, 1);
  const uint32_t high = std::min<uint32_t>(chunk_first + kImageChunkBlocks, ndx_next_free(x));
  uint32_t first = n, end = n + 1u;
  while (first > low && !(c->known & image_bit(static_cast<uint16_t>(first - 1)))) --first;
  while (end < high && !(c->known & image_bit(static_cast<uint16_t>(end)))) ++end;
  seek_to(x, first * kNdxBlockSize);
  x.position = -1;
  const uint32_t want = (end - first) * kNdxBlockSize;
  const int32_t got = x.platform->file_read(x.handle, image_block(c, static_cast<uint16_t>(first)), want);
  if (got < 0 || static_cast<uint32_t>(got) < (n + 1 - first) * kNdxBlockSize) fail(x, err::kRead);
  x.position = static_cast<int64_t>(first) * kNdxBlockSize + got;
  const uint32_t whole = first + static_cast<uint32_t>(got) / kNdxBlockSize;
  for (uint32_t b = first; b < whole; ++b) c->known |= image_bit(static_cast<uint16_t>(b));
  return block;
}

uint8_t* load_block(NdxIndex& x, uint16_t n) { return load_block(x, image_chunk(x, n), n); }

// A new node's block: zeros, written out at once.
uint8_t* fresh_block(NdxIndex& x, uint16_t n) {
  NdxImageSlot* c = image_chunk(x, n);
  uint8_t* block = image_block(c, n);
  std::memset(block, 0, kNdxBlockSize);
  write_block(x, n);
  c->known |= image_bit(n);
  return block;
}

// The blocks a build held back, in block order, each run of neighbours in
// one write.
void write_pending(NdxIndex& x) {
  for (int ci = 0; ci < x.image_slots; ++ci) {
    NdxImageSlot* c = &x.image[ci];
    int b = 0;
    while (c->pending != 0) {
      while (!(c->pending & (uint64_t{1} << b))) ++b;
      int e = b;
      while (e < kImageChunkBlocks && (c->pending & (uint64_t{1} << e))) ++e;
      const auto first = static_cast<uint16_t>(ci * kImageChunkBlocks + b);
      file_write_at(x, first, c->chunk->data + b * kNdxBlockSize, e - b);
      const uint64_t run = (e == kImageChunkBlocks ? ~uint64_t{0} : (uint64_t{1} << e) - 1) & ~((uint64_t{1} << b) - 1);
      c->pending &= ~run;
      b = e;
    }
  }
}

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

void set_root(NdxIndex& x, uint16_t n) { put_u16(x.header + kNdxRoot, n); }

// A new node's number; the next free number moves on at once.
uint16_t take_node_number(NdxIndex& x) {
  uint16_t n = ndx_next_free(x);
  if (n == 0xFFFF) fail(x, err::kWrite);  // the file cannot grow further
  return n;
}

uint8_t* new_node(NdxIndex& x, uint16_t n) {
  uint8_t* node = ndx_node(x, n);
  put_u16(x.header + kNdxNextFree, static_cast<uint16_t>(n + 1));
  return node;
}

// An existing node named by the file: a number outside 1 .. next free - 1
// cannot be one.
uint8_t* read_node(NdxIndex& x, uint16_t n) {
  if (n == 0 || n >= ndx_next_free(x)) damaged(x);
  return ndx_node(x, n);
}

int head_length(const NdxIndex& x) { return 2 + ndx_key_length(x); }

void set_right(const NdxIndex& x, uint8_t* e, uint16_t child) { put_u16(e + 2 + ndx_key_length(x), child); }

void set_count(uint8_t* node, int count) { node[kNodeCountAt] = static_cast<uint8_t>(count); }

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

// Eight bytes as a big-endian number: numbers order as the bytes do.
inline uint64_t load_be64(const uint8_t* p) {
  uint64_t u;
  std::memcpy(&u, p, 8);
  if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap64(u);
  return u;
}

Probe probe(const NdxIndex& x, const uint8_t* key) {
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

// Orders the search (key, record) against an entry; equal keys by record
// number in both directions.
int order_exact(const Probe& key, uint16_t record, const uint8_t* e) {
  int c = probe_compare(key, entry_key(e));
  if (c != 0) return c;
  uint16_t r = entry_record(e);
  return record > r ? 1 : record < r ? -1 : 0;
}

// Writes the pending entry at e.
void put_pending(NdxIndex& x, uint8_t* e) {
  put_u16(e, x.pending_record);
  std::memcpy(e + 2, x.key, ndx_key_length(x));
  set_right(x, e, x.pending_child);
}

// Stores the pending entry at position i of a node.
void store_pending(NdxIndex& x, uint8_t* node, int i) { put_pending(x, ndx_entry(x, node, i)); }

void make_current(NdxIndex& x, uint16_t n, int i) {
  x.current_node = n;
  x.current_entry = i;
}

void count_step(NdxIndex& x) {
  // A walk in one direction meets each entry at most once: more steps than
  // the file can hold entries means the tree leads round in a circle.
  uint32_t limit = static_cast<uint32_t>(ndx_next_free(x)) * ndx_max_entries(x) + 2;
  if (++x.steps > limit) damaged(x);
}

// The node next to the subtree that holds the leaf whose first entry is
// (key, record) (the key made ready as p), on the lowest level where there
// is one; 0 at either end.
// On equal keys the walk passes a separator only when the entry is greater
// than it: a leaf's first entry is always greater than the separator on
// its left and may equal the one on its right (a leaf of one entry), so
// the walk always chooses the subtree that holds the leaf.
uint16_t sibling(NdxIndex& x, NdxDirection d, uint16_t n, const Probe& p, uint16_t record, int depth) {
  if (depth > kNdxMaxDepth) damaged(x);
  uint8_t* node = read_node(x, n);
  if (node_is_leaf(node)) return 0;
  int count = node_count(node);
  uint16_t left = 0, child = node_leftmost(node);
  int i = 0;
  for (; i < count; ++i) {
    const uint8_t* e = ndx_entry(x, node, i);
    int c = probe_compare(p, entry_key(e));
    if (c == 0) c = record > entry_record(e) ? 1 : 0;
    if (c <= 0) break;
    left = child;
    child = entry_right(x, e);
  }
  uint16_t right = i == count ? 0 : entry_right(x, ndx_entry(x, node, i));
  uint16_t t = sibling(x, d, child, p, record, depth + 1);
  if (t != 0) return t;
  return d == NdxDirection::Forward ? right : left;
}

// Descends from node n to a leaf by leftmost pointers (forward) or by the
// right pointer of each last entry (backward); the leaf's first or last
// entry becomes current. Returns its record number, 0 for an empty leaf.
uint16_t descend(NdxIndex& x, uint16_t n, NdxDirection d) {
  for (int depth = 0;; ++depth) {
    if (depth > kNdxMaxDepth) damaged(x);
    uint8_t* node = read_node(x, n);
    int count = node_count(node);
    if (node_is_leaf(node)) {
      if (count == 0) return 0;
      int i = d == NdxDirection::Forward ? 0 : count - 1;
      make_current(x, n, i);
      return entry_record(ndx_entry(x, node, i));
    }
    if (d == NdxDirection::Forward) {
      n = node_leftmost(node);
    } else {
      if (count == 0) damaged(x);
      n = entry_right(x, ndx_entry(x, node, count - 1));
    }
  }
}

void neighbour(NdxIndex& x, NdxDirection d) {
  uint8_t key[256] = {};
  uint8_t* node = read_node(x, x.current_node);
  const uint8_t* e = ndx_entry(x, node, x.current_entry);
  std::memcpy(key, entry_key(e), ndx_key_length(x));
  uint16_t record = entry_record(e);
  uint16_t s = sibling(x, d, ndx_root(x), probe(x, key), record, 0);
  if (s == 0) {
    if (d == NdxDirection::Forward) {
      x.end_reached = true;
      x.current_entry = node_count(read_node(x, x.current_node)) - 1;
    } else {
      x.top_reached = true;
    }
    return;
  }
  if (descend(x, s, d) == 0) damaged(x);  // only the root may be an empty leaf
}

void insert_at(NdxIndex& x, uint16_t n, int depth);

void split(NdxIndex& x, uint16_t n, int i) {
  const int m = ndx_max_entries(x), h = m / 2, len = ndx_entry_length(x);
  uint16_t nn = take_node_number(x);
  Hold hold(x, n, nn);
  uint8_t* right = new_node(x, nn);
  uint8_t* node = ndx_node(x, n);
  const bool leaf = node_is_leaf(node);
  put_u16(right + kNodeLeftmostAt, leaf ? 0 : 1);
  // The M + 1 entries in order, the pending one at i: node n keeps the
  // first H + 1 positions, the new node takes the rest, and position H is
  // the separator (left in a leaf, moved up from an interior node).
  uint8_t all[2 * kNdxBlockSize];
  std::memcpy(all, ndx_entry(x, node, 0), i * len);
  put_pending(x, all + i * len);
  std::memcpy(all + (i + 1) * len, ndx_entry(x, node, i), (m - i) * len);
  std::memcpy(ndx_entry(x, node, 0), all, (h + 1) * len);
  std::memcpy(ndx_entry(x, right, 0), all + (h + 1) * len, (m - h) * len);
  set_count(node, leaf ? h + 1 : h);
  set_count(right, m - h);
  const uint8_t* sep = ndx_entry(x, node, h);
  put_u16(right + kNodeLeftmostAt, entry_right(x, sep));
  if (leaf) {
    if (i <= h)
      make_current(x, n, i);
    else
      make_current(x, nn, i - h - 1);
  }
  x.pending_record = entry_record(sep);
  std::memcpy(x.key, entry_key(sep), ndx_key_length(x));
  x.key[ndx_key_length(x)] = 0;
  x.pending_child = nn;
  ndx_mark_changed(x, n);
  ndx_mark_changed(x, nn);
}

void insert_at(NdxIndex& x, uint16_t n, int depth) {
  if (n == 0) return;
  if (depth > kNdxMaxDepth) damaged(x);
  uint8_t* node = read_node(x, n);
  if (node_count(node) == 0 && node_leftmost(node) != 0) {
    put_u16(node + kNodeLeftmostAt, 0);
    ndx_mark_changed(x, n);
  }
  const int count = node_count(node);
  const Probe p = probe(x, x.key);
  const uint16_t record = x.pending_record;
  const int len = ndx_entry_length(x);
  const uint8_t* e = node + kNodeEntriesAt;
  int i = 0;
  for (; i < count; ++i, e += len) {
    int c = probe_compare(p, entry_key(e));
    if (c == 0 && record > entry_record(e)) c = 1;
    if (c <= 0) break;
  }
  const uint16_t child = i == 0 ? node_leftmost(node) : entry_right(x, e - len);
  insert_at(x, child, depth + 1);
  if (x.pending_record == 0) return;
  node = read_node(x, n);
  const int c = node_count(node);
  if (c < ndx_max_entries(x)) {
    const int len = ndx_entry_length(x);
    std::memmove(ndx_entry(x, node, i + 1), ndx_entry(x, node, i), (c - i) * len);
    store_pending(x, node, i);
    set_count(node, c + 1);
    if (node_is_leaf(node)) make_current(x, n, i);
    ndx_mark_changed(x, n);
    x.pending_record = 0;
    return;
  }
  split(x, n, i);
}

void copy_entries(const NdxIndex& x, uint8_t* to, int to_i, uint8_t* from, int from_i, int count) {
  if (count > 0) std::memmove(ndx_entry(x, to, to_i), ndx_entry(x, from, from_i), count * ndx_entry_length(x));
}

// Child c at position i of p has fallen below H entries: borrow from a
// sibling or merge with it. Returns the parent's underflow.
bool rebalance(NdxIndex& x, uint16_t p, uint16_t c, int i) {
  const int m = ndx_max_entries(x), h = m / 2, head = head_length(x);
  uint8_t* pn = read_node(x, p);
  const int pc = node_count(pn);
  if (i < pc) {
    const uint16_t r = entry_right(x, ndx_entry(x, pn, i));
    Hold hold(x, p, c, r);
    uint8_t* rn = read_node(x, r);
    uint8_t* cn = read_node(x, c);
    pn = read_node(x, p);
    const int cc = node_count(cn), rc = node_count(rn);
    const bool interior = !node_is_leaf(cn);
    const int k = (rc - h + 1) / 2;
    uint8_t* sep = ndx_entry(x, pn, i);
    if (k > 0) {
      if (interior) {
        uint8_t* down = ndx_entry(x, cn, cc);
        std::memcpy(down, sep, head);
        set_right(x, down, node_leftmost(rn));
        copy_entries(x, cn, cc + 1, rn, 0, k - 1);
        std::memcpy(sep, ndx_entry(x, rn, k - 1), head);
        put_u16(rn + kNodeLeftmostAt, entry_right(x, ndx_entry(x, rn, k - 1)));
      } else {
        copy_entries(x, cn, cc, rn, 0, k);
        std::memcpy(sep, ndx_entry(x, rn, k - 1), head);
      }
      copy_entries(x, rn, 0, rn, k, rc - k);
      set_count(cn, cc + k);
      set_count(rn, rc - k);
      ndx_mark_changed(x, p);
      ndx_mark_changed(x, c);
      ndx_mark_changed(x, r);
      return false;
    }
    if (cc + rc + (interior ? 1 : 0) > m) damaged(x);
    if (interior) {
      uint8_t* down = ndx_entry(x, cn, cc);
      std::memcpy(down, sep, head);
      set_right(x, down, node_leftmost(rn));
      copy_entries(x, cn, cc + 1, rn, 0, rc);
      set_count(cn, cc + 1 + rc);
    } else {
      copy_entries(x, cn, cc, rn, 0, rc);
      set_count(cn, cc + rc);
    }
    copy_entries(x, pn, i, pn, i + 1, pc - i - 1);
    set_count(pn, pc - 1);
    ndx_mark_changed(x, p);
    ndx_mark_changed(x, c);
    return pc - 1 < h;
  }
  if (i == 0 || i > pc) damaged(x);  // a parent without entries, or no such child
  const uint16_t l = i == 1 ? node_leftmost(pn) : entry_right(x, ndx_entry(x, pn, i - 2));
  Hold hold(x, p, c, l);
  uint8_t* ln = read_node(x, l);
  uint8_t* cn = read_node(x, c);
  pn = read_node(x, p);
  const int cc = node_count(cn), lcount = node_count(ln);
  const bool interior = !node_is_leaf(cn);
  const int k = (lcount - h + 1) / 2;
  uint8_t* sep = ndx_entry(x, pn, i - 1);
  if (k > 0) {
    copy_entries(x, cn, k, cn, 0, cc);
    const int lc = lcount - k;
    if (interior) {
      uint8_t* down = ndx_entry(x, cn, k - 1);
      std::memcpy(down, sep, head);
      set_right(x, down, node_leftmost(cn));
      copy_entries(x, cn, 0, ln, lc + 1, k - 1);
      put_u16(cn + kNodeLeftmostAt, entry_right(x, ndx_entry(x, ln, lc)));
      std::memcpy(sep, ndx_entry(x, ln, lc), head);
    } else {
      copy_entries(x, cn, 0, ln, lc, k);
      std::memcpy(sep, ndx_entry(x, ln, lc - 1), head);
    }
    set_count(ln, lc);
    set_count(cn, cc + k);
    ndx_mark_changed(x, p);
    ndx_mark_changed(x, c);
    ndx_mark_changed(x, l);
    return false;
  }
  if (cc + lcount + (interior ? 1 : 0) > m) damaged(x);
  if (interior) {
    uint8_t* down = ndx_entry(x, ln, lcount);
    std::memcpy(down, sep, head);
    set_right(x, down, node_leftmost(cn));
    copy_entries(x, ln, lcount + 1, cn, 0, cc);
    set_count(ln, lcount + 1 + cc);
  } else {
    copy_entries(x, ln, lcount, cn, 0, cc);
    set_count(ln, lcount + cc);
  }
  set_count(pn, pc - 1);
  ndx_mark_changed(x, p);
  ndx_mark_changed(x, l);
  return pc - 1 < h;
}

// Removes the last entry of the rightmost leaf under a and writes it over
// entry i of p (keeping p's right pointer there). Returns a's underflow.
bool take_last(NdxIndex& x, uint16_t a, uint16_t p, int i, int depth) {
  if (depth > kNdxMaxDepth) damaged(x);
  uint8_t* node = read_node(x, a);
  const int count = node_count(node);
  if (count == 0) damaged(x);
  const uint8_t* last = ndx_entry(x, node, count - 1);
  const uint16_t rc = entry_right(x, last);
  if (rc != 0) {
    if (take_last(x, rc, p, i, depth + 1)) return rebalance(x, a, rc, count);
    return false;
  }
  uint8_t moved[2 + 256];
  std::memcpy(moved, last, head_length(x));
  set_count(node, count - 1);
  ndx_mark_changed(x, a);
  uint8_t* pn = read_node(x, p);
  std::memcpy(ndx_entry(x, pn, i), moved, head_length(x));
  ndx_mark_changed(x, p);
  return count - 1 < ndx_max_entries(x) / 2;
}

bool delete_at(NdxIndex& x, uint16_t n, int depth) {
  if (n == 0) return false;
  if (depth > kNdxMaxDepth) damaged(x);
  uint8_t* node = read_node(x, n);
  const int count = node_count(node);
  uint16_t child = node_leftmost(node);
  const Probe p = probe(x, x.key);
  int i = 0;
  bool match = false;
  for (; i < count; ++i) {
    const uint8_t* e = ndx_entry(x, node, i);
    int c = order_exact(p, x.pending_record, e);
    if (c == 0) match = true;
    if (c <= 0) break;
    child = entry_right(x, e);
  }
  if (!match) {
    if (delete_at(x, child, depth + 1)) return rebalance(x, n, child, i);
    return false;
  }
  if (child != 0) {
    // The entry is also a separator: the copy in the leaf is the last entry
    // of its left subtree. Its removal may leave that rightmost leaf short,
    // which is repaired here like any other child's.
    if (take_last(x, child, n, i, depth + 1)) return rebalance(x, n, child, i);
    return false;
  }
  copy_entries(x, node, i, node, i + 1, count - i - 1);
  set_count(node, count - 1);
  ndx_mark_changed(x, n);
  return count - 1 < ndx_max_entries(x) / 2;
}

}  // namespace

// ---- Cache ------------------------------------------------------------------------

void ndx_cache_reset(NdxIndex& x) {
  for (int i = 0; i < kNodeCacheSize; ++i) {
    x.node[i] = 0;
    x.age[i] = 0;
    x.born[i] = 0;
    x.data[i] = nullptr;
  }
  x.used = 0;
  x.lookups = 0;
  x.exempt = 0;
  x.current_node = 0;
  x.current_entry = 0;
}

namespace {

// The age of the entry at position i after the look-ups so far.
inline int age_now(const NdxIndex& x, int i) {
  if (x.node[i] == x.exempt) return x.age[i] & kAgeCountMask;
  const uint64_t passed = x.lookups - x.born[i];
  return passed >= kAgeCountMask ? kAgeCountMask : static_cast<int>(passed);
}

// The current node has changed since the last look-up: the entry that held
// the old one starts to age from the age it kept, the one holding the new
// one keeps the age it has reached.
[[gnu::noinline]] void move_exempt(NdxIndex& x) {
  for (int i = 0; i < x.used; ++i) {
    if (x.node[i] == x.exempt) {
      x.born[i] = x.lookups - (x.age[i] & kAgeCountMask);
      x.age[i] &= kAgeChanged;
    } else if (x.node[i] == x.current_node) {
      x.age[i] = static_cast<uint16_t>((x.age[i] & kAgeChanged) | age_now(x, i));
    }
  }
  x.exempt = x.current_node;
}

// A node read from the file must not hold more than M entries.
bool block_fits(const NdxIndex& x, const uint8_t* block) { return node_count(block) <= ndx_max_entries(x); }

// A build's node, used in place in the file image. The cache decides only
// when a changed node reaches the file, and nothing a build changes does
// so before it closes, so a build has no use for it.
uint8_t* image_node(NdxIndex& x, uint16_t n, bool fresh) {
  if (fresh) return fresh_block(x, n);
  uint8_t* block = load_block(x, n);
  if (!block_fits(x, block)) damaged(x);
  return block;
}

}  // namespace

uint8_t* ndx_node(NdxIndex& x, uint16_t n) {
  const bool fresh = n >= ndx_next_free(x);
  if (x.defer_writes) return image_node(x, n, fresh);
  if (x.current_node != x.exempt) move_exempt(x);
  const int used = x.used;
  const uint64_t now = ++x.lookups;
  for (int i = 0; i < used; ++i)
    if (x.node[i] == n) {
      x.age[i] &= kAgeChanged;
      x.born[i] = now;
      return x.data[i];
    }
  // A miss. A block the image holds starts on its way to the processor's
  // cache now, while the victim is chosen: the caller reads it next.
  NdxImageSlot* chunk = image_chunk(x, n);
  uint8_t* const bytes = image_block(chunk, n);
  const bool held_in_image = (chunk->known & image_bit(n)) != 0;
  if (held_in_image) {
    static_assert(kNdxBlockSize == 8 * 64);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + 128);
    __builtin_prefetch(bytes + 192);
    __builtin_prefetch(bytes + 256);
    __builtin_prefetch(bytes + 320);
    __builtin_prefetch(bytes + 384);
    __builtin_prefetch(bytes + 448);
  }
  int v = used;  // the first free entry, else the oldest one not held
  if (used == kNodeCacheSize) {
    v = 0;
    int best = -1;
    const uint16_t h0 = x.held[0], h1 = x.held[1], h2 = x.held[2], h3 = x.held[3];
    // age_now of each entry, with the exempt node read once.
    const uint16_t exempt = x.exempt;
    auto age_of = [&x, now, exempt](int i) {
      const uint64_t passed = now - x.born[i];
      const int age = passed >= kAgeCountMask ? kAgeCountMask : static_cast<int>(passed);
      return x.node[i] == exempt ? x.age[i] & kAgeCountMask : age;
    };
    if ((h0 | h1 | h2 | h3) == 0) {
      // Nothing held, the common case: every entry is a candidate.
#pragma GCC unroll 6
      for (int i = 0; i < kNodeCacheSize; ++i) {
        const int age = age_of(i);
        if (age > best) {
          best = age;
          v = i;
        }
      }
    } else {
      for (int i = 0; i < kNodeCacheSize; ++i) {
        const uint16_t holds = x.node[i];
        if (holds == h0 || holds == h1 || holds == h2 || holds == h3) continue;
        const int age = age_of(i);
        if (age > best) {
          best = age;
          v = i;
        }
      }
    }
  }
  if (x.node[v] != 0 && (x.age[v] & kAgeChanged)) write_block(x, x.node[v]);
  // Named and clean before the read: a failed read leaves nothing that
  // closing would write.
  if (v == x.used) ++x.used;
  x.node[v] = n;
  x.age[v] = 0;
  x.born[v] = now;
  x.data[v] = bytes;
  if (fresh) return fresh_block(x, n);
  const uint8_t* block = held_in_image ? bytes : load_block(x, chunk, n);
  if (!block_fits(x, block)) {
    // Keep the in-use entries a prefix: the freed entry moves to the end.
    for (int at = v; at + 1 < kNodeCacheSize; ++at) {
      x.node[at] = x.node[at + 1];
      x.age[at] = x.age[at + 1];
      x.born[at] = x.born[at + 1];
      x.data[at] = x.data[at + 1];
    }
    x.node[kNodeCacheSize - 1] = 0;
    x.age[kNodeCacheSize - 1] = 0;
    x.born[kNodeCacheSize - 1] = 0;
    x.data[kNodeCacheSize - 1] = nullptr;
    --x.used;
    damaged(x);
  }
  return x.data[v];
}

void ndx_mark_changed(NdxIndex& x, uint16_t n) {
  if (x.defer_writes) {
    NdxImageSlot& c = x.image[n / kImageChunkBlocks];
    c.pending |= image_bit(n) & c.known;
    return;
  }
  for (int i = 0; i < x.used; ++i)
    if (x.node[i] == n) {
      x.age[i] |= kAgeChanged;
      return;
    }
}

// ---- Files --------------------------------------------------------------------------

void ndx_file_open(NdxIndex& x) {
  put_u16(x.header, kNdxClosed);
  x.handle = x.platform->file_open(x.name, FileMode::ReadWrite);
  if (x.handle < 0) fail(x, err::kOpen);
  uint8_t h[kNdxBlockSize];
  bool ok = x.platform->file_read(x.handle, h, kNdxBlockSize) == kNdxBlockSize;
  if (ok) {
    const int key = h[kNdxKeyPlus2] - 2, len = h[kNdxEntryLength], m = h[kNdxMaxEntries];
    const uint16_t root = get_u16(h + kNdxRoot), next = get_u16(h + kNdxNextFree);
    ok = get_u16(h) == 0 && key >= 1 && key <= kNdxMaxKeyLength && len == key + 4 && m >= 2 &&
         kNodeEntriesAt + m * len <= kNdxBlockSize && next >= 1 && root < next &&
         (h[kNdxNumericLength] == 0 || key == kNumericKeyLength) &&
         std::memchr(h + kNdxExpression, 0, kNdxBlockSize - kNdxExpression) != nullptr;
  }
  if (!ok) {
    x.platform->file_close(x.handle);
    x.handle = -1;
    fail(x, err::kRead);
  }
  std::memcpy(x.header, h, kNdxBlockSize);
  ndx_cache_reset(x);
  reset_file_state(x, kNdxBlockSize);
  std::memset(x.key, 0, sizeof x.key);
  x.pending_record = x.pending_child = 0;
  x.steps = 0;
}

void ndx_file_create(NdxIndex& x, const char* expression, int key_length, int numeric_length) {
  put_u16(x.header, kNdxClosed);
  uint8_t h[kNdxBlockSize] = {};
  put_u16(h + kNdxRoot, 0);
  put_u16(h + kNdxNextFree, 1);
  h[kNdxKeyPlus2] = static_cast<uint8_t>(key_length + 2);
  h[kNdxEntryLength] = static_cast<uint8_t>(key_length + 4);
  h[kNdxMaxEntries] = static_cast<uint8_t>((kNdxBlockSize - kNodeEntriesAt) / (key_length + 4));
  h[kNdxNumericLength] = static_cast<uint8_t>(numeric_length);
  std::strncpy(reinterpret_cast<char*>(h + kNdxExpression), expression, kNdxBlockSize - kNdxExpression - 1);
  x.handle = x.platform->file_create(x.name);
  if (x.handle < 0) fail(x, err::kCreate);
  if (x.platform->file_write(x.handle, h, kNdxBlockSize) != kNdxBlockSize) {
    x.platform->file_close(x.handle);
    x.handle = -1;
    fail(x, err::kWrite);
  }
  std::memcpy(x.header, h, kNdxBlockSize);
  ndx_cache_reset(x);
  reset_file_state(x, kNdxBlockSize);
  std::memset(x.key, 0, sizeof x.key);
  x.pending_record = x.pending_child = 0;
  x.steps = 0;
}

void ndx_file_close(NdxIndex& x) {
  if (!ndx_is_open(x)) return;
  for (int i = 0; i < x.used; ++i) {
    if (x.age[i] & kAgeChanged) {
      write_block(x, x.node[i]);
      x.age[i] &= kAgeCountMask;
    }
  }
  write_pending(x);
  x.position = -1;
  if (x.platform->file_seek(x.handle, 0) < 0) fail(x, err::kSeek);
  if (x.platform->file_write(x.handle, x.header, kNdxBlockSize) != kNdxBlockSize) fail(x, err::kWrite);
  ndx_file_abandon(x);
  if (x.platform->file_close(x.handle) < 0) {
    x.handle = -1;
    fail(x, err::kClose);
  }
  x.handle = -1;
}

void ndx_file_abandon(NdxIndex& x) {
  put_u16(x.header, kNdxClosed);
  // The cache's nodes lie in the image, which goes with the file.
  ndx_cache_reset(x);
  reset_file_state(x, -1);
}

void ndx_defer_writes(NdxIndex& x) { x.defer_writes = true; }

// ---- Keys -------------------------------------------------------------------------------

int key_compare(const uint8_t* a, const uint8_t* b, int key_length, bool numeric) {
  if (numeric) {
    const bool na = (a[0] & 0x80) != 0, nb = (b[0] & 0x80) != 0;
    if (na != nb) return na ? -1 : 1;
    const uint8_t* p = na ? b : a;
    const uint8_t* q = na ? a : b;
    for (int i = 0; i < kNumericKeyLength; ++i)
      if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return 0;
  }
  if (key_length <= 0 || a[0] == 0) return -1;
  for (int i = 0; i < key_length && a[i] != 0; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int ndx_compare(const NdxIndex& x, const uint8_t* a, const uint8_t* b) {
  return key_compare(a, b, ndx_key_length(x), ndx_numeric(x));
}

// ---- Search and steps ------------------------------------------------------------------

namespace {

// Where the walk of a node's entries stops in ndx_search: the first entry
// not below the search (key, record r; r = 0: key only), and whether it is
// equal to it; count, and not equal, when every entry is below.
struct Stop {
  int at;
  bool equal;
};

// The kinds of key a search walks nodes for: bytes one at a time, or the
// first eight as a number (all eight compared, or fewer, masked).
enum class Scan { Bytes, Head, FullHead };

template <Scan kScan>
inline Stop scan_node(const Probe& p, uint16_t r, const uint8_t* e, int count, int len) {
  for (int i = 0; i < count; ++i, e += len) {
    int c;
    if constexpr (kScan == Scan::Bytes) {
      c = probe_compare(p, entry_key(e));
    } else {
      // Entries whose first compared bytes are below the search key's are
      // below it: passed with one comparison each.
      uint64_t v = 0;
      for (; i < count; ++i, e += len) {
        v = load_be64(entry_key(e));
        if constexpr (kScan == Scan::Head) v &= p.mask;
        if (v >= p.head) break;
      }
      if (i == count) break;
      if (v != p.head) return Stop{i, false};
      c = p.length <= 8 ? 0 : compare_bytes(p.key + 8, entry_key(e) + 8, p.length - 8);
    }
    if (c == 0 && r != 0) c = r > entry_record(e) ? 1 : r < entry_record(e) ? -1 : 0;
    if (c <= 0) return Stop{i, c == 0};
  }
  return Stop{count, false};
}

template <Scan kScan>
uint16_t search_from(NdxIndex& x, uint16_t n, const Probe& p, uint16_t r) {
  const int len = ndx_entry_length(x);
  for (int depth = 0;; ++depth) {
    if (n == 0) return 0;
    if (depth > kNdxMaxDepth) damaged(x);
    const uint8_t* node = read_node(x, n);
    const int count = node_count(node);
    if (count == 0) return 0;
    const uint8_t* first = node + kNodeEntriesAt;
    const Stop stop = scan_node<kScan>(p, r, first, count, len);
    if (stop.equal && node_is_leaf(node)) {
      make_current(x, n, stop.at);
      return entry_record(first + stop.at * len);
    }
    // The child after the last entry passed.
    n = stop.at == 0 ? node_leftmost(node) : entry_right(x, first + (stop.at - 1) * len);
  }
}

}  // namespace

uint16_t ndx_search(NdxIndex& x, uint16_t n) {
  const Probe p = probe(x, x.key);
  x.steps = 0;
  const uint16_t r = x.pending_record;
  if (!p.by_words) return search_from<Scan::Bytes>(x, n, p, r);
  return p.length >= 8 ? search_from<Scan::FullHead>(x, n, p, r) : search_from<Scan::Head>(x, n, p, r);
}

uint16_t ndx_search_first(NdxIndex& x) {
  x.pending_record = 0;
  uint16_t found = ndx_search(x, ndx_root(x));
  if (found != 0) return found;
  // The walk ends in the leaf where the key would stand. If every entry of
  // that leaf is below the key, the first entry of the next leaf is the
  // next one in key order: a separator that outlived its entry can steer
  // the walk left of a match that begins the next leaf.
  uint16_t n = ndx_root(x), leaf = 0;
  const Probe p = probe(x, x.key);
  for (int depth = 0; n != 0; ++depth) {
    if (depth > kNdxMaxDepth) damaged(x);
    uint8_t* node = read_node(x, n);
    const int count = node_count(node);
    if (count == 0) return 0;
    uint16_t child = node_leftmost(node);
    int i = 0;
    for (; i < count; ++i) {
      const uint8_t* e = ndx_entry(x, node, i);
      if (probe_compare(p, entry_key(e)) <= 0) break;
      child = entry_right(x, e);
    }
    if (node_is_leaf(node)) {
      if (i < count) return 0;
      leaf = n;
      break;
    }
    n = child;
  }
  if (leaf == 0) return 0;
  uint8_t key[256] = {};
  uint8_t* node = read_node(x, leaf);
  const uint8_t* first = ndx_entry(x, node, 0);
  std::memcpy(key, entry_key(first), ndx_key_length(x));
  uint16_t s = sibling(x, NdxDirection::Forward, ndx_root(x), probe(x, key), entry_record(first), 0);
  if (s == 0) return 0;
  uint16_t saved_node = x.current_node;
  int saved_entry = x.current_entry;
  uint16_t r = descend(x, s, NdxDirection::Forward);
  if (r != 0 && ndx_compare(x, x.key, ndx_current_key(x)) == 0) return r;
  x.current_node = saved_node;
  x.current_entry = saved_entry;
  return 0;
}

uint16_t ndx_first(NdxIndex& x) {
  x.steps = 0;
  uint16_t root = ndx_root(x);
  if (root == 0 || node_count(read_node(x, root)) == 0) return 0;
  return descend(x, root, NdxDirection::Forward);
}

uint16_t ndx_last(NdxIndex& x) {
  x.steps = 0;
  uint16_t root = ndx_root(x);
  if (root == 0 || node_count(read_node(x, root)) == 0) return 0;
  return descend(x, root, NdxDirection::Backward);
}

uint16_t ndx_current_record(NdxIndex& x) {
  if (x.current_node == 0) return 0;
  uint8_t* node = read_node(x, x.current_node);
  if (x.current_entry < 0 || x.current_entry >= node_count(node)) return 0;
  return entry_record(ndx_entry(x, node, x.current_entry));
}

const uint8_t* ndx_current_key(NdxIndex& x) {
  if (x.current_node == 0) return nullptr;
  uint8_t* node = read_node(x, x.current_node);
  if (x.current_entry < 0 || x.current_entry >= node_count(node)) return nullptr;
  return entry_key(ndx_entry(x, node, x.current_entry));
}

uint16_t ndx_step(NdxIndex& x, NdxDirection d) {
  x.end_reached = x.top_reached = false;
  const bool forward = d == NdxDirection::Forward;
  if (x.current_node == 0) {
    (forward ? x.end_reached : x.top_reached) = true;
    return 0;
  }
  uint8_t* node = read_node(x, x.current_node);
  const int count = node_count(node);
  if (count == 0 || x.current_entry >= count) {
    (forward ? x.end_reached : x.top_reached) = true;
    x.current_node = 0;
    return 0;
  }
  count_step(x);
  if (forward ? x.current_entry == count - 1 : x.current_entry == 0) {
    x.current_entry = 0;
    neighbour(x, d);
  } else {
    x.current_entry += forward ? 1 : -1;
  }
  return ndx_current_record(x);
}

// ---- Changes ------------------------------------------------------------------------------

void ndx_insert(NdxIndex& x, uint16_t n) { insert_at(x, n, 0); }

void ndx_grow_root(NdxIndex& x) {
  if (x.pending_record == 0) return;
  const uint16_t old_root = ndx_root(x);
  const uint16_t nn = take_node_number(x);
  uint8_t* node = new_node(x, nn);
  set_count(node, 1);
  put_u16(node + kNodeLeftmostAt, old_root);
  store_pending(x, node, 0);
  if (old_root == 0) make_current(x, nn, 0);
  ndx_mark_changed(x, nn);
  set_root(x, nn);
  x.pending_record = 0;
}

bool ndx_delete(NdxIndex& x, uint16_t n) { return delete_at(x, n, 0); }

void ndx_add_entry(NdxIndex& x, uint16_t record) {
  x.pending_record = record;
  x.pending_child = 0;
  x.steps = 0;
  ndx_insert(x, ndx_root(x));
  ndx_grow_root(x);
}

void ndx_remove_entry(NdxIndex& x, uint16_t record) {
  x.pending_record = record;
  const uint16_t root = ndx_root(x);
  if (ndx_delete(x, root)) {
    uint8_t* node = read_node(x, root);
    if (node_count(node) == 0) set_root(x, node_leftmost(node));
  }
  x.current_node = 0;
  x.pending_record = 0;
}

// ---- Checks ---------------------------------------------------------------------------------

namespace {

struct Checker {
  Checker(NdxIndex& index, bool check_fill) : x(index), fill(check_fill) {}
  NdxIndex& x;
  bool fill;
  int leaf_depth = -1;
  std::vector<int> seen;  // per record: leaf entries
  std::vector<bool> visited;
  std::string why;

  // a < b in entry order (key, then record number).
  int order(const uint8_t* a, const uint8_t* b) {
    int c = ndx_compare(x, entry_key(a), entry_key(b));
    if (c != 0) return c;
    return entry_record(a) < entry_record(b) ? -1 : entry_record(a) > entry_record(b) ? 1 : 0;
  }

  bool walk(uint16_t n, int depth, const uint8_t* lo, const uint8_t* hi) {
    if (n == 0 || n >= ndx_next_free(x)) return (why = "node number out of range"), false;
    if (depth > kNdxMaxDepth || visited[n]) return (why = "a node is reached twice"), false;
    visited[n] = true;
    const int len = ndx_entry_length(x), m = ndx_max_entries(x);
    const uint8_t* buffer = ndx_node(x, n);
    std::vector<uint8_t> node(buffer, buffer + kNdxBlockSize);
    const int count = node_count(node.data());
    const bool leaf = node_is_leaf(node.data());
    if (count > m) return (why = "node " + std::to_string(n) + " holds more than M entries"), false;
    if (fill && n != ndx_root(x) && count < m / 2)
      return (why = "node " + std::to_string(n) + " holds fewer than M / 2 entries"), false;
    if (!leaf && n != ndx_root(x) && count == 0) return (why = "empty interior node"), false;
    auto entry = [&](int i) { return node.data() + kNodeEntriesAt + i * len; };
    for (int i = 0; i < count; ++i) {
      if (i > 0 && order(entry(i - 1), entry(i)) >= 0)
        return (why = "entries out of order in node " + std::to_string(n)), false;
      if (lo && order(lo, entry(i)) >= 0)
        return (why = "entry not above the separator on its left in node " + std::to_string(n)), false;
      if (hi && order(entry(i), hi) > 0)
        return (why = "entry above the separator on its right in node " + std::to_string(n)), false;
    }
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) return (why = "leaves at different depths"), false;
      for (int i = 0; i < count; ++i) {
        uint16_t r = entry_record(entry(i));
        if (r >= seen.size()) seen.resize(r + 1);
        ++seen[r];
        if (entry_right(x, entry(i)) != 0) return (why = "leaf entry with a child"), false;
      }
      return true;
    }
    for (int j = 0; j <= count; ++j) {
      uint16_t child = j == 0 ? node_leftmost(node.data()) : entry_right(x, entry(j - 1));
      if (!walk(child, depth + 1, j == 0 ? lo : entry(j - 1), j == count ? hi : entry(j))) return false;
    }
    return true;
  }
};

}  // namespace

std::string ndx_check_invariants(NdxIndex& x, int record_count, bool fill) {
  if (!ndx_is_open(x)) return "index not open";
  Checker ck(x, fill);
  ck.visited.assign(ndx_next_free(x) + 1u, false);
  const uint16_t root = ndx_root(x);
  if (root != 0 && !ck.walk(root, 0, nullptr, nullptr)) return ck.why;
  if (record_count >= 0) {
    ck.seen.resize(std::max<size_t>(ck.seen.size(), record_count + 1u));
    if (ck.seen[0] != 0) return "an entry for record 0";
    for (size_t r = 1; r < ck.seen.size(); ++r) {
      int want = static_cast<int>(r) <= record_count ? 1 : 0;
      if (ck.seen[r] != want)
        return "record " + std::to_string(r) + " has " + std::to_string(ck.seen[r]) + " entries";
    }
  }
  for (int i = ndx_key_length(x) + 1; i < static_cast<int>(sizeof x.key); ++i)
    if (x.key[i] != 0) return "a byte past the key and its terminator in the key buffer";
  std::string cache = ndx_check_cache(x);
  return cache;
}

std::string ndx_check_cache(const NdxIndex& x) {
  if (x.used < 0 || x.used > kNodeCacheSize) return "a count of entries in use beyond the cache";
  for (int i = 0; i < kNodeCacheSize; ++i) {
    if (x.node[i] == 0) {
      if (i < x.used) return "a free cache entry among the entries in use";
      if (x.age[i] != 0 || x.data[i] != nullptr) return "a free cache entry with an age or bytes";
      continue;
    }
    if (i >= x.used) return "a cache entry in use after a free one";
    if (x.node[i] >= ndx_next_free(x)) return "a cached node at or above the next free number";
    if (x.node[i] != x.exempt && (x.age[i] & kAgeCountMask) != 0)
      return "an age kept in an entry that does not hold the current node";
    const NdxImageChunk* chunk = x.image[x.node[i] / kImageChunkBlocks].chunk.get();
    if (!chunk || x.data[i] != chunk->data + (x.node[i] % kImageChunkBlocks) * kNdxBlockSize)
      return "a cached node whose bytes are not its block of the image";
    for (int j = 0; j < i; ++j)
      if (x.node[j] == x.node[i]) return "a node cached twice";
  }
  return "";
}

}  // namespace zev

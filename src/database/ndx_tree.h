// The index file (.NDX) and its B-tree: the file format, the node cache,
// searching and stepping in key order, inserting with node splits, deleting
// with borrowing and merging. This layer knows keys only as bytes and
// records only as numbers; building keys from records and the commands
// live in ndx_area.h and key_expr.h. The operations have a file each:
// ndx_tree_image.cpp (the file image, the node cache, opening and closing),
// ndx_tree_search.cpp (key order, search, steps and the way down to an
// entry), ndx_tree_insert.cpp, ndx_tree_delete.cpp and ndx_tree_check.cpp
// (the invariant checkers).
//
// File: 512-byte blocks, block n at n x 512; numbers unsigned 16-bit
// little-endian (database/coding.h).
//
// Header (block 0):
//   offset  width  content
//   0       2      0
//   2       2      root node number; 0 while the tree is empty
//   4       2      next free node number (1 in a new index); only grows
//   6       1      key length + 2
//   7       1      entry length = key length + 4
//   8       1      M, the most entries a node holds = 509 / entry length
//   9       1      numeric key: the key field's length; 0 for character keys
//   10      ...    the key expression as given to INDEX ON, 0-terminated
//   after   -      not interpreted
//
// Node (block n >= 1):
//   0       1      entry count c, 0 to M
//   1       2      leftmost child: the subtree before entry 0; 0 in a leaf
//   3       c x E  the entries, ascending (E = entry length)
//   after   -      not interpreted
//
// Entry:
//   0       2      record number
//   2       K      key bytes, not terminated (K = key length)
//   2 + K   2      right child: the subtree between this entry and the
//                  next; 0 in a leaf
//
// Entries are ordered by key, then by record number. The child at position
// i of a node is the leftmost child for i = 0, else the right child of
// entry i - 1. Files that other programs wrote may hold runs of equal keys
// whose record numbers do not ascend; every operation that looks for one
// record's entry, or for the way down to a leaf, copes with them.
//
// Tree invariants (ndx_check_invariants):
//   1. Every record has exactly one entry in a leaf; leaf entries ascend in
//      (key, record number) order; all leaves lie at the same depth.
//   2. An interior entry is a separator: not less than any entry of the
//      subtree on its left, less than every entry of the subtree on its
//      right. It may outlive the leaf entry it was copied from.
//   3. Every node but the root holds at least H = M / 2 entries after a
//      completed change, and no node more than M.
//   4. Node numbers are never reused: the next free number only grows.
//
// The file image (beneath the cache): every block this index has read or
// made since it was opened, kept in memory, so that a cache miss on a block
// seen before reads nothing; the cache's nodes are their blocks in the
// image. A miss on a block it does not hold reads, in the same read, the
// neighbours around it in its chunk that it does not hold either. While an
// index is open it is its file's only reader and writer, so a block of the
// image agrees with the file unless it is a changed node in the cache, or
// a block a build has not yet written: during a build the file's header
// still shows an empty tree and nothing else in the file is interpreted,
// so the build works on its nodes in the image, without the cache, and
// they go out in block order when it closes.
//
// Node cache invariants (ndx_check_cache):
//   1. The entries in use are positions 0 to used - 1; a free entry has
//      node 0, age 0 and no bytes; every node number in use is distinct,
//      at least 1 and below the next free node number, and its bytes are
//      its block in the file image.
//   2. An entry's age is the number of cache look-ups since its node was
//      last used, not counting look-ups made while it held the current
//      entry's node, and at most 0x7FFF. Bit 15 of `age` is the changed
//      mark. The entry holding `exempt` (the current entry's node at the
//      last look-up) keeps its age in the low 15 bits; for every other
//      entry those bits are 0 and the age is lookups - `born`, the count
//      of look-ups the entry would have aged through (at most 0x7FFF).
//      So a hit changes one entry, not every entry.
//   3. The file is read only on a miss of a block the image does not
//      hold, and a changed node is written back when it leaves the cache
//      and when the index closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/coding.h"
#include "database/file_names.h"

namespace zev {

class Platform;

constexpr int kNdxBlockSize = 512;
constexpr int kNdxRoot = 2, kNdxNextFree = 4, kNdxKeyPlus2 = 6, kNdxEntryLength = 7, kNdxMaxEntries = 8,
              kNdxNumericLength = 9, kNdxExpression = 10;
constexpr int kNodeCountAt = 0, kNodeLeftmostAt = 1, kNodeEntriesAt = 3;
constexpr int kNumericKeyLength = 6;
// The longest key: M must be at least 2 for splits to work (entry length
// at most 254).
constexpr int kNdxMaxKeyLength = 250;
// First word of the header image while no index is open.
constexpr uint16_t kNdxClosed = 0xFFFF;
// Deeper than any tree of 65,534 records can grow (M >= 2, H >= 1): a walk
// that goes further has met a cycle.
constexpr int kNdxMaxDepth = 24;

constexpr int kNodeCacheSize = 6;
constexpr uint16_t kAgeChanged = 0x8000;
constexpr uint16_t kAgeCountMask = 0x7FFF;

// Where the tree sends a fatal error: the run-time's reporter, or a test's
// exception. Never returns.
class NdxFailure {
 public:
  virtual ~NdxFailure() = default;
  [[noreturn]] virtual void fail(int number, const char* extra) = 0;
};

enum class NdxDirection : uint8_t { Forward, Backward };

// 64 blocks of the file image; a chunk never moves once made.
constexpr int kImageChunkBlocks = 64;
constexpr int kImageChunks = 0x10000 / kImageChunkBlocks;  // every 16-bit node number
struct NdxImageChunk {
  alignas(64) uint8_t data[kImageChunkBlocks * kNdxBlockSize];  // blocks start on cache lines
};
// What the image holds of one chunk's blocks. The bits sit together in the
// index, apart from the chunks' bytes, so that looking a block up touches
// no memory of the chunk but the block's own.
struct NdxImageSlot {
  uint64_t known = 0;    // bit b: block b of the chunk is held
  uint64_t pending = 0;  // bit b: held, and not yet written to the file
  std::unique_ptr<NdxImageChunk> chunk;  // nullptr: no block of it held yet
};

// One open (or closed) index file with its cache, search key and the
// position of the current entry.
struct NdxIndex {
  Platform* platform = nullptr;
  NdxFailure* failure = nullptr;
  char name[kFileNameSize] = {};  // formed name, shown by error messages
  int handle = -1;
  uint8_t header[kNdxBlockSize] = {0xFF, 0xFF};
  // The node cache, by position: the node held (0: free), its changed mark
  // (and the current node's age), the look-up its age counts from, and its
  // bytes.
  uint16_t node[kNodeCacheSize] = {};
  uint16_t age[kNodeCacheSize] = {};
  uint64_t born[kNodeCacheSize] = {};
  uint8_t* data[kNodeCacheSize] = {};
  int used = 0;          // entries in use
  uint64_t lookups = 0;  // cache look-ups since the cache was emptied
  uint16_t exempt = 0;   // the current entry's node at the last look-up
  // The key buffer: the search key, a key built from a record, or the key
  // of a separator moving up; 0-terminated for character keys. Every byte
  // past the key length + 1 is 0 (opening and creating clear the buffer;
  // nothing writes further than that but zeros).
  uint8_t key[256] = {};
  uint16_t pending_record = 0;  // search record number; the entry waiting to be stored
  uint16_t pending_child = 0;
  uint16_t current_node = 0;  // 0: no current entry
  int current_entry = 0;
  // Set by a step that ran past the last (end) or first (top) entry.
  bool end_reached = false;
  bool top_reached = false;
  // Steps taken since the last search or jump: a walk of a damaged tree
  // that goes on longer than the file has entries is stopped.
  uint32_t steps = 0;
  // Nodes visited since then looking for the way down to the current leaf
  // (only where the walk by its first entry leads elsewhere): bounded like
  // the steps, so that a walk of a tree whose keys are out of order stays
  // linear in the file's size.
  uint32_t scanned = 0;
  // Nodes an operation is working on, which a miss must not evict.
  uint16_t held[4] = {};
  // The file image, by chunk; no slot from `image_slots` on has a chunk.
  NdxImageSlot image[kImageChunks];
  int image_slots = 0;
  // Set for a build: nodes are used in place in the image, and block
  // writes stop there until closing.
  bool defer_writes = false;
  // The file offset the handle stands at; -1 when not known.
  int64_t position = -1;
  // The header as the file holds it, and whether anything was written
  // since the file was last synced to the disk.
  uint8_t disk_header[kNdxBlockSize] = {};
  bool unsynced = false;
  // The highest node number the file holds a block for (its length when
  // opened, and every node made since). A next free number past it is
  // damage: walks are bounded by these nodes, and a new node is refused.
  uint16_t file_nodes = 0xFFFF;
};
// The nodes that can exist: below the next free number and in the file.
inline uint32_t ndx_nodes_held(const NdxIndex& x) {
  const uint32_t next = get_u16(x.header + 4);
  return next - 1 < x.file_nodes ? next - 1 : x.file_nodes;
}

inline bool ndx_is_open(const NdxIndex& x) { return get_u16(x.header) == 0; }
inline int ndx_key_length(const NdxIndex& x) { return x.header[kNdxKeyPlus2] - 2; }
inline int ndx_entry_length(const NdxIndex& x) { return x.header[kNdxEntryLength]; }
inline int ndx_max_entries(const NdxIndex& x) { return x.header[kNdxMaxEntries]; }
inline bool ndx_numeric(const NdxIndex& x) { return x.header[kNdxNumericLength] != 0; }
inline uint16_t ndx_root(const NdxIndex& x) { return get_u16(x.header + kNdxRoot); }
inline uint16_t ndx_next_free(const NdxIndex& x) { return get_u16(x.header + kNdxNextFree); }
inline const char* ndx_expression(const NdxIndex& x) {
  return reinterpret_cast<const char*>(x.header + kNdxExpression);
}

// Node access.
inline int node_count(const uint8_t* node) { return node[kNodeCountAt]; }
inline uint16_t node_leftmost(const uint8_t* node) { return get_u16(node + kNodeLeftmostAt); }
inline bool node_is_leaf(const uint8_t* node) { return node_leftmost(node) == 0; }
inline uint8_t* ndx_entry(const NdxIndex& x, uint8_t* node, int i) {
  return node + kNodeEntriesAt + i * ndx_entry_length(x);
}
inline uint16_t entry_record(const uint8_t* e) { return get_u16(e); }
inline const uint8_t* entry_key(const uint8_t* e) { return e + 2; }
inline uint16_t entry_right(const NdxIndex& x, const uint8_t* e) { return get_u16(e + 2 + ndx_key_length(x)); }

// Opens `x.name` for reading and writing and reads its header (errors 49,
// 51). A header whose sizes contradict each other, whose root or next free
// node number is impossible or whose expression has no end is error 51.
// The cache is emptied.
void ndx_file_open(NdxIndex& x);
// Creates `x.name` with an empty tree for the expression (error 48, 52).
// `key_length` from the compiled key; `numeric_length` the key field's
// length for a numeric key, else 0.
void ndx_file_create(NdxIndex& x, const char* expression, int key_length, int numeric_length);
// Writes every changed node and the header, closes the file (errors 53,
// 52, 50) and marks the index closed.
void ndx_file_close(NdxIndex& x);
// Writes what closing would write at this point (every changed node, the
// header when it changed) and syncs the file to the disk; the index stays
// open with its cache and current entry (errors 53, 52). Nothing during a
// build, whose nodes go out only when it closes.
void ndx_file_write_back(NdxIndex& x);
// Closes without writing anything (the run is ending after a failure).
void ndx_file_abandon(NdxIndex& x);
// From now until the index closes, nodes are used in place in the file
// image, bypassing the cache, and written, in block order, when it closes.
// Only for a file whose header on disk shows an empty tree until then (a
// build).
void ndx_defer_writes(NdxIndex& x);

// Cache: all six entries emptied.
void ndx_cache_reset(NdxIndex& x);
// The node through the cache (during a build, in place in the file image;
// see ndx_defer_writes); a number at or above the next free node
// number is a new node, whose block is written out at once. A node read
// from the file is checked: its count must not pass M (error 51).
uint8_t* ndx_node(NdxIndex& x, uint16_t n);
void ndx_mark_changed(NdxIndex& x, uint16_t n);

// -1, 0, +1 ordering of (search key a, entry key b). Character keys: a ends
// at its first 0 or at the key length, and equals b as soon as it ends; an
// empty a is smaller. Numeric keys: six bytes, sign bit 7 of byte 0.
int key_compare(const uint8_t* a, const uint8_t* b, int key_length, bool numeric);
int ndx_compare(const NdxIndex& x, const uint8_t* a, const uint8_t* b);

// The entry for the search key in x.key and record number
// x.pending_record (0: the first entry in key order whose key begins with
// the search key) below node n; it becomes the current entry. 0 when
// there is none. A record's entry is found anywhere in its run of equal
// keys: files written by other programs can hold runs whose records do not
// ascend (this system's own insertions keep them ascending, so the walk by
// (key, record) finds the entry at once).
uint16_t ndx_search(NdxIndex& x, uint16_t n);
// FIND's search: like ndx_search with record number 0, but a separator
// left behind by a deleted entry does not hide a match that begins the
// next leaf.
uint16_t ndx_search_first(NdxIndex& x);
// First / last entry in key order made current; 0 when the tree is empty.
uint16_t ndx_first(NdxIndex& x);
uint16_t ndx_last(NdxIndex& x);
// One entry in the direction; past either end it sets end_reached or
// top_reached and stays. Returns the current entry's record number (0
// when there is no current entry).
uint16_t ndx_step(NdxIndex& x, NdxDirection d);
// The current entry's record number and key, or 0 / nullptr.
uint16_t ndx_current_record(NdxIndex& x);
const uint8_t* ndx_current_key(NdxIndex& x);

// Inserts (x.key, record) and makes it the current entry.
void ndx_add_entry(NdxIndex& x, uint16_t record);
// Deletes (x.key, record), found as ndx_search finds it; the root shrinks
// when it empties. A missing entry leaves the tree as it was: the callers
// detect it by searching first.
void ndx_remove_entry(NdxIndex& x, uint16_t record);

// The pieces of insertion and deletion, for tests that drive them alone.
void ndx_insert(NdxIndex& x, uint16_t n);
void ndx_grow_root(NdxIndex& x);
bool ndx_delete(NdxIndex& x, uint16_t n);

// Empty when the tree invariants hold; else what is wrong. When
// `record_count` is not negative, every record 1..record_count must have
// exactly one leaf entry and no other record may appear. With `fill`
// false the minimum fill is not checked (trees that other programs wrote).
std::string ndx_check_invariants(NdxIndex& x, int record_count, bool fill = true);
std::string ndx_check_cache(const NdxIndex& x);

}  // namespace zev

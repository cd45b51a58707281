// The index tree's invariant checkers, for debug builds and tests: the
// tree walked node by node against its ordering and fill rules, and the
// node cache against the file image.
#include "database/ndx_tree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zev {

namespace {

// Walks the tree depth first from the root, checking each node's order, bounds and depth and
// tallying how often each record number turns up in the leaves. ndx_check_invariants then compares
// that tally with the expected record count, and finishes with the key buffer and the node cache.
// The first broken rule leaves its text in why and unwinds the recursion; an empty string means
// that every check passed.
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

  // Entries under n must lie above lo and at or below hi; a null bound is open, as both are at the
  // root.
  bool walk(uint16_t n, int depth, const uint8_t* lo, const uint8_t* hi) {
    if (n == 0 || n >= ndx_next_free(x)) return (why = "node number out of range"), false;
    // The range check above must come first, since n indexes visited here. A cycle or a shared
    // child ends the walk instead of looping.
    if (depth > kNdxMaxDepth || visited[n]) return (why = "a node is reached twice"), false;
    visited[n] = true;
    const int len = ndx_entry_length(x), m = ndx_max_entries(x);
    const uint8_t* buffer = ndx_node(x, n);
    // The bounds handed to the children point into this copy, so it has to live until their walks
    // return.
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
      // Equality passes here but not on the left, because a leaf split copies its separator up and
      // leaves the original behind. With M = 4, the left leaf keeps positions 0 to 2 and position
      // 2 is also the parent's separator.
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
    // A node with count entries has count + 1 children. With two entries the ranges are (lo, e0],
    // (e0, e1] and (e1, hi].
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
    // Growing the tally makes missing records read as 0, while larger numbers already seen are
    // kept and must count 0. With record_count 3 and leaves holding 1, 2 and 5, record 3 is
    // reported first.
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
  // Entries in use form a prefix, because look-ups in ndx_node stop at used.
  for (int i = 0; i < kNodeCacheSize; ++i) {
    if (x.node[i] == 0) {
      if (i < x.used) return "a free cache entry among the entries in use";
      if (x.age[i] != 0 || x.data[i] != nullptr) return "a free cache entry with an age or bytes";
      continue;
    }
    if (i >= x.used) return "a cache entry in use after a free one";
    if (x.node[i] >= ndx_next_free(x)) return "a cached node at or above the next free number";
    // Other entries derive their age from born and the look-up counter, so only their changed flag
    // may be set.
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

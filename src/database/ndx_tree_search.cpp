// Searching the index tree and stepping through it in key order, the way
// down to one entry or leaf, and the ordering of keys. Every walk is
// bounded in depth, every walk in one direction in steps and every scan of
// a run of equal keys in nodes, so a damaged file ends in an error instead
// of an endless loop.
#include "database/ndx_tree.h"

#include <algorithm>
#include <cstring>

#include "database/ndx_tree_internal.h"

namespace zev {

using namespace ndx_detail;

namespace {

// The most entries the file can hold: a walk in one direction meets each
// at most once.
uint32_t walk_limit(const NdxIndex& x) { return (ndx_nodes_held(x) + 1) * ndx_max_entries(x) + 2; }

void count_step(NdxIndex& x) {
  // More steps than the file can hold entries means the tree leads round in
  // a circle.
  if (++x.steps > walk_limit(x)) damaged(x);
}

// The walk from node n down to a leaf in (key, record) order, as a search
// for that entry takes it: at each node, the child before the first entry
// not below it. True when it ends on the entry itself; a child number 0 on
// the way (a damaged interior node) ends it with no levels.
// A leaf's first entry is always greater than the separator on its left
// and may equal the one on its right (a leaf of one entry): stopping at an
// equal separator always chooses the subtree that holds the leaf.
bool walk_to(NdxIndex& x, uint16_t n, const Probe& p, uint16_t record, Path& path) {
  for (int level = 0;; ++level) {
    if (n == 0) {
      path.levels = 0;
      return false;
    }
    if (level > kNdxMaxDepth) damaged(x);
    uint8_t* node = read_node(x, n);
    const int count = node_count(node);
    int i = 0, c = 1;
    for (; i < count; ++i) {
      const uint8_t* e = ndx_entry(x, node, i);
      c = probe_compare(p, entry_key(e));
      if (c == 0) c = record > entry_record(e) ? 1 : record < entry_record(e) ? -1 : 0;
      if (c <= 0) break;
    }
    path.node[level] = n;
    if (node_is_leaf(node)) {
      path.levels = level + 1;
      path.entry = i;
      return i < count && c == 0;
    }
    path.position[level] = static_cast<uint8_t>(i);
    n = i == 0 ? node_leftmost(node) : entry_right(x, ndx_entry(x, node, i - 1));
  }
}

// Looks below node n (at `level` of the way) through every subtree that
// can hold a key equal to the probe's, in key order: for the leaf entry of
// `record` with that key (leaf 0), or for node `leaf`. Child i holds keys
// from the key of separator i - 1 to the key of separator i, whatever the
// order of their records, so a run of equal keys is found whole. Each node
// costs one of `budget`, the nodes the file holds: a damaged file whose
// children lead back up ends the scan instead of looping.
bool scan_below(NdxIndex& x, uint16_t n, const Probe& p, uint16_t record, uint16_t leaf, Path& path, int level,
                uint32_t& budget) {
  if (n == 0 || level > kNdxMaxDepth || budget == 0) return false;
  --budget;
  uint8_t* node = read_node(x, n);
  const int count = node_count(node);
  path.node[level] = n;
  if (node_is_leaf(node)) {
    path.levels = level + 1;
    path.entry = 0;
    if (leaf != 0) return n == leaf;
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = ndx_entry(x, node, i);
      if (entry_record(e) == record && probe_compare(p, entry_key(e)) == 0) {
        path.entry = i;
        return true;
      }
    }
    return false;
  }
  int i = 0;
  while (i < count && probe_compare(p, entry_key(ndx_entry(x, node, i))) > 0) ++i;
  for (;; ++i) {
    // Read again each time: the walk below may have taken its cache entry.
    node = read_node(x, n);
    const uint16_t child = i == 0 ? node_leftmost(node) : entry_right(x, ndx_entry(x, node, i - 1));
    path.position[level] = static_cast<uint8_t>(i);
    if (scan_below(x, child, p, record, leaf, path, level + 1, budget)) return true;
    node = read_node(x, n);
    if (i >= count || probe_compare(p, entry_key(ndx_entry(x, node, i))) != 0) return false;
  }
}

bool scan_run(NdxIndex& x, uint16_t n, const Probe& p, uint16_t record, uint16_t leaf, Path& path,
              uint32_t budget) {
  return scan_below(x, n, p, record, leaf, path, 0, budget);
}

// The way from the root to `leaf`, a leaf with entries, found by its first
// entry. Where another program left equal keys out of record order, the
// walk by (key, record) can end in another leaf; the leaf is then looked
// for among the subtrees its first key can lie in. A leaf not found even
// so (a tree whose keys are out of order) keeps the walk's way, and the
// steps go on as its entries lead.
void leaf_path(NdxIndex& x, uint16_t leaf, Path& path) {
  uint8_t key[256] = {};
  uint8_t* node = read_node(x, leaf);
  const uint8_t* first = ndx_entry(x, node, 0);
  std::memcpy(key, entry_key(first), ndx_key_length(x));
  const Probe p = probe(x, key);
  walk_to(x, ndx_root(x), p, entry_record(first), path);
  if (path.levels > 0 && path.node[path.levels - 1] == leaf) return;
  // A whole walk shares one allowance of scanned nodes.
  const uint32_t limit = walk_limit(x);
  uint32_t budget = x.scanned >= limit ? 0 : std::min(ndx_nodes_held(x), limit - x.scanned);
  const uint32_t given = budget;
  Path found;
  const bool found_it = scan_below(x, ndx_root(x), p, 0, leaf, found, 0, budget);
  x.scanned += given - budget;
  if (found_it)
    path = found;
  else if (path.levels == 0)
    damaged(x);  // no way at all to the current leaf
}

// The node beside the subtree that holds the way's leaf, in the direction,
// on the lowest level where there is one; 0 at either end.
uint16_t beside(NdxIndex& x, const Path& path, NdxDirection d) {
  for (int level = path.levels - 2; level >= 0; --level) {
    uint8_t* node = read_node(x, path.node[level]);
    const int i = path.position[level] + (d == NdxDirection::Forward ? 1 : -1);
    if (i < 0 || i > node_count(node)) continue;
    return i == 0 ? node_leftmost(node) : entry_right(x, ndx_entry(x, node, i - 1));
  }
  return 0;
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
  Path path;
  leaf_path(x, x.current_node, path);
  const uint16_t s = beside(x, path, d);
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

}  // namespace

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
  x.steps = x.scanned = 0;
  const uint16_t r = x.pending_record;
  uint16_t found;
  if (!p.by_words)
    found = search_from<Scan::Bytes>(x, n, p, r);
  else
    found = p.length >= 8 ? search_from<Scan::FullHead>(x, n, p, r) : search_from<Scan::Head>(x, n, p, r);
  if (found != 0 || r == 0 || n == 0) return found;
  // Another program may have left a run of equal keys out of record order:
  // the record's entry can then stand anywhere in its run.
  Path path;
  if (!scan_run(x, n, p, r, 0, path, ndx_nodes_held(x))) return 0;
  make_current(x, path.node[path.levels - 1], path.entry);
  return r;
}

bool ndx_detail::locate_entry(NdxIndex& x, uint16_t n, uint16_t record, Path& path) {
  const Probe p = probe(x, x.key);
  return walk_to(x, n, p, record, path) || scan_run(x, n, p, record, 0, path, ndx_nodes_held(x));
}

uint16_t ndx_search_first(NdxIndex& x) {
  x.pending_record = 0;
  uint16_t found = ndx_search(x, ndx_root(x));
  if (found != 0) return found;
  // The walk ends in the leaf where the key would stand. If every entry of
  // that leaf is below the key, the first entry of the next leaf is the
  // next one in key order: a separator that outlived its entry can steer
  // the walk left of a match that begins the next leaf.
  uint16_t n = ndx_root(x);
  if (n == 0) return 0;
  const Probe p = probe(x, x.key);
  Path path;
  for (int level = 0;; ++level) {
    if (n == 0) return 0;
    if (level > kNdxMaxDepth) damaged(x);
    uint8_t* node = read_node(x, n);
    const int count = node_count(node);
    if (count == 0) return 0;
    int i = 0;
    while (i < count && probe_compare(p, entry_key(ndx_entry(x, node, i))) > 0) ++i;
    path.node[level] = n;
    if (node_is_leaf(node)) {
      if (i < count) return 0;
      path.levels = level + 1;
      break;
    }
    path.position[level] = static_cast<uint8_t>(i);
    n = i == 0 ? node_leftmost(node) : entry_right(x, ndx_entry(x, node, i - 1));
  }
  const uint16_t s = beside(x, path, NdxDirection::Forward);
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
  x.steps = x.scanned = 0;
  uint16_t root = ndx_root(x);
  if (root == 0 || node_count(read_node(x, root)) == 0) return 0;
  return descend(x, root, NdxDirection::Forward);
}

uint16_t ndx_last(NdxIndex& x) {
  x.steps = x.scanned = 0;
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

}  // namespace zev

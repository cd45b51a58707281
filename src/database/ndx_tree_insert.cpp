// Adding an entry to the index tree: the walk down to its leaf, node
// splits on the way back up, and a new root when the old one splits.
#include "database/ndx_tree.h"

#include <cstring>

#include "database/ndx_tree_internal.h"

namespace zev {

using namespace ndx_detail;

namespace {

// Writes the pending entry at e.
void put_pending(NdxIndex& x, uint8_t* e) {
  put_u16(e, x.pending_record);
  std::memcpy(e + 2, x.key, ndx_key_length(x));
  set_right(x, e, x.pending_child);
}

// Stores the pending entry at position i of a node.
void store_pending(NdxIndex& x, uint8_t* node, int i) { put_pending(x, ndx_entry(x, node, i)); }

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

}  // namespace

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

void ndx_add_entry(NdxIndex& x, uint16_t record) {
  x.pending_record = record;
  x.pending_child = 0;
  x.steps = x.scanned = 0;
  ndx_insert(x, ndx_root(x));
  ndx_grow_root(x);
}

}  // namespace zev

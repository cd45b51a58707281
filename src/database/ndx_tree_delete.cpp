// Removing an entry from the index tree: the walk to it, a separator
// replaced by the last entry of its left subtree, and short nodes repaired
// by borrowing from a sibling or merging with it.
#include "database/ndx_tree.h"

#include <cstring>

#include "database/ndx_tree_internal.h"

namespace zev {

using namespace ndx_detail;

namespace {

// Orders the search (key, record) against an entry; equal keys by record
// number in both directions.
int order_exact(const Probe& key, uint16_t record, const uint8_t* e) {
  int c = probe_compare(key, entry_key(e));
  if (c != 0) return c;
  uint16_t r = entry_record(e);
  return record > r ? 1 : record < r ? -1 : 0;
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

bool ndx_delete(NdxIndex& x, uint16_t n) { return delete_at(x, n, 0); }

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

}  // namespace zev

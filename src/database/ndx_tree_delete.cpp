// Removing an entry from the index tree: the leaf entry taken out on the
// way to it, and short nodes on that way repaired by borrowing from a
// sibling or merging with it.
#include "database/ndx_tree.h"

#include <cstring>

#include "database/ndx_tree_internal.h"

namespace zev {

using namespace ndx_detail;

namespace {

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

// Removes the entry at the end of the way from its leaf and repairs every
// node on the way left short, from the leaf up; returns whether the way's
// first node is left short. A separator that was a copy of the entry stays
// as it is: it still divides its subtrees, and may outlive its entry.
bool delete_along(NdxIndex& x, const Path& path, int level) {
  if (level + 1 < path.levels) {
    if (delete_along(x, path, level + 1))
      return rebalance(x, path.node[level], path.node[level + 1], path.position[level]);
    return false;
  }
  const uint16_t n = path.node[level];
  uint8_t* node = read_node(x, n);
  const int count = node_count(node);
  copy_entries(x, node, path.entry, node, path.entry + 1, count - path.entry - 1);
  set_count(node, count - 1);
  ndx_mark_changed(x, n);
  return count - 1 < ndx_max_entries(x) / 2;
}

}  // namespace

bool ndx_delete(NdxIndex& x, uint16_t n) {
  Path path;
  if (n == 0 || !locate_entry(x, n, x.pending_record, path)) return false;
  return delete_along(x, path, 0);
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

}  // namespace zev

// An index whose next free node number passes the blocks its file holds:
// a walk of a tree damaged into a cycle is stopped after as many steps as
// the file's nodes can hold entries, and an insertion that needs a new node
// is error 51 (damage), with nothing written.
#include <gtest/gtest.h>

#include "database/ndx_tree.h"
#include "machine/errors.h"
#include "ndx_test_support.h"

namespace zev::testing {
namespace {

std::string key_of(int i) {
  std::string k = std::to_string(7919 * i % 10007);
  k.resize(100, ' ');
  return k;
}

// 100-byte keys: four entries to a node, so a few dozen records make a
// tree of three levels.
void grow(TestIndex& t, int records) {
  t.create(100);
  for (int i = 0; i < records; ++i) t.add(key_of(i), static_cast<uint16_t>(i + 1));
  ndx_file_close(t.x);
}

void set_next_free(TestIndex& t, uint16_t n) { put_u16(t.block(0) + kNdxNextFree, n); }

TEST(NdxNextFreePastTheFile, ACycleIsCaughtWithinTheFilesNodes) {
  TestIndex t;
  grow(t, 40);
  const uint32_t nodes = static_cast<uint32_t>(t.file().size() / kNdxBlockSize - 1);
  // The root's last child leads back to its first: a forward walk goes
  // round the first subtree for ever.
  uint8_t* root = t.block(get_u16(t.block(0) + kNdxRoot));
  ASSERT_FALSE(node_is_leaf(root));
  const int entry_length = t.block(0)[kNdxEntryLength];
  uint8_t* last = root + kNodeEntriesAt + (node_count(root) - 1) * entry_length;
  put_u16(last + entry_length - 2, node_leftmost(root));
  for (const uint16_t next_free : {static_cast<uint16_t>(nodes + 1), uint16_t{0xFFFF}}) {
    SCOPED_TRACE(next_free);
    set_next_free(t, next_free);
    ndx_file_open(t.x);
    uint32_t steps = 0;
    int error = 0;
    try {
      ndx_first(t.x);
      while (!t.x.end_reached && steps < 1000000) {
        ndx_step(t.x, NdxDirection::Forward);
        ++steps;
      }
    } catch (const IndexError& e) {
      error = e.number;
    }
    EXPECT_EQ(error, err::kRead);
    EXPECT_LE(steps, (nodes + 1) * ndx_max_entries(t.x) + 2);
    ndx_file_abandon(t.x);
  }
}

TEST(NdxNextFreePastTheFile, ANewNodeIsDamageNotAWriteError) {
  TestIndex t;
  grow(t, 12);
  set_next_free(t, 0xFFFF);
  const std::vector<uint8_t> damaged = t.file();
  ndx_file_open(t.x);
  int error = 0;
  try {
    for (int i = 12; i < 40; ++i) t.add(key_of(i), static_cast<uint16_t>(i + 1));
  } catch (const IndexError& e) {
    error = e.number;
  }
  EXPECT_EQ(error, err::kRead);
  ndx_file_abandon(t.x);
  EXPECT_EQ(t.file(), damaged);
}

}  // namespace
}  // namespace zev::testing

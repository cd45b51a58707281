// Runs of equal keys whose records do not ascend, as other programs leave
// them, spread over several leaves: every record's entry is found wherever
// it stands in its run, steps from it go on in leaf order both ways, and
// deleting it takes out that entry and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ndx_test_support.h"
#include "test_files.h"

namespace zev::testing {
namespace {

constexpr int kKeyLength = 100;  // M = 4, H = 2

// Leaves [A5 K6] [K7 K4] [K2 K1 Z3] under a root with the separators K6
// and K4: the run of K holds records 6 7 4 2 1 and spans all three leaves.
const std::vector<std::vector<std::pair<uint16_t, std::string>>> kLeaves = {
    {{5, "A"}, {6, "K"}}, {{7, "K"}, {4, "K"}}, {{2, "K"}, {1, "K"}, {3, "Z"}}};
const std::vector<uint16_t> kLeafOrder = {5, 6, 7, 4, 2, 1, 3};

std::string key_of_record(uint16_t r) { return r == 5 ? "A" : r == 3 ? "Z" : "K"; }

struct RunIndex : TestIndex {
  // `right_of_second`, when not negative: the right child of the root's
  // second separator in place of the last leaf.
  explicit RunIndex(int right_of_second = -1) {
    files.file(x.name) = ndx_two_level_file("KEY", kKeyLength, kLeaves);
    if (right_of_second >= 0)
      put_u16(block(1) + 3 + (kKeyLength + 4) + 2 + kKeyLength, static_cast<uint16_t>(right_of_second));
    ndx_file_open(x);
  }
  // The search for one record's entry, as positioning to a record makes it.
  uint16_t search(const std::string& key, uint16_t record) {
    set_key(key);
    x.pending_record = record;
    const uint16_t found = ndx_search(x, ndx_root(x));
    x.pending_record = 0;
    return found;
  }
  // The records met stepping from the current entry to the end or the top.
  std::vector<uint16_t> steps(NdxDirection d) {
    std::vector<uint16_t> out;
    for (;;) {
      const uint16_t r = ndx_step(x, d);
      if (x.end_reached || x.top_reached || out.size() > 20) return out;
      out.push_back(r);
    }
  }
  std::vector<uint16_t> walk(NdxDirection d) {
    std::vector<uint16_t> out;
    const uint16_t r = d == NdxDirection::Forward ? ndx_first(x) : ndx_last(x);
    if (r == 0) return out;
    out.push_back(r);
    for (uint16_t s : steps(d)) out.push_back(s);
    return out;
  }
};

TEST(NdxEqualKeys, EveryRecordOfARunOutOfOrderIsFoundAndStepsOnInLeafOrder) {
  RunIndex t;
  std::vector<uint16_t> backward(kLeafOrder.rbegin(), kLeafOrder.rend());
  EXPECT_EQ(t.walk(NdxDirection::Forward), kLeafOrder);
  EXPECT_EQ(t.walk(NdxDirection::Backward), backward);
  for (size_t i = 0; i < kLeafOrder.size(); ++i) {
    const uint16_t r = kLeafOrder[i];
    SCOPED_TRACE("record " + std::to_string(r));
    ASSERT_EQ(t.search(key_of_record(r), r), r);
    EXPECT_EQ(ndx_current_record(t.x), r);
    EXPECT_EQ(t.steps(NdxDirection::Forward), std::vector<uint16_t>(kLeafOrder.begin() + i + 1, kLeafOrder.end()));
    ASSERT_EQ(t.search(key_of_record(r), r), r);
    EXPECT_EQ(t.steps(NdxDirection::Backward), std::vector<uint16_t>(backward.end() - i, backward.end()));
  }
  // A record whose entry is not in the run, or has another key, is not
  // found: record 8 has none, record 5 is under A, record 3 under Z.
  for (const auto& [key, r] : std::vector<std::pair<std::string, uint16_t>>{{"K", 8}, {"K", 5}, {"K", 3}, {"A", 6}})
    EXPECT_EQ(t.search(key, r), 0) << key << " " << r;
}

TEST(NdxEqualKeys, DeletingAnEntryOfTheRunTakesOutThatEntryOnly) {
  for (const uint16_t gone : kLeafOrder) {
    SCOPED_TRACE("record " + std::to_string(gone));
    RunIndex t;
    t.remove(key_of_record(gone), gone);
    std::vector<uint16_t> left = kLeafOrder;
    left.erase(std::find(left.begin(), left.end(), gone));
    EXPECT_EQ(t.walk(NdxDirection::Forward), left);
    std::reverse(left.begin(), left.end());
    EXPECT_EQ(t.walk(NdxDirection::Backward), left);
    EXPECT_EQ(t.search(key_of_record(gone), gone), 0);
    for (const uint16_t r : left) EXPECT_EQ(t.search(key_of_record(r), r), r) << "record " << r;
  }
}

TEST(NdxEqualKeys, DeletingAnEntryThatIsNotThereChangesNothing) {
  RunIndex t;
  const Bytes before = t.file();
  t.remove("K", 8);
  t.remove("K", 3);
  t.remove("B", 4);
  EXPECT_EQ(t.walk(NdxDirection::Forward), kLeafOrder);
  ndx_file_close(t.x);
  EXPECT_EQ(t.file(), before);
}

// A key moved out of the run and back (REPLACE twice): taken from where it
// stood, then inserted where the walk by (key, record) first meets a larger
// record number; the run around it stays as it was.
TEST(NdxEqualKeys, AKeyMovedOutOfTheRunAndBack) {
  RunIndex t;
  t.remove("K", 4);
  t.add("B", 4);
  EXPECT_EQ(t.walk(NdxDirection::Forward), (std::vector<uint16_t>{5, 4, 6, 7, 2, 1, 3}));
  t.remove("B", 4);
  t.add("K", 4);
  // Record 4 meets K6 first: it goes in before it, in the first leaf.
  EXPECT_EQ(t.walk(NdxDirection::Forward), (std::vector<uint16_t>{5, 4, 6, 7, 2, 1, 3}));
  for (const uint16_t r : kLeafOrder) EXPECT_EQ(t.search(key_of_record(r), r), r) << "record " << r;
}

// A root whose second separator leads nowhere (child 0) or back to the
// root: the scan of the run ends within the file's nodes, finding only
// what it can still reach, and a walk ends where the tree stops leading
// on, or in error 51 when it leads round.
TEST(NdxEqualKeys, ARunBehindABrokenChildIsSearchedWithinTheFilesNodes) {
  {
    RunIndex t(0);
    EXPECT_EQ(t.search("K", 7), 7);
    EXPECT_EQ(t.search("K", 1), 0);
    EXPECT_EQ(t.walk(NdxDirection::Forward), (std::vector<uint16_t>{5, 6, 7, 4}));
  }
  {
    RunIndex t(1);
    EXPECT_EQ(t.search("K", 4), 4);
    EXPECT_EQ(t.search("K", 1), 0);
    try {
      t.walk(NdxDirection::Forward);
      ADD_FAILURE() << "a walk round the root ended";
    } catch (const IndexError& e) {
      EXPECT_EQ(e.number, 51);
    }
  }
}

}  // namespace
}  // namespace zev::testing

// The index B-tree on its own: header geometry, the split shape, searches
// and steps, deletions that rebalance, a seeded model-based run against a
// sorted set, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "machine/errors.h"
#include "ndx_test_support.h"

namespace zev::testing {
namespace {

using Entry = std::pair<std::string, uint16_t>;

std::string pad(const std::string& s, int k) { return (s + std::string(k, ' ')).substr(0, k); }

std::string key_of(NdxIndex& x, const uint8_t* e) {
  return std::string(reinterpret_cast<const char*>(entry_key(e)), ndx_key_length(x));
}

// Records in key order, walked forward from the top or backward from the
// bottom.
std::vector<uint16_t> walk(NdxIndex& x, NdxDirection d) {
  std::vector<uint16_t> out;
  uint16_t r = d == NdxDirection::Forward ? ndx_first(x) : ndx_last(x);
  if (r == 0) return out;
  out.push_back(r);
  for (;;) {
    uint16_t n = ndx_step(x, d);
    if (x.end_reached || x.top_reached) break;
    out.push_back(n);
    if (out.size() > 100000) break;
  }
  return out;
}

TEST(NdxGeometry, HeaderBytesFollowTheKeyLength) {
  struct Case {
    int key;
    bool numeric;
    int byte6, byte7, m, byte9;
  };
  for (const Case& c : {Case{10, false, 12, 14, 36, 0}, Case{6, true, 8, 10, 50, 8}, Case{100, false, 102, 104, 4, 0},
                        Case{250, false, 252, 254, 2, 0}, Case{1, false, 3, 5, 101, 0}}) {
    TestIndex t;
    t.create(c.key, c.numeric, "NAME");
    uint8_t* h = t.block(0);
    ASSERT_EQ(t.file().size(), 512u);
    EXPECT_EQ(get_u16(h), 0);
    EXPECT_EQ(get_u16(h + 2), 0) << "root";
    EXPECT_EQ(get_u16(h + 4), 1) << "next free";
    EXPECT_EQ(h[6], c.byte6);
    EXPECT_EQ(h[7], c.byte7);
    EXPECT_EQ(h[8], c.m);
    EXPECT_EQ(h[9], c.byte9);
    EXPECT_STREQ(reinterpret_cast<char*>(h + 10), "NAME");
  }
}

// With M = 4 (H = 2), A B C D E in record order: the left leaf keeps A B C,
// the new leaf gets D E, and a new root holds C.
TEST(NdxInsert, FifthEntrySplitsALeafOfFour) {
  TestIndex t;
  t.create(100);
  ASSERT_EQ(ndx_max_entries(t.x), 4);
  const char* keys[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) t.add(keys[i], static_cast<uint16_t>(i + 1));
  ndx_file_close(t.x);
  uint8_t* h = t.block(0);
  EXPECT_EQ(get_u16(h + 2), 3) << "root";
  EXPECT_EQ(get_u16(h + 4), 4) << "next free";
  uint8_t* left = t.block(1);
  uint8_t* right = t.block(2);
  uint8_t* root = t.block(3);
  const int len = 104;
  EXPECT_EQ(left[0], 3);
  EXPECT_EQ(get_u16(left + 1), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get_u16(left + 3 + i * len), i + 1);
    EXPECT_EQ(left[3 + i * len + 2], 'A' + i);
    EXPECT_EQ(get_u16(left + 3 + i * len + 102), 0);
  }
  EXPECT_EQ(right[0], 2);
  EXPECT_EQ(get_u16(right + 3), 4);
  EXPECT_EQ(right[5], 'D');
  EXPECT_EQ(get_u16(right + 3 + len), 5);
  EXPECT_EQ(right[5 + len], 'E');
  EXPECT_EQ(root[0], 1);
  EXPECT_EQ(get_u16(root + 1), 1) << "leftmost child";
  EXPECT_EQ(get_u16(root + 3), 3);
  EXPECT_EQ(root[5], 'C');
  EXPECT_EQ(get_u16(root + 3 + 102), 2) << "C's right child";
}

// The three split positions, against a rebuilt sorted list: every case
// keeps the first H + 1 of the M + 1 entries on the left.
TEST(NdxInsert, EachSplitPositionKeepsOrderAndFill) {
  for (int at = 0; at <= 4; ++at) {
    TestIndex t;
    t.create(100);
    std::vector<std::string> keys = {"B", "D", "F", "H"};
    for (int i = 0; i < 4; ++i) t.add(keys[i], static_cast<uint16_t>(i + 1));
    std::string extra(1, static_cast<char>('A' + 2 * at));
    t.add(extra, 5);
    EXPECT_EQ(ndx_current_record(t.x), 5) << "the stored entry becomes current";
    EXPECT_EQ(ndx_check_invariants(t.x, 5), "") << at;
    std::vector<uint16_t> got = walk(t.x, NdxDirection::Forward);
    std::vector<std::pair<std::string, uint16_t>> model = {{"B", 1}, {"D", 2}, {"F", 3}, {"H", 4}, {extra, 5}};
    std::sort(model.begin(), model.end());
    std::vector<uint16_t> want;
    for (auto& e : model) want.push_back(e.second);
    EXPECT_EQ(got, want) << at;
    uint8_t* root = ndx_node(t.x, ndx_root(t.x));
    EXPECT_EQ(node_count(root), 1);
    EXPECT_EQ(key_of(t.x, ndx_entry(t.x, root, 0))[0], model[2].first[0]) << "separator is the third entry";
  }
}

TEST(NdxSearch, EmptyIndexFindsNothingAndHasNoTop) {
  TestIndex t;
  t.create(10);
  EXPECT_EQ(ndx_first(t.x), 0);
  EXPECT_EQ(ndx_last(t.x), 0);
  t.set_key("SMITH");
  EXPECT_EQ(ndx_search_first(t.x), 0);
}

TEST(NdxDelete, TheOnlyEntryOfARootLeafLeavesAnEmptyTree) {
  TestIndex t;
  t.create(10);
  t.add("ONLY", 1);
  ASSERT_NE(ndx_root(t.x), 0);
  t.remove("ONLY", 1);
  EXPECT_EQ(ndx_root(t.x), 0);
  EXPECT_EQ(ndx_first(t.x), 0);
  t.add("AGAIN", 1);
  EXPECT_EQ(ndx_first(t.x), 1);
  EXPECT_EQ(ndx_check_invariants(t.x, 1), "");
}

// A deletion whose entry is found in an interior node and whose rightmost
// leaf under it then falls below half full: the leaf must be rebalanced
// with its sibling, and the root keeps its own count.
TEST(NdxDelete, EntryFoundInAnInteriorNodeRebalancesTheLeafItCameFrom) {
  TestIndex t;
  t.create(100);  // M = 4, H = 2
  for (int i = 0; i < 5; ++i) t.add(std::string(1, static_cast<char>('A' + i)), static_cast<uint16_t>(i + 1));
  // Root [C], leaves [A B C] [D E]. Take A away: the left leaf has B C.
  t.remove("A", 1);
  ASSERT_EQ(ndx_check_invariants(t.x, -1), "");
  uint8_t* root = ndx_node(t.x, ndx_root(t.x));
  ASSERT_EQ(node_count(root), 1);
  ASSERT_EQ(key_of(t.x, ndx_entry(t.x, root, 0))[0], 'C');
  // C is the separator: the walk meets it in the root, takes the last
  // entry of the left leaf, which leaves B alone, below H.
  t.remove("C", 3);
  EXPECT_EQ(ndx_check_invariants(t.x, -1), "");
  EXPECT_EQ(walk(t.x, NdxDirection::Forward), (std::vector<uint16_t>{2, 4, 5}));
  EXPECT_EQ(walk(t.x, NdxDirection::Backward), (std::vector<uint16_t>{5, 4, 2}));
}

// The same on a deeper tree, where the leaf lies two levels below the
// interior node holding the entry, so the repair runs at both levels.
TEST(NdxDelete, InteriorMatchTwoLevelsAboveItsLeaf) {
  TestIndex t;
  t.create(100);
  std::set<Entry> model;
  for (int i = 0; i < 40; ++i) {
    std::string k = pad(std::string(1, static_cast<char>('A' + i / 2)) + std::to_string(i % 2), 100);
    t.add(k, static_cast<uint16_t>(i + 1));
    model.insert({k, static_cast<uint16_t>(i + 1)});
  }
  // Delete every separator of the root until the tree shrinks.
  for (int round = 0; round < 30 && ndx_root(t.x) != 0; ++round) {
    uint8_t* root = ndx_node(t.x, ndx_root(t.x));
    if (node_is_leaf(root) || node_count(root) == 0) break;
    const uint8_t* e = ndx_entry(t.x, root, 0);
    std::string k = key_of(t.x, e);
    uint16_t r = entry_record(e);
    if (!model.count({k, r})) break;  // a separator that outlived its entry
    t.remove(k, r);
    model.erase({k, r});
    ASSERT_EQ(ndx_check_invariants(t.x, -1), "") << round;
    std::vector<uint16_t> want;
    for (auto& m : model) want.push_back(m.second);
    ASSERT_EQ(walk(t.x, NdxDirection::Forward), want) << round;
  }
}

// After a separator outlives its entry, FIND of that key still finds the
// record that begins the next leaf.
TEST(NdxSearch, FirstMatchBehindAStaleSeparator) {
  TestIndex t;
  t.create(100);
  t.add("A", 1);
  t.add("B", 2);
  t.add("K", 3);
  t.add("K", 5);
  t.add("Z", 6);  // leaves [A B K3] [K5 Z], root [K3]
  t.remove("K", 3);
  ASSERT_EQ(ndx_check_invariants(t.x, -1), "");
  std::strcpy(reinterpret_cast<char*>(t.x.key), "K");
  EXPECT_EQ(ndx_search_first(t.x), 5);
  EXPECT_EQ(ndx_step(t.x, NdxDirection::Forward), 6);
  std::strcpy(reinterpret_cast<char*>(t.x.key), "J");
  EXPECT_EQ(ndx_search_first(t.x), 0);
}

// A model run: seeded random adds, key replacements, deletions, finds and
// steps, with the invariants checked after every change and the whole
// order compared both ways.
struct ModelCase {
  int key_length;
  unsigned seed;
  int operations;
};

class NdxModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(NdxModel, AgreesWithASortedSet) {
  const ModelCase mc = GetParam();
  TestIndex t;
  t.create(mc.key_length);
  const int k = mc.key_length;
  std::mt19937 rng(mc.seed);
  std::set<Entry> model;
  std::map<uint16_t, std::string> key_of_record;
  uint16_t next_record = 1;
  auto random_key = [&] {
    std::string s;
    int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 4);
    return pad(s, k);
  };
  auto order = [&] {
    std::vector<uint16_t> v;
    for (auto& e : model) v.push_back(e.second);
    return v;
  };
  for (int op = 0; op < mc.operations; ++op) {
    int what = static_cast<int>(rng() % 100);
    SCOPED_TRACE("operation " + std::to_string(op) + " kind " + std::to_string(what));
    if (what < 40 || model.empty()) {
      std::string key = random_key();
      t.add(key, next_record);
      ASSERT_EQ(ndx_current_record(t.x), next_record);
      model.insert({key, next_record});
      key_of_record[next_record] = key;
      ++next_record;
    } else if (what < 65) {
      auto it = key_of_record.begin();
      std::advance(it, rng() % key_of_record.size());
      std::string key = random_key();
      t.remove(it->second, it->first);
      model.erase({it->second, it->first});
      t.add(key, it->first);
      model.insert({key, it->first});
      it->second = key;
    } else if (what < 80) {
      auto it = key_of_record.begin();
      std::advance(it, rng() % key_of_record.size());
      t.remove(it->second, it->first);
      model.erase({it->second, it->first});
      key_of_record.erase(it);
    } else if (what < 92) {
      std::string prefix = random_key().substr(0, 1 + rng() % 2);
      std::strcpy(reinterpret_cast<char*>(t.x.key), prefix.c_str());
      uint16_t got = ndx_search_first(t.x);
      auto it = model.lower_bound({prefix, 0});
      uint16_t want = it != model.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it->second : 0;
      ASSERT_EQ(got, want) << "FIND " << prefix;
      if (want != 0) {
        // Steps from the found entry go on in model order.
        auto next = std::next(it);
        uint16_t r = ndx_step(t.x, NdxDirection::Forward);
        if (next == model.end()) {
          EXPECT_TRUE(t.x.end_reached);
        } else {
          EXPECT_EQ(r, next->second);
          r = ndx_step(t.x, NdxDirection::Backward);
          EXPECT_EQ(r, want);
        }
      }
    } else if (what < 96) {
      ndx_file_close(t.x);
      ndx_file_open(t.x);
    } else {
      // An exact search for a present entry, as GOTO makes it.
      if (key_of_record.empty()) continue;
      auto it = key_of_record.begin();
      std::advance(it, rng() % key_of_record.size());
      t.set_key(it->second);
      t.x.pending_record = it->first;
      ASSERT_EQ(ndx_search(t.x, ndx_root(t.x)), it->first);
    }
    ASSERT_EQ(ndx_check_invariants(t.x, -1), "");
    if (op % 7 == 0 || op == mc.operations - 1) {
      std::vector<uint16_t> want = order();
      ASSERT_EQ(walk(t.x, NdxDirection::Forward), want);
      std::reverse(want.begin(), want.end());
      ASSERT_EQ(walk(t.x, NdxDirection::Backward), want);
    }
  }
  ndx_file_close(t.x);
  ndx_file_open(t.x);
  EXPECT_EQ(ndx_check_invariants(t.x, -1), "");
  EXPECT_EQ(walk(t.x, NdxDirection::Forward), order());
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, NdxModel,
                         ::testing::Values(ModelCase{250, 1, 1500},  // M = 2
                                           ModelCase{150, 2, 1500},  // M = 3
                                           ModelCase{120, 3, 1500},  // M = 4
                                           ModelCase{100, 4, 1500},  // M = 4
                                           ModelCase{60, 5, 1500},   // M = 7
                                           ModelCase{10, 6, 2000},   // M = 36
                                           ModelCase{3, 7, 3000}),   // M = 72
                         [](const auto& info) { return "K" + std::to_string(info.param.key_length); });

// With one-entry leaves (M = 2 and M = 3), a leaf's only entry equals the
// separator on its right; stepping must still visit every leaf once.
TEST(NdxStep, OneEntryLeavesAreEachVisitedOnce) {
  for (int k : {250, 150}) {
    TestIndex t;
    t.create(k);
    std::vector<uint16_t> want;
    for (int i = 0; i < 60; ++i) {
      t.add(pad(std::to_string(1000 + i), k), static_cast<uint16_t>(i + 1));
      want.push_back(static_cast<uint16_t>(i + 1));
    }
    // Thin the tree so that leaves of H = 1 entry appear.
    for (int i = 0; i < 60; i += 3) {
      t.remove(pad(std::to_string(1000 + i), k), static_cast<uint16_t>(i + 1));
      want.erase(std::find(want.begin(), want.end(), i + 1));
    }
    ASSERT_EQ(ndx_check_invariants(t.x, -1), "");
    EXPECT_EQ(walk(t.x, NdxDirection::Forward), want) << k;
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(walk(t.x, NdxDirection::Backward), want) << k;
  }
}

// A cache of six: a run over many nodes writes back every changed node, so
// the file read afresh holds the same tree.
TEST(NdxCache, EvictedNodesReachTheFile) {
  TestIndex t;
  t.create(100);
  for (int i = 0; i < 200; ++i) t.add(pad(std::to_string(5000 - i * 7 % 300), 100), static_cast<uint16_t>(i + 1));
  EXPECT_EQ(ndx_check_cache(t.x), "");
  std::vector<uint16_t> before = walk(t.x, NdxDirection::Forward);
  ndx_file_close(t.x);
  EXPECT_EQ(t.file().size(), static_cast<size_t>(ndx_next_free(t.x)) * 512);
  ndx_file_open(t.x);
  EXPECT_EQ(ndx_check_invariants(t.x, 200), "");
  EXPECT_EQ(walk(t.x, NdxDirection::Forward), before);
}

// ---- The file image ----------------------------------------------------------------

// An index of 100-byte keys (M = 4) grown until its next free node is
// `next_free`, closed, so that the file holds nodes 1 .. next_free - 1.
// (The keys make next free numbers 4, 64, 65, 67, 71, 128 and 131 among
// others: a split that grows the root takes two.)
void grow_to(TestIndex& t, uint16_t next_free) {
  t.create(100);
  for (int i = 0; ndx_next_free(t.x) < next_free; ++i)
    t.add(pad(std::to_string(7919 * i % 10007), 100), static_cast<uint16_t>(i + 1));
  ASSERT_EQ(ndx_next_free(t.x), next_free);
  ndx_file_close(t.x);
}

// The first miss in a chunk of 64 blocks reads the nodes of that chunk the
// image does not hold in one read: a walk over the whole tree reads each
// chunk once, and finds the same order as the index that wrote it.
TEST(NdxImage, AWalkReadsEachChunkOfTheFileOnce) {
  struct Case {
    uint16_t next_free;
    int reads;  // the header's, then one per chunk
  };
  for (const Case c : {Case{4, 2}, Case{64, 2}, Case{65, 3}, Case{128, 3}, Case{131, 4}}) {
    TestIndex t;
    grow_to(t, c.next_free);
    TestIndex fresh;
    fresh.files.file(fresh.x.name) = t.file();
    ndx_file_open(fresh.x);
    ndx_file_open(t.x);
    const std::vector<uint16_t> order = walk(t.x, NdxDirection::Forward);
    EXPECT_EQ(walk(fresh.x, NdxDirection::Forward), order) << c.next_free;
    EXPECT_EQ(walk(fresh.x, NdxDirection::Backward).size(), order.size()) << c.next_free;
    EXPECT_EQ(fresh.files.reads, c.reads) << c.next_free;
    EXPECT_EQ(ndx_check_invariants(fresh.x, static_cast<int>(order.size())), "") << c.next_free;
  }
}

// A read never goes over a block the image holds: a node made in a chunk
// not yet read, changed and not yet written back, keeps its bytes when its
// neighbours are read.
TEST(NdxImage, NeighboursReadLaterLeaveANewNodeAsItIs) {
  TestIndex t;
  grow_to(t, 67);  // nodes 64 to 66 lie in the second chunk
  ndx_file_open(t.x);
  uint8_t* made = ndx_node(t.x, 67);
  put_u16(t.x.header + kNdxNextFree, 68);
  made[0] = 1;
  put_u16(made + 1, 0);
  std::memset(made + 3, 'Q', 104);
  ndx_mark_changed(t.x, 67);
  const int before = t.files.reads;
  ndx_node(t.x, 65);
  EXPECT_EQ(t.files.reads, before + 1);
  ndx_node(t.x, 64);
  ndx_node(t.x, 66);
  EXPECT_EQ(t.files.reads, before + 1) << "64 and 66 came with 65";
  const uint8_t* again = ndx_node(t.x, 67);
  EXPECT_EQ(again[0], 1);
  EXPECT_EQ(again[3 + 50], 'Q');
  EXPECT_EQ(ndx_check_cache(t.x), "");
}

// The node cache against a model that ages every entry at every look-up:
// six entries in list order, each look-up adds 1 (at most 0x7FFF) to every
// entry in use but the one holding the current node, a hit's age returns to
// 0, and a miss takes the first free entry or else the oldest entry not
// held (the first in list order on a tie), writing it back if changed.
struct CacheModel {
  struct Entry {
    uint16_t node = 0;
    int age = 0;
    bool changed = false;
  };
  Entry e[kNodeCacheSize];
  std::vector<uint16_t> written;
  void lookup(uint16_t n, uint16_t current, const uint16_t* held) {
    int hit = -1, used = 0;
    for (; used < kNodeCacheSize && e[used].node != 0; ++used) {
      if (e[used].node == n) hit = used;
      if (e[used].node != current) e[used].age = std::min(e[used].age + 1, 0x7FFF);
    }
    if (hit >= 0) {
      e[hit].age = 0;
      return;
    }
    int v = used;
    if (used == kNodeCacheSize) {
      int best = -1;
      for (int i = 0; i < kNodeCacheSize; ++i) {
        if (std::count(held, held + 4, e[i].node) != 0) continue;
        if (e[i].age > best) best = e[i].age, v = i;
      }
    }
    if (e[v].node != 0 && e[v].changed) written.push_back(e[v].node);
    e[v] = Entry{n, 0, false};
  }
};

TEST(NdxCache, EvictsAsAModelThatAgesEveryEntry) {
  TestIndex t;
  grow_to(t, 40);
  ndx_file_open(t.x);
  CacheModel model;
  std::mt19937 rng(11);
  int writes = t.files.writes;
  auto look = [&](uint16_t n) {
    model.lookup(n, t.x.current_node, t.x.held);
    ndx_node(t.x, n);
  };
  auto agree = [&](const std::string& when) {
    for (int i = 0; i < kNodeCacheSize; ++i) {
      ASSERT_EQ(t.x.node[i], model.e[i].node) << when << ", entry " << i;
      ASSERT_EQ((t.x.age[i] & kAgeChanged) != 0, model.e[i].changed) << when << ", entry " << i;
    }
    ASSERT_EQ(t.files.writes - writes, static_cast<int>(model.written.size())) << when;
    ASSERT_EQ(ndx_check_cache(t.x), "") << when;
  };
  // Look-ups over a few nodes, so that hits and misses mix; now and then
  // a cached node becomes current (or none is), is changed, or is held.
  for (int step = 0; step < 3000; ++step) {
    const int what = static_cast<int>(rng() % 20);
    const int i = static_cast<int>(rng() % kNodeCacheSize);
    if (what == 0) {
      t.x.current_node = t.x.node[i];
    } else if (what == 1) {
      t.x.current_node = 0;
    } else if (what == 2 && t.x.node[i] != 0) {
      ndx_mark_changed(t.x, t.x.node[i]);
      model.e[i].changed = true;
    } else if (what == 3) {
      t.x.held[rng() % 3] = rng() % 2 ? t.x.node[i] : 0;
    } else {
      look(static_cast<uint16_t>(1 + rng() % 12));
    }
    agree("step " + std::to_string(step));
  }
  // Ages that reach their limit: nodes 20 to 25 in entries 0 to 5, 22, 21
  // and 20 used again (so 25 has gone unused longest), the four of 20, 21,
  // 22 and 25 held while 23 and 24 are used in turn; then, with nothing
  // held, the ages of all four are at the limit and a miss takes the first
  // of them in list order, 20; the misses after it take the others in
  // list order, and the current node's entry last of all.
  t.x.held[0] = t.x.held[1] = t.x.held[2] = t.x.held[3] = 0;
  ndx_cache_reset(t.x);  // changed nodes are dropped unwritten: the model starts again too
  model = CacheModel{};
  writes = t.files.writes;
  for (uint16_t n : {20, 21, 22, 23, 24, 25, 22, 21, 20}) look(n);
  t.x.current_node = 23;
  for (int h = 0; h < 3; ++h) t.x.held[h] = static_cast<uint16_t>(20 + h);
  t.x.held[3] = 25;
  for (int k = 0; k < 40000; ++k) look(k % 2 ? 24 : 23);
  agree("after the long run");
  t.x.held[0] = t.x.held[1] = t.x.held[2] = t.x.held[3] = 0;
  t.x.current_node = 0;
  look(30);
  EXPECT_EQ(t.x.node[0], 30) << "the first entry whose age is at the limit";
  for (uint16_t n = 31; n < 37; ++n) {
    look(n);
    agree("miss of " + std::to_string(n));
  }
}

// ---- Damaged files ---------------------------------------------------------------

// A small valid index, then one byte (or word) changed: opening or walking
// it ends in error 51 with the name, and the file is not written.
TEST(NdxDamage, BrokenBytesEndInError51WithTheFileUnchanged) {
  TestIndex base;
  base.create(100);
  for (int i = 0; i < 30; ++i) base.add(pad(std::to_string(100 + i), 100), static_cast<uint16_t>(i + 1));
  ndx_file_close(base.x);
  const std::vector<uint8_t> good = base.file();
  const uint16_t root = get_u16(good.data() + 2);
  const uint16_t next = get_u16(good.data() + 4);
  struct Surgery {
    const char* what;
    int offset;
    int width;
    int value;
  };
  const int r = root * 512;
  const Surgery cases[] = {
      {"root beyond the next free node", 2, 2, next},
      {"next free node 0", 4, 2, 0},
      {"entry length disagrees with key length", 7, 1, 50},
      {"M beyond the node", 8, 1, 60},
      {"key length 0", 6, 1, 2},
      {"header word 0 not 0", 0, 2, 7},
      {"root count beyond M", r, 1, 5},
      {"child pointer to the header block", r + 1, 2, 0xFFFF},
      {"child pointer beyond the file", r + 1, 2, next + 3},
      {"child pointer to the root itself", r + 1, 2, root},
  };
  for (const Surgery& s : cases) {
    TestIndex t;
    std::vector<uint8_t> bad = good;
    if (s.width == 1)
      bad[s.offset] = static_cast<uint8_t>(s.value);
    else
      put_u16(bad.data() + s.offset, static_cast<uint16_t>(s.value));
    t.file() = bad;
    int error = 0;
    try {
      ndx_file_open(t.x);
      walk(t.x, NdxDirection::Forward);
      walk(t.x, NdxDirection::Backward);
      t.set_key(pad("115", 100));
      ndx_search_first(t.x);
    } catch (const IndexError& e) {
      error = e.number;
      EXPECT_EQ(e.extra, "C:T.NDX");
    }
    EXPECT_EQ(error, err::kRead) << s.what;
    // The end of the run closes the index: nothing it writes may differ.
    if (ndx_is_open(t.x)) ndx_file_close(t.x);
    EXPECT_EQ(t.file(), bad) << s.what << ": the file was written";
  }
}

TEST(NdxDamage, AFileShorterThanAHeaderIsError51) {
  TestIndex t;
  t.file() = std::vector<uint8_t>(100, 0);
  try {
    ndx_file_open(t.x);
    FAIL() << "opened";
  } catch (const IndexError& e) {
    EXPECT_EQ(e.number, err::kRead);
  }
  EXPECT_FALSE(ndx_is_open(t.x));
}

// A file cut short inside a node: the whole nodes before the cut are read
// (with the read that reached the cut), the cut one is error 51, and the
// file is not written.
TEST(NdxDamage, AFileCutInsideANodeReadsUpToTheCut) {
  TestIndex t;
  grow_to(t, 71);
  std::vector<uint8_t> cut = t.file();
  cut.resize(67 * 512 + 100);
  t.file() = cut;
  ndx_file_open(t.x);
  struct Case {
    uint16_t node;
    bool readable;
  };
  for (const Case c : {Case{65, true}, Case{64, true}, Case{66, true}, Case{67, false}, Case{69, false},
                       Case{3, true}}) {
    int error = 0;
    try {
      ndx_node(t.x, c.node);
    } catch (const IndexError& e) {
      error = e.number;
    }
    EXPECT_EQ(error, c.readable ? 0 : err::kRead) << c.node;
  }
  ndx_file_abandon(t.x);
  EXPECT_EQ(t.file(), cut);
}

// An empty root whose leftmost pointer is not 0 reads as an empty index,
// and the first insert makes it a leaf.
TEST(NdxSearch, EmptyRootWithALeftmostPointerReadsAsEmpty) {
  TestIndex t;
  t.create(10);
  t.add("X", 1);
  ndx_file_close(t.x);
  uint8_t* root = t.block(get_u16(t.block(0) + 2));
  root[0] = 0;
  put_u16(root + 1, 1);
  ndx_file_open(t.x);
  EXPECT_EQ(ndx_first(t.x), 0);
  EXPECT_EQ(ndx_last(t.x), 0);
  t.set_key("X");
  EXPECT_EQ(ndx_search_first(t.x), 0);
  t.add("Y", 1);
  EXPECT_EQ(ndx_check_invariants(t.x, 1), "");
  EXPECT_EQ(ndx_first(t.x), 1);
}

}  // namespace
}  // namespace zev::testing

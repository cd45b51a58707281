// The database sector cache on its own: runs of sectors kept and read back,
// also where a run's places wrap round the end of the cache, and reads
// refused while any sector of the run is missing or belongs to another slot;
// the known file end and the write-through, checked against a model file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/sector_cache.h"

namespace zev::testing {
namespace {

constexpr int kRun = 6;

// Six sectors whose every byte tells the sector and the offset apart.
std::vector<uint8_t> run_bytes(uint32_t first) {
  std::vector<uint8_t> b(kRun * kDbSectorSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((first + i / kDbSectorSize) * 31 + i % 251);
  return b;
}

TEST(SectorCache, RunsReadBackWholeWhereverTheirPlacesFall) {
  struct Case {
    const char* what;
    int slot;
    uint32_t first;
  };
  const Case cases[] = {
      {"places in the middle", 0, 100},
      {"slot 0: the run's places wrap round the end", 0, kCachedSectors - 2},
      {"slot 1: the run's places wrap round the end", 1, kCachedSectors - 2731 - 3},
      {"slot 2: the last six places", 2, kCachedSectors - (2 * 2731) % kCachedSectors - kRun},
  };
  for (const Case& c : cases) {
    auto cache = std::make_unique<SectorCache>();
    const std::vector<uint8_t> bytes = run_bytes(c.first);
    uint8_t* into = sector_cache_load_begin(*cache, c.slot, c.first, kRun, CachePlaces::Home);
    std::copy(bytes.begin(), bytes.end(), into);
    sector_cache_load_end(*cache, c.slot, c.first, kRun, static_cast<int32_t>(bytes.size()), CachePlaces::Home);
    std::vector<uint8_t> out(bytes.size(), 0);
    ASSERT_TRUE(sector_cache_read(*cache, c.slot, c.first, kRun, out.data())) << c.what;
    EXPECT_EQ(out, bytes) << c.what;
    // One sector further on is not kept, nor is the run in another slot.
    EXPECT_FALSE(sector_cache_read(*cache, c.slot, c.first + 1, kRun, out.data())) << c.what;
    EXPECT_FALSE(sector_cache_read(*cache, (c.slot + 1) % 3, c.first, kRun, out.data())) << c.what;
    // A write to a kept sector is what the next read returns.
    std::vector<uint8_t> sector(kDbSectorSize, 0xA5);
    sector_cache_update(*cache, c.slot, c.first + 4, 1, sector.data());
    ASSERT_TRUE(sector_cache_read(*cache, c.slot, c.first, kRun, out.data())) << c.what;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4 * kDbSectorSize, bytes.begin())) << c.what;
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), out.begin() + 4 * kDbSectorSize)) << c.what;
    EXPECT_TRUE(std::equal(out.begin() + 5 * kDbSectorSize, out.end(), bytes.begin() + 5 * kDbSectorSize)) << c.what;
    EXPECT_TRUE(sector_cache_check_invariants(*cache)) << c.what;
  }
}

// A model file per slot, read and written the way the database code reads
// and writes: each read into the cache through load_begin/load_end, each
// write of whole sectors followed by the write-through.
class ModelFiles {
 public:
  explicit ModelFiles(SectorCache& c) : c_(c) {}
  std::vector<uint8_t> file[kCacheSlots];

  int32_t load(int slot, uint32_t first, int sectors, CachePlaces to) {
    uint8_t* into = sector_cache_load_begin(c_, slot, first, sectors, to);
    const int64_t from = int64_t{first} * kDbSectorSize, size = static_cast<int64_t>(file[slot].size());
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(size - from, 0, int64_t{sectors} * kDbSectorSize));
    std::copy_n(file[slot].begin() + std::min(from, size), n, into);
    sector_cache_load_end(c_, slot, first, sectors, n, to);
    return n;
  }
  void write(int slot, uint32_t first, int sectors, uint8_t fill) {
    std::vector<uint8_t> data(static_cast<size_t>(sectors) * kDbSectorSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(fill + i * 7);
    const size_t from = size_t{first} * kDbSectorSize;
    // A write past the end leaves a gap of 0 bytes, as a file does.
    if (file[slot].size() < from + data.size()) file[slot].resize(from + data.size(), 0);
    std::copy(data.begin(), data.end(), file[slot].begin() + from);
    sector_cache_update(c_, slot, first, sectors, data.data());
  }
  // What a window read from the cache got agrees with the file: as many
  // bytes as the file holds there, and the same ones.
  ::testing::AssertionResult read_agrees(int slot, uint32_t first, int sectors) {
    std::vector<uint8_t> out(static_cast<size_t>(sectors) * kDbSectorSize);
    const int32_t n = sector_cache_read_upto_end(c_, slot, first, sectors, out.data());
    if (n < 0) return ::testing::AssertionSuccess() << "not held";
    const int64_t from = int64_t{first} * kDbSectorSize, size = static_cast<int64_t>(file[slot].size());
    const int64_t want = std::clamp<int64_t>(size - from, 0, int64_t{sectors} * kDbSectorSize);
    if (n != want) return ::testing::AssertionFailure() << n << " bytes served where the file holds " << want;
    if (!std::equal(out.begin(), out.begin() + n, file[slot].begin() + from))
      return ::testing::AssertionFailure() << "bytes served differ from the file";
    return ::testing::AssertionSuccess() << "held";
  }

 private:
  SectorCache& c_;
};

// Three slots' files read in runs to both kinds of places, written within,
// at and past their ends (also leaving gaps) and read back: every read the
// cache serves is the file's, whatever came before, and the invariants
// hold after every step. Sectors near 8,192 share home places with the
// first sectors of the files.
TEST(SectorCache, ServesOnlyWhatTheFileHoldsAgainstAModel) {
  auto cache = std::make_unique<SectorCache>();
  ModelFiles files(*cache);
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int slot = 0; slot < kCacheSlots; ++slot) files.file[slot].assign(pick(0, 150 * kDbSectorSize), 'a' + slot);
  int served = 0;
  for (int step = 0; step < 20000; ++step) {
    const int slot = pick(0, kCacheSlots - 1);
    const uint32_t sector = static_cast<uint32_t>(pick(0, 9) == 0 ? pick(8150, 8400) : pick(0, 160));
    std::string what = "step " + std::to_string(step) + " slot " + std::to_string(slot) + " sector " + std::to_string(sector);
    switch (pick(0, 9)) {
      case 0:
      case 1:
        files.load(slot, sector, pick(1, kCacheLoadSectors), pick(0, 1) ? CachePlaces::Home : CachePlaces::Stream);
        what += " load";
        break;
      case 2:
        files.write(slot, sector, pick(1, 6), static_cast<uint8_t>(step));
        what += " write";
        break;
      case 3:
        if (pick(0, 20) == 0) sector_cache_forget(*cache, slot);
        what += " forget";
        break;
      default: {
        const ::testing::AssertionResult r = files.read_agrees(slot, sector, pick(1, 6));
        ASSERT_TRUE(r) << what;
        served += std::string(r.message()) == "held";
        break;
      }
    }
    ASSERT_TRUE(sector_cache_check_invariants(*cache)) << what;
  }
  // The model reached the cases it is for: many reads were served.
  EXPECT_GT(served, 2000);
}

// The known end after a run read up to it (sectors 0-9 and 80 bytes of
// sector 10), and what writes do to it.
TEST(SectorCache, AWriteMovesTheKnownEndOrForgetsIt) {
  constexpr int kFileSize = 10 * kDbSectorSize + 80;
  struct Case {
    const char* what;
    uint32_t first;  // the write, of two sectors; none when sectors is 0
    int sectors;
    int64_t end;             // the end known afterwards
    bool sector_10_served;   // a read of sectors 9-10 is served
  };
  const Case cases[] = {
      {"no write", 0, 0, kFileSize, true},
      {"inside the file", 2, 2, kFileSize, true},
      {"over the end sector and past it", 10, 2, 12 * kDbSectorSize, true},
      {"from the sector after the end's", 11, 2, kEndUnknown, false},
      {"leaving a gap", 14, 2, kEndUnknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cache = std::make_unique<SectorCache>();
    ModelFiles files(*cache);
    files.file[1].assign(kFileSize, 'f');
    ASSERT_EQ(files.load(1, 0, kCacheLoadSectors, CachePlaces::Stream), kFileSize);
    EXPECT_EQ(cache->end[1], kFileSize);
    uint8_t out[6 * kDbSectorSize];
    // Windows that reach the end are served up to it, blanks past it.
    ASSERT_EQ(sector_cache_read_upto_end(*cache, 1, 8, 6, out), 2 * kDbSectorSize + 80);
    EXPECT_EQ(out[2 * kDbSectorSize + 79], 'f');
    EXPECT_EQ(out[2 * kDbSectorSize + 80], kCacheFill);
    EXPECT_EQ(sector_cache_read_upto_end(*cache, 1, 11, 6, out), -1);
    if (c.sectors > 0) files.write(1, c.first, c.sectors, 0x41);
    EXPECT_EQ(cache->end[1], c.end);
    EXPECT_EQ(sector_cache_read_upto_end(*cache, 1, 9, 2, out) >= 0, c.sector_10_served);
    EXPECT_TRUE(files.read_agrees(1, 9, 2));
    EXPECT_TRUE(files.read_agrees(1, 8, 6));
    EXPECT_TRUE(sector_cache_check_invariants(*cache));
  }
}

// A run read into a slot's stream replaces the run before it there; one
// read into home places takes over the sectors it shares with the stream.
TEST(SectorCache, StreamRunsReplaceEachOtherAndHomeReadsTakeOver) {
  auto cache = std::make_unique<SectorCache>();
  ModelFiles files(*cache);
  files.file[0].assign(200 * kDbSectorSize, 's');
  files.load(0, 0, kCacheLoadSectors, CachePlaces::Stream);
  EXPECT_TRUE(sector_cache_holds(*cache, 0, 0, kCacheLoadSectors));
  files.load(0, 64, kCacheLoadSectors, CachePlaces::Stream);
  EXPECT_FALSE(sector_cache_holds(*cache, 0, 63, 1));
  EXPECT_TRUE(sector_cache_holds(*cache, 0, 64, kCacheLoadSectors));
  files.write(0, 70, 1, 0x10);
  files.load(0, 68, 6, CachePlaces::Home);
  files.write(0, 71, 1, 0x20);
  EXPECT_TRUE(files.read_agrees(0, 66, 6));
  uint8_t out[6 * kDbSectorSize];
  ASSERT_TRUE(sector_cache_read(*cache, 0, 66, 6, out));
  EXPECT_TRUE(std::equal(out, out + sizeof out, files.file[0].begin() + 66 * kDbSectorSize));
  EXPECT_TRUE(sector_cache_check_invariants(*cache));
}

// A file that grew or shrank without a write through the cache (nothing in
// the run-time does that, but a read must not be trusted past what it
// saw): the next read that shows it puts the known end right.
TEST(SectorCache, AReadThatContradictsTheKnownEndCorrectsIt) {
  for (const bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    auto cache = std::make_unique<SectorCache>();
    ModelFiles files(*cache);
    files.file[2].assign(10 * kDbSectorSize + 80, 'g');
    files.load(2, 0, kCacheLoadSectors, CachePlaces::Stream);
    files.file[2].resize(grows ? 20 * kDbSectorSize : 4 * kDbSectorSize + 10, 'h');
    files.load(2, grows ? 12 : 2, 6, CachePlaces::Home);
    EXPECT_TRUE(sector_cache_check_invariants(*cache));
    EXPECT_TRUE(files.read_agrees(2, 9, 2));
    EXPECT_TRUE(files.read_agrees(2, 3, 6));
  }
}

}  // namespace
}  // namespace zev::testing

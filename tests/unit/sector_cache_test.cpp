// The database sector cache on its own: runs of sectors kept and read back,
// also where a run's places wrap round the end of the cache, and reads
// refused while any sector of the run is missing or belongs to another slot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
    sector_cache_store(*cache, c.slot, c.first, kRun, bytes.data());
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
  }
}

}  // namespace
}  // namespace zev::testing

// The database sector cache: direct-mapped places keyed by slot and sector.
#include "database/sector_cache.h"

#include <cstring>

namespace zev {

namespace {

// Consecutive sectors of one file take consecutive places; the slots start
// apart, so that two files read from their starts do not evict each other.
inline int place_of(int slot, uint32_t sector) {
  return static_cast<int>((sector + static_cast<uint32_t>(slot) * 2731u) & (kCachedSectors - 1));
}

inline uint32_t key_of(int slot, uint32_t sector) { return (sector + 1) * 4 + static_cast<uint32_t>(slot); }

}  // namespace

bool sector_cache_holds(const SectorCache& c, int slot, uint32_t first, int sectors) {
  for (int i = 0; i < sectors; ++i)
    if (c.key[place_of(slot, first + i)] != key_of(slot, first + i)) return false;
  return true;
}

bool sector_cache_read(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out) {
  if (!sector_cache_holds(c, slot, first, sectors)) return false;
  const int p = place_of(slot, first);
  if (p + sectors <= kCachedSectors) {
    // Consecutive sectors lie in consecutive places: one copy.
    std::memcpy(out, c.data[p], static_cast<size_t>(sectors) * kDbSectorSize);
    return true;
  }
  for (int i = 0; i < sectors; ++i)
    std::memcpy(out + i * kDbSectorSize, c.data[place_of(slot, first + i)], kDbSectorSize);
  return true;
}

void sector_cache_store(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data) {
  for (int i = 0; i < sectors; ++i) {
    const int p = place_of(slot, first + i);
    c.key[p] = key_of(slot, first + i);
    std::memcpy(c.data[p], data + i * kDbSectorSize, kDbSectorSize);
  }
}

void sector_cache_update(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data) {
  for (int i = 0; i < sectors; ++i) {
    const int p = place_of(slot, first + i);
    if (c.key[p] == key_of(slot, first + i)) std::memcpy(c.data[p], data + i * kDbSectorSize, kDbSectorSize);
  }
}

void sector_cache_forget(SectorCache& c, int slot) {
  for (uint32_t& k : c.key)
    if (k != 0 && static_cast<int>(k & 3) == slot) k = 0;
}

}  // namespace zev

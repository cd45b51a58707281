// The database sector cache: each sector's home place and its slot's
// stream, runs read from a file into them, the known ends of the files,
// and the one write-through path.
#include "database/sector_cache.h"

#include <cstring>

namespace zev {

namespace {

constexpr int kNowhere = -1;

// Consecutive sectors of one file take consecutive home places; the slots
// start apart, so that two files read from their starts do not evict each
// other.
inline int place_of(int slot, uint32_t sector) {
  return static_cast<int>((sector + static_cast<uint32_t>(slot) * 2731u) & (kCachedSectors - 1));
}

inline int stream_place(int slot, int i) { return kCachedSectors + slot * kCacheLoadSectors + i; }

inline uint32_t key_of(int slot, uint32_t sector) { return (sector + 1) * 4 + static_cast<uint32_t>(slot); }

inline int64_t byte_of(uint32_t sector) { return int64_t{sector} * kDbSectorSize; }

// The place that holds the sector, or kNowhere.
inline int find(const SectorCache& c, int slot, uint32_t sector) {
  const uint32_t key = key_of(slot, sector);
  const uint32_t i = sector - c.stream_first[slot];
  if (i < kCacheLoadSectors && c.key[stream_place(slot, static_cast<int>(i))] == key)
    return stream_place(slot, static_cast<int>(i));
  const int home = place_of(slot, sector);
  return c.key[home] == key ? home : kNowhere;
}

// Copies held sectors out, each stretch of consecutive places in one piece.
void copy_out(const SectorCache& c, const int* places, int sectors, uint8_t* out) {
  for (int i = 0; i < sectors;) {
    int n = 1;
    while (i + n < sectors && places[i + n] == places[i] + n) ++n;
    std::memcpy(out + i * kDbSectorSize, c.data[places[i]], static_cast<size_t>(n) * kDbSectorSize);
    i += n;
  }
}

// The places of `sectors` consecutive sectors, all held; false otherwise.
bool find_run(const SectorCache& c, int slot, uint32_t first, int sectors, int* places) {
  for (int i = 0; i < sectors; ++i)
    if ((places[i] = find(c, slot, first + i)) == kNowhere) return false;
  return true;
}

void forget_sector(SectorCache& c, int slot, uint32_t sector) {
  const int p = find(c, slot, sector);
  if (p != kNowhere) c.key[p] = 0;
}

// The known end is given up, with the sector that holds it: its bytes
// past the end are fill, not the file's.
void end_forgotten(SectorCache& c, int slot) {
  const int64_t end = c.end[slot];
  if (end == kEndUnknown) return;
  if (end % kDbSectorSize != 0) forget_sector(c, slot, static_cast<uint32_t>(end / kDbSectorSize));
  c.end[slot] = kEndUnknown;
}

// The file's end becomes known at `end`: held sectors of the slot from
// there on cannot be the file's (invariant 3).
void end_known(SectorCache& c, int slot, int64_t end) {
  if (c.end[slot] == end) return;
  c.end[slot] = end;
  for (uint32_t& k : c.key)
    if (k != 0 && static_cast<int>(k & 3) == slot && byte_of(k / 4 - 1) >= end) k = 0;
}

}  // namespace

bool sector_cache_holds(const SectorCache& c, int slot, uint32_t first, int sectors) {
  for (int i = 0; i < sectors; ++i)
    if (find(c, slot, first + i) == kNowhere) return false;
  return true;
}

bool sector_cache_read(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out) {
  int places[kCacheLoadSectors];
  if (sectors > kCacheLoadSectors || !find_run(c, slot, first, sectors, places)) return false;
  copy_out(c, places, sectors, out);
  return true;
}

int32_t sector_cache_read_upto_end(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out) {
  int64_t bytes = int64_t{sectors} * kDbSectorSize;
  const int64_t end = c.end[slot];
  if (end != kEndUnknown) {
    if (byte_of(first) > end) return -1;
    if (byte_of(first) + bytes > end) bytes = end - byte_of(first);
  }
  const int held = static_cast<int>((bytes + kDbSectorSize - 1) / kDbSectorSize);
  if (!sector_cache_read(c, slot, first, held, out)) return -1;
  return static_cast<int32_t>(bytes);
}

uint8_t* sector_cache_load_begin(SectorCache& c, int slot, uint32_t first, int sectors, CachePlaces to) {
  // Each sector of the run loses the copy it may have in either place.
  for (int i = 0; i < sectors; ++i) forget_sector(c, slot, first + i);
  if (to == CachePlaces::Stream) {
    for (int i = 0; i < kCacheLoadSectors; ++i) c.key[stream_place(slot, i)] = 0;
    c.stream_first[slot] = first;
    return c.data[stream_place(slot, 0)];
  }
  for (int i = 0; i < sectors; ++i) c.key[place_of(slot, first + i)] = 0;
  const int p = place_of(slot, first);
  return p + sectors <= kCachedSectors ? c.data[p] : c.wrap;
}

void sector_cache_load_end(SectorCache& c, int slot, uint32_t first, int sectors, int32_t bytes, CachePlaces to) {
  if (bytes < 0) return;
  // A file that reaches past its known end grew behind the cache's back.
  if (c.end[slot] != kEndUnknown && byte_of(first) + bytes > c.end[slot]) end_forgotten(c, slot);
  const bool stream = to == CachePlaces::Stream;
  const int p = stream ? stream_place(slot, 0) : place_of(slot, first);
  const bool wrapped = !stream && p + sectors > kCachedSectors;
  const int whole = bytes / kDbSectorSize;
  const int partial = bytes % kDbSectorSize;
  const int kept = whole + (partial != 0 ? 1 : 0);
  if (partial != 0) {
    uint8_t* last = wrapped ? c.wrap + whole * kDbSectorSize : c.data[p + whole];
    std::memset(last + partial, kCacheFill, kDbSectorSize - partial);
  }
  for (int i = 0; i < kept; ++i) {
    const int q = stream ? p + i : place_of(slot, first + i);
    if (wrapped) std::memcpy(c.data[q], c.wrap + i * kDbSectorSize, kDbSectorSize);
    c.key[q] = key_of(slot, first + i);
  }
  if (bytes > 0 && bytes < sectors * kDbSectorSize) {
    end_known(c, slot, byte_of(first) + bytes);
  } else if (bytes == 0 && c.end[slot] > byte_of(first)) {
    // Nothing at all from a place inside the known end: the file shrank
    // behind the cache's back. Where it ends now no read has said.
    end_forgotten(c, slot);
  }
}

void sector_cache_update(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data) {
  for (int i = 0; i < sectors; ++i) {
    const int p = find(c, slot, first + i);
    if (p != kNowhere) std::memcpy(c.data[p], data + i * kDbSectorSize, kDbSectorSize);
  }
  const int64_t end = c.end[slot];
  const int64_t written_to = byte_of(first + static_cast<uint32_t>(sectors));
  if (end == kEndUnknown || written_to <= end) return;
  if (byte_of(first) <= end) {
    // From within the file on: what lay past the old end is the write's,
    // and the sector that held the end was among the sectors written.
    c.end[slot] = written_to;
    return;
  }
  // The file now holds bytes no read saw between the old end and the write.
  end_forgotten(c, slot);
}

void sector_cache_forget(SectorCache& c, int slot) {
  for (uint32_t& k : c.key)
    if (k != 0 && static_cast<int>(k & 3) == slot) k = 0;
  c.end[slot] = kEndUnknown;
}

bool sector_cache_check_invariants(const SectorCache& c) {
  for (int p = 0; p < kCachePlaces; ++p) {
    const uint32_t k = c.key[p];
    if (k == 0) continue;
    const int slot = static_cast<int>(k & 3);
    if (slot >= kCacheSlots || k < 4) return false;
    const uint32_t sector = k / 4 - 1;
    if (p < kCachedSectors) {
      if (place_of(slot, sector) != p) return false;
    } else {
      const int stream_slot = (p - kCachedSectors) / kCacheLoadSectors;
      if (slot != stream_slot || sector != c.stream_first[slot] + (p - stream_place(slot, 0))) return false;
      if (c.key[place_of(slot, sector)] == k) return false;
    }
    const int64_t end = c.end[slot];
    if (end == kEndUnknown) continue;
    if (byte_of(sector) >= end) return false;
    for (int64_t b = end - byte_of(sector); b < kDbSectorSize; ++b)
      if (c.data[p][b] != kCacheFill) return false;
  }
  for (int slot = 0; slot < kCacheSlots; ++slot)
    if (c.end[slot] < kEndUnknown) return false;
  return true;
}

}  // namespace zev

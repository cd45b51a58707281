// The one cache of database-file sectors, shared by the three slots: the
// sectors a scan in file order read ahead, the sectors of windows read in
// key order, and the sectors a partly copied window still has to take (see
// SectorWindow::missing) all lie here, and every write to a database file
// reaches them through one write-through path.
//
// A sector has two places: its home place, direct-mapped by slot and
// sector and shared by the slots, where a newer sector simply takes it;
// and, while it belongs to the run its slot's scan last read ahead, a
// place in the slot's stream, which the next run of that scan takes over.
// A scan thus passes through a few places over and over instead of
// spreading each sector of its file over memory it reads only once. A
// slot's sectors are forgotten when a file is opened in it, after a failed
// write, and when another slot writes the same file.
//
// Invariants (sector_cache_check_invariants):
//   1. A home place's key is 0 (empty) or (sector + 1) * 4 + slot, with
//      slot below 3 and the place being place_of(slot, sector); stream
//      place i of a slot holds 0 or the key of sector stream_first + i of
//      that slot.
//   2. No sector is held in both of its places.
//   3. When a slot's file end is known (end[slot] != kEndUnknown), every
//      sector held for the slot starts before it.
//   4. The sector that holds a known end, when held, has kCacheFill in
//      every byte past the end.
//   And, as the file is the only record (write-through), which no check
//   can see: the bytes held for a sector are the file's bytes, a known end
//   is the file's length, and the cache holds no byte the file does not.
#pragma once

#include <cstdint>

#include "database/dbf_format.h"

namespace zev {

constexpr int kCachedSectors = 8192;  // home places: 4 MB
constexpr int kCacheSlots = 3;
// The run a scan reads ahead at once: the sectors of a slot's stream.
constexpr int kCacheLoadSectors = 64;
constexpr int kCachePlaces = kCachedSectors + kCacheSlots * kCacheLoadSectors;
constexpr int64_t kEndUnknown = -1;
// Bytes of a sector past the end of its file, as a window shows them.
constexpr uint8_t kCacheFill = ' ';

// Where a run read from a file goes: its sectors' home places, or the
// slot's stream (replacing the run read there before).
enum class CachePlaces : uint8_t { Home, Stream };

struct SectorCache {
  // Per place (home places, then each slot's stream): 0 when empty, else
  // (sector + 1) * 4 + slot.
  uint32_t key[kCachePlaces] = {};
  // Per slot: the sector that stream place 0 is for.
  uint32_t stream_first[kCacheSlots] = {};
  // Per slot: the file's length in bytes when a read reached its end, else
  // kEndUnknown. Windows that reach it are served up to it.
  int64_t end[kCacheSlots] = {kEndUnknown, kEndUnknown, kEndUnknown};
  // Read only where the key says the place holds a sector.
  uint8_t data[kCachePlaces][kDbSectorSize];
  // A run read into home places that wrap round the end of them lands
  // here first.
  uint8_t wrap[kCacheLoadSectors * kDbSectorSize];
};

// All of `sectors` consecutive sectors from `first` are held.
bool sector_cache_holds(const SectorCache& c, int slot, uint32_t first, int sectors);
// Copies `sectors` (at most kCacheLoadSectors) consecutive sectors from
// `first` into out when all of them are held; false (out unspecified)
// otherwise.
bool sector_cache_read(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out);
// Copies `sectors` sectors from `first` into out as far as the file holds
// them: all of them, or, when the slot's file end is known and lies among
// them, the bytes up to it. Returns the bytes copied, or -1 (out
// unspecified) when a sector the file holds there is not held, or `first`
// lies past the known end.
int32_t sector_cache_read_upto_end(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out);

// Reading a run of at most kCacheLoadSectors from the file into the cache:
// sector_cache_load_begin empties the places the run takes and returns
// where the file's bytes are to be read (`sectors` * 512 bytes);
// sector_cache_load_end keeps what the read returned (`bytes`, -1 for a
// failed read: nothing is kept). A read that returned some bytes but less
// than asked reached the file's end, which becomes known; one that
// returned nothing may have started past it, and says only that.
uint8_t* sector_cache_load_begin(SectorCache& c, int slot, uint32_t first, int sectors, CachePlaces to);
void sector_cache_load_end(SectorCache& c, int slot, uint32_t first, int sectors, int32_t bytes, CachePlaces to);

// The write-through: `sectors` whole sectors from `first`, just written to
// the slot's file. Those held are replaced, the others stay out; a known
// end moves to the end of the write when the write reaches past it from
// within the file, and is forgotten, with the sector that holds it, when
// the write leaves a gap behind it.
void sector_cache_update(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data);
// Forgets every sector of the slot and its file end.
void sector_cache_forget(SectorCache& c, int slot);

// True when invariants 1 to 4 above hold.
bool sector_cache_check_invariants(const SectorCache& c);

}  // namespace zev

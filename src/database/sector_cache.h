// A read cache of database-file sectors for moves in key order: there the
// window is reloaded for nearly every record, and each reload would be a
// seek and a read of the file. Sectors read for such a window are kept;
// reloading a window whose sectors are all kept copies them from memory.
// (Reading in file order gains nothing from it: each sector is read once.)
//
// The file stays the only record: every write to a database file goes to
// the file first and, once it succeeded, into the kept copies of the
// sectors written (write-through), so the cache never holds a byte the file
// does not. Only whole sectors that the file held in full are kept; a
// window that reaches a partial or missing sector is read from the file as
// before. A slot's sectors are forgotten when a file is opened in it, and
// after a failed write.
//
// Direct-mapped: a sector has one place, shared by the slots; a newer
// sector simply takes it.
#pragma once

#include <cstdint>

#include "database/dbf_format.h"

namespace zev {

constexpr int kCachedSectors = 8192;  // 4 MB

struct SectorCache {
  // Per place: 0 when empty, else (sector + 1) * 4 + slot.
  uint32_t key[kCachedSectors] = {};
  // Read only where the key says the place holds a sector.
  uint8_t data[kCachedSectors][kDbSectorSize];
};

// All of `sectors` consecutive sectors from `first` are held.
bool sector_cache_holds(const SectorCache& c, int slot, uint32_t first, int sectors);
// Copies `sectors` consecutive sectors from `first` into out when all of
// them are held; false (out unspecified) otherwise.
bool sector_cache_read(const SectorCache& c, int slot, uint32_t first, int sectors, uint8_t* out);
// Keeps `sectors` whole sectors from `first`, just read from the slot's file.
void sector_cache_store(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data);
// The same sectors, just written to the slot's file: those kept are
// replaced, the others stay out.
void sector_cache_update(SectorCache& c, int slot, uint32_t first, int sectors, const uint8_t* data);
// Forgets every sector of the slot.
void sector_cache_forget(SectorCache& c, int slot);

}  // namespace zev

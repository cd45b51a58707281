// Opening and closing database files, the header check, the date stamp, and
// the sector window: positioning on a record, writing back, appending.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "database/coding.h"
#include "database/index_seam.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/machine.h"

namespace zev {

namespace {

// Bytes of the window that no read reached are blanks, so that a record
// past the end of a damaged file reads as an empty record.
constexpr uint8_t kUnreadFill = ' ';

bool known_type(uint8_t t) { return t == 'C' || t == 'N' || t == 'L'; }

// A read of the slot's file failed: the window holds blanks, and the run
// ends with error 51. Never returning, it tells the compiler too that the
// count of bytes read is not negative after it.
[[noreturn]] void window_read_failed(Machine& m, DbSlot& s) {
  std::memset(s.window.data, kUnreadFill, kDbWindowSize);
  report_error(m, err::kRead, s.file_name);
}

// The window's bytes from what a read of `n` bytes (-1: failed) left in
// the window's data. Sector count: every sector that holds file data, a
// partly read last one included.
void window_filled(Machine& m, DbSlot& s, int32_t n) {
  SectorWindow& w = s.window;
  if (n < 0) window_read_failed(m, s);
  std::memset(w.data + n, kUnreadFill, kDbWindowSize - n);
  w.count = static_cast<uint8_t>((n + kDbSectorSize - 1) / kDbSectorSize);
  w.valid = true;
}

int slot_of(const Machine& m, const DbSlot& s) { return static_cast<int>(&s - m.db.slot); }

// Copies in the window sectors of `sectors` that are missing. They come
// from the sector cache, which holds them while they are missing; should it
// not, the file holds the same bytes, and they are read from there (errors
// 53, 51). A sector is marked present only once its bytes are in.
void window_fill(Machine& m, DbSlot& s, uint8_t sectors) {
  SectorWindow& w = s.window;
  sectors &= w.missing;
  if (sectors == 0) return;
  const int slot = slot_of(m, s);
  for (int i = 0; i < kDbWindowSectors; ++i)
    if ((sectors >> i & 1) != 0 &&
        sector_cache_read(*m.db.cache, slot, w.base + i, 1, w.data + i * kDbSectorSize)) {
      w.missing = static_cast<uint8_t>(w.missing & ~(1u << i));
      sectors = static_cast<uint8_t>(sectors & ~(1u << i));
    }
  if (sectors == 0) return;
  Platform& p = m.platform;
  uint8_t file[kDbWindowSize];
  if (p.file_seek(s.handle, w.base * kDbSectorSize) < 0) report_error(m, err::kSeek, s.file_name);
  const int32_t n = p.file_read(s.handle, file, kDbWindowSize);
  for (int i = 0; i < kDbWindowSectors; ++i) {
    if ((sectors >> i & 1) == 0) continue;
    // The window was whole in the cache: every sector is a whole one of
    // the file. Anything less is a failed read, and the sector stays out.
    if (n < (i + 1) * kDbSectorSize) report_error(m, err::kRead, s.file_name);
    std::memcpy(w.data + i * kDbSectorSize, file + i * kDbSectorSize, kDbSectorSize);
    w.missing = static_cast<uint8_t>(w.missing & ~(1u << i));
  }
}

// Every missing sector of the slot's window copied in: before the sector
// cache lets go of the slot's sectors.
void window_complete(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  if (s.open && s.window.valid) window_fill(m, s, s.window.missing);
}

// Reads the run of `sectors` from `base` into the sector cache (errors 53,
// 51); returns the bytes read. The home places it takes may hold sectors
// missing from another slot's window: those are copied in first.
int32_t cache_load(Machine& m, DbSlot& s, uint32_t base, int sectors, CachePlaces to) {
  const int slot = slot_of(m, s);
  for (int other = 0; other < kSlotCount; ++other)
    if (other != slot) window_complete(m, other);
  Platform& p = m.platform;
  if (p.file_seek(s.handle, base * kDbSectorSize) < 0) report_error(m, err::kSeek, s.file_name);
  SectorCache& c = *m.db.cache;
  uint8_t* into = sector_cache_load_begin(c, slot, base, sectors, to);
  const int32_t n = p.file_read(s.handle, into, static_cast<uint32_t>(sectors) * kDbSectorSize);
  sector_cache_load_end(c, slot, base, sectors, n, to);
  if (n < 0) window_read_failed(m, s);
  return n;
}

// Reads six sectors from `base` into the window, from the sector cache
// when it holds them (up to the file's end when that is known). Otherwise
// a scan in file order reads the sectors that follow into its slot's
// stream too, a reload in key order keeps its six in their home places,
// and a single reload in file order reads the file alone. In key order, a
// window held whole by the cache gets only the sectors of `need` for now
// (SectorWindow::missing).
void window_read(Machine& m, DbSlot& s, uint32_t base, bool scan, uint8_t need) {
  SectorWindow& w = s.window;
  w.valid = false;
  w.missing = 0;
  w.count = 0;
  w.base = base;
  const int slot = slot_of(m, s);
  const bool key_order = ndx_in_use(m, slot);
  SectorCache& c = *m.db.cache;
  if (key_order && sector_cache_holds(c, slot, base, kDbWindowSectors)) {
    for (int i = 0; i < kDbWindowSectors; ++i)
      if ((need >> i & 1) != 0) sector_cache_read(c, slot, base + i, 1, w.data + i * kDbSectorSize);
    w.missing = static_cast<uint8_t>(~need & db_window_sectors(0, kDbWindowSectors - 1));
    w.count = kDbWindowSectors;
    w.valid = true;
    return;
  }
  int32_t n = sector_cache_read_upto_end(c, slot, base, kDbWindowSectors, w.data);
  if (n < 0 && (key_order || scan)) {
    const int32_t read = key_order ? cache_load(m, s, base, kDbWindowSectors, CachePlaces::Home)
                                   : cache_load(m, s, base, kCacheLoadSectors, CachePlaces::Stream);
    // Nothing read: the window starts at or past the file's end.
    n = read == 0 ? 0 : sector_cache_read_upto_end(c, slot, base, kDbWindowSectors, w.data);
  }
  if (n < 0) {
    Platform& p = m.platform;
    if (p.file_seek(s.handle, base * kDbSectorSize) < 0) report_error(m, err::kSeek, s.file_name);
    n = p.file_read(s.handle, w.data, kDbWindowSize);
  }
  window_filled(m, s, n);
}

// After a write to the slot's file: the kept copies of the sectors written
// are replaced, and a failed write forgets the slot's sectors (the file may
// hold any part of what was written). Another slot with the same file open
// forgets its own.
void after_write(Machine& m, int slot, uint32_t first, int sectors, const uint8_t* data, bool ok) {
  SectorCache& c = *m.db.cache;
  if (!ok) {
    window_complete(m, slot);
    sector_cache_forget(c, slot);
    return;
  }
  sector_cache_update(c, slot, first, sectors, data);
  for (int other = 0; other < kSlotCount; ++other)
    if (other != slot && m.db.slot[other].open &&
        std::strcmp(m.db.slot[other].file_name, m.db.slot[slot].file_name) == 0) {
      // Its window keeps the bytes it was loaded with, as a whole read would.
      window_complete(m, other);
      sector_cache_forget(c, other);
    }
}

// The field table and record length from the descriptors of the header.
void decode_fields(DbSlot& s, const DbfLayout& layout) {
  s.field_count = static_cast<uint8_t>(layout.field_count);
  s.record_length = static_cast<uint16_t>(layout.record_length);
  put_u16(s.header + kDbfLengthOffset, s.record_length);
  uint16_t offset = 1;
  for (int i = 0; i < s.field_count; ++i) {
    const uint8_t* d = s.header + kDbfFirstDescriptor + i * kDescriptorSize;
    FieldInfo& f = s.fields[i];
    int k = 0;
    for (; k < kDescNameSize && d[kDescName + k] != 0; ++k) f.name[k] = static_cast<char>(d[kDescName + k]);
    for (; k < kFieldKeySize; ++k) f.name[k] = 0;
    f.type = d[kDescType];
    f.length = d[kDescLength];
    f.decimals = d[kDescDecimals];
    f.offset = offset;
    offset = static_cast<uint16_t>(offset + f.length);
  }
}

// The header sector as closing writes it, with `count` records (errors 53,
// 52).
void write_header(Machine& m, int slot, uint16_t count) {
  DbSlot& s = m.db.slot[slot];
  uint8_t sector[kDbSectorSize];
  std::memcpy(sector, s.header, kDbSectorSize);
  sector[0] = kDbfVersion;
  put_u16(sector + kDbfCountOffset, count);
  db_date_stamp(m, sector + kDbfDateOffset);
  Platform& p = m.platform;
  if (p.file_seek(s.handle, 0) < 0) report_error(m, err::kSeek, s.file_name);
  const bool written = p.file_write(s.handle, sector, kDbSectorSize) == kDbSectorSize;
  s.unsynced = true;
  after_write(m, slot, 0, 1, sector, written);
  if (!written) report_error(m, err::kWrite, s.file_name);
}

}  // namespace

namespace {

// A slot just opened or created: in use, before the first record, with no
// index. `fresh` marks a new file whose header and end still have to be
// written.
void start_slot(DbSlot& s, bool fresh) {
  s.open = true;
  s.header_changed = fresh;
  s.record_changed = fresh;
  s.count_follows_writes = false;
  s.end_flag = true;
  s.top_flag = true;
  s.record_pointer = 0;
  s.image = 0;
  s.changed_length = 0;
  s.index_open = false;
  s.last_found = 0;
}

// The records a file of `size` bytes holds: whole records after the
// header, up to the first whose deletion byte is the end-of-file mark (the
// padding after the mark is not records). Only the records near the end
// are looked at.
uint32_t records_held(Machine& m, const DbSlot& s, uint32_t size, uint32_t count) {
  const uint32_t length = s.record_length;
  const uint32_t whole = size > kDbfHeaderSize ? (size - kDbfHeaderSize) / length : 0;
  // The usual file: its records, the mark and padding to the sector's end.
  const uint32_t end = kDbfHeaderSize + count * length;
  if (size >= end && size <= (end + kDbSectorSize) / kDbSectorSize * kDbSectorSize) return count;
  constexpr uint32_t kTail = 2 * kDbSectorSize;
  const uint32_t near = whole > kTail / length + 1 ? whole - kTail / length - 1 : 0;
  const uint32_t first = count > near && count < whole ? count : near;
  if (first >= whole) return whole;
  uint8_t tail[kTail + 2 * kMaxRecordLength];
  const uint32_t bytes = (whole - first) * length;
  Platform& p = m.platform;
  if (p.file_seek(s.handle, kDbfHeaderSize + first * length) < 0) return whole;
  if (p.file_read(s.handle, tail, bytes) != static_cast<int32_t>(bytes)) return whole;
  for (uint32_t r = first; r < whole; ++r)
    if (tail[(r - first) * length] == kDbfEndOfFile) return r;
  return whole;
}

// A count that the file's length contradicts is read as it stands (records
// past the end show as blanks), but said on standard error when the file
// is opened: an APPEND would grow such a file to the count, or overwrite
// the records that lie past it.
void say_count_mismatch(Machine& m, const DbSlot& s) {
  DirSearch search;
  DirEntry entry;
  const bool found = m.platform.find_first(s.file_name, search, entry);
  m.platform.find_close(search);
  if (!found) return;
  const uint32_t count = db_record_count(s);
  const uint32_t holds = records_held(m, s, entry.size, count);
  char text[200];
  if (holds < count) {
    std::snprintf(text, sizeof text, "zev: %s: the header counts %u records, the file holds %u\n", s.file_name,
                  static_cast<unsigned>(count), static_cast<unsigned>(holds));
  } else if (holds > count) {
    std::snprintf(text, sizeof text,
                  "zev: %s: the header counts %u records, the file holds %u more past them (left by a PACK "
                  "that kept the length, or damage; an APPEND writes over them)\n",
                  s.file_name, static_cast<unsigned>(count), static_cast<unsigned>(holds - count));
  } else {
    return;
  }
  m.platform.final_message(text);
}

}  // namespace

int dbf_check_header(const uint8_t* h, int bytes_read, DbfLayout* layout) {
  if (get_u16(h + kDbfCountOffset) > kMaxRecords) return err::kRecordsFull;
  if (h[0] != kDbfVersion) return err::kNotDatabase;
  int n = 0;
  int length = 1;
  while (n < kMaxFields && h[kDbfFirstDescriptor + n * kDescriptorSize] != kDescriptorEnd) {
    const uint8_t* d = h + kDbfFirstDescriptor + n * kDescriptorSize;
    if (!known_type(d[kDescType])) return err::kNotDatabase;
    // A field of no bytes, or a number with more decimals than it is
    // wide, is damage: writing such a record crosses into other bytes.
    if (d[kDescLength] == 0) return err::kNotDatabase;
    if (d[kDescType] == 'N' && d[kDescDecimals] > d[kDescLength]) return err::kNotDatabase;
    length += d[kDescLength];
    ++n;
  }
  const int end = kDbfFirstDescriptor + n * kDescriptorSize;
  if (h[end] != kDescriptorEnd) return err::kNotDatabase;  // 32 descriptors, no terminator
  if (n == 0 || end >= bytes_read || length > kMaxRecordLength) return err::kNotDatabase;
  layout->field_count = n;
  layout->record_length = length;
  return 0;
}

DbSlot& db_current(Machine& m) { return m.db.slot[m.current_area]; }

void db_require_in_use(Machine& m) {
  if (!db_current(m).open) report_error(m, m.current_area == 0 ? err::kNoPrimary : err::kNoSecondary);
}

void db_date_stamp(const Machine& m, uint8_t* out) {
  int k = 0;
  int digits = 0;
  uint8_t value = 0;
  for (const char* c = m.system_date; *c && k < 3; ++c) {
    if (*c == '/') continue;
    const int d = (*c >= '0' && *c <= '9') ? *c - '0' : 0;
    value = static_cast<uint8_t>(value * 10 + d);
    if (++digits == 2) {
      out[k++] = value;
      value = 0;
      digits = 0;
    }
  }
  while (k < 3) out[k++] = 0;
}

void db_open(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  Platform& p = m.platform;
  s.handle = p.file_open(s.file_name, FileMode::ReadWrite);
  if (s.handle < 0) report_error(m, err::kOpen, s.file_name);

  SectorWindow& w = s.window;
  w.missing = 0;
  const int32_t n = p.file_read(s.handle, w.data, kDbWindowSize);
  if (n < 0) {
    p.file_close(s.handle);
    report_error(m, err::kRead, s.file_name);
  }
  sector_cache_forget(*m.db.cache, slot);
  s.scan_reloads = 0;
  std::memset(w.data + n, kUnreadFill, kDbWindowSize - n);
  w.base = 0;
  w.changed = false;
  w.count = static_cast<uint8_t>((n + kDbSectorSize - 1) / kDbSectorSize);
  w.valid = true;

  std::memcpy(s.header, w.data, kDbfHeaderSize);
  s.header[kDbfHeaderSize] = 0;
  DbfLayout layout{};
  if (const int refused = dbf_check_header(s.header, n, &layout)) {
    p.file_close(s.handle);
    report_error(m, refused, s.file_name);
  }

  decode_fields(s, layout);
  say_count_mismatch(m, s);
  s.unsynced = false;
  start_slot(s, false);
  assert(db_check_invariants(m, slot));
}

namespace {

// The end-of-file byte after the last record, and 0x1A to the end of its
// sector; the sectors written back end there.
void mark_file_end(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  db_position(m, slot, static_cast<uint16_t>(db_record_count(s) + 1));
  SectorWindow& w = s.window;
  const int sector = s.image / kDbSectorSize;
  std::memset(w.data + s.image, kDbfEndOfFile, (sector + 1) * kDbSectorSize - s.image);
  w.count = static_cast<uint8_t>(sector + 1);
  w.changed = true;
}

// Whether record n lies in the window's sectors, copied in or not.
bool record_in_window(const DbSlot& s, uint16_t n) {
  const SectorWindow& w = s.window;
  const uint32_t offset = dbf_record_offset(n, s.record_length);
  const uint32_t first = offset / kDbSectorSize, end = (offset + s.record_length) / kDbSectorSize;
  return w.valid && first >= w.base && end < w.base + kDbWindowSectors;
}

}  // namespace

void db_write_back(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  if (!s.open) return;
  // A file a bulk command adds records to gets its true count with every
  // window written; the end mark and the count of its tentative record
  // wait for the command to close it.
  bool header_due = s.record_changed && !s.count_follows_writes;
  if (s.header_changed && !s.count_follows_writes) {
    const uint16_t end = static_cast<uint16_t>(db_record_count(s) + 1);
    const bool stays = record_in_window(s, end);
    // A command that writes the scratch file keeps its place in the window:
    // the end mark waits until it lies there.
    if (stays || slot != kScratchSlot) {
      const uint16_t image = s.image;
      mark_file_end(m, slot);
      db_window_flush(m, slot);
      if (stays)
        s.image = image;
      else if (s.record_pointer != 0)
        db_position(m, slot, s.record_pointer);
      s.header_changed = false;
      header_due = true;
    } else {
      header_due = false;
    }
  }
  db_window_flush(m, slot);
  if (header_due) {
    // The date of the update goes only to the file: DISPLAY STRUCTURE and
    // the status report show the one closing will stamp.
    write_header(m, slot, db_record_count(s));
    s.record_changed = false;
  }
  if (s.unsynced) {
    if (m.platform.file_sync(s.handle) < 0) report_error(m, err::kWrite, s.file_name);
    s.unsynced = false;
  }
  // An error may have stopped a command between moving the pointer and
  // reading its record; the reporter writes back what closing would write,
  // and only outside it do window and pointer have to agree.
  assert(m.run.in_reporter || db_check_invariants(m, slot));
}

void db_cut_after_end(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  s.header_changed = true;
  db_write_back(m, slot);
  const uint32_t mark = dbf_record_offset(static_cast<uint16_t>(db_record_count(s) + 1), s.record_length);
  const uint32_t end = (mark / kDbSectorSize + 1) * kDbSectorSize;
  // Kept copies of sectors past the new end would outlive them.
  window_complete(m, slot);
  sector_cache_forget(*m.db.cache, slot);
  // A failed cut is no loss: the next open says the file holds records past
  // its count.
  (void)m.platform.file_truncate(s.handle, end);
}

void db_close(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  if (!s.open) return;
  Platform& p = m.platform;
  if (s.header_changed) mark_file_end(m, slot);
  db_window_flush(m, slot);
  if (s.header_changed || s.record_changed) {
    // Header bytes 512-520 lie in sector 1 and went out with the window.
    s.header[0] = kDbfVersion;
    db_date_stamp(m, s.header + kDbfDateOffset);
    write_header(m, slot, db_record_count(s));
  }
  s.open = false;
  s.record_pointer = 0;
  s.window.valid = false;
  s.window.missing = 0;
  s.unsynced = false;
  const int handle = s.handle;
  s.handle = -1;
  if (p.file_close(handle) < 0) report_error(m, err::kClose, s.file_name);
}

void db_forget_kept_sectors(Machine& m) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    window_complete(m, slot);
    sector_cache_forget(*m.db.cache, slot);
  }
}

void db_close_area(Machine& m) {
  db_close(m, m.current_area);
  if (ndx_in_use(m, m.current_area)) ndx_close(m);
}

void db_close_all(Machine& m) {
  bulk_abandon(m);
  const int area = m.current_area;
  for (int a = 0; a < kScratchSlot; ++a) {
    m.current_area = a;
    db_close_area(m);
  }
  m.current_area = area;
  db_close(m, kScratchSlot);
}

void db_window_flush(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  SectorWindow& w = s.window;
  if (!w.changed) return;
  // Whole sectors go out: only ones whose bytes are in.
  window_fill(m, s, w.missing);
  Platform& p = m.platform;
  if (p.file_seek(s.handle, w.base * kDbSectorSize) < 0) report_error(m, err::kSeek, s.file_name);
  const int32_t bytes = w.count * kDbSectorSize;
  const bool written = p.file_write(s.handle, w.data, bytes) == bytes;
  s.unsynced = true;
  after_write(m, slot, w.base, w.count, w.data, written);
  if (!written) report_error(m, err::kWrite, s.file_name);
  w.changed = false;
  if (s.count_follows_writes) {
    // Records are only added at the end, inside the window, and every
    // window goes out before it moves: so the records up to the end of
    // this one are all on disk now, and those written before stay so.
    const uint32_t end = (w.base + w.count) * kDbSectorSize;
    const uint32_t whole = end > kDbfHeaderSize ? (end - kDbfHeaderSize) / s.record_length : 0;
    if (whole > s.records_on_disk) s.records_on_disk = static_cast<uint16_t>(whole < kMaxRecords ? whole : kMaxRecords);
    const uint16_t count = db_record_count(s);
    write_header(m, slot, s.records_on_disk < count ? s.records_on_disk : count);
  }
}

void db_count_follows_writes(Machine& m, int slot, bool on) {
  DbSlot& s = m.db.slot[slot];
  s.count_follows_writes = on;
  s.records_on_disk = db_record_count(s);
  if (on) db_window_flush(m, slot);
}

void db_create(Machine& m, int slot, const char* create_as) {
  DbSlot& s = m.db.slot[slot];
  DbfLayout layout{};
  s.header[0] = kDbfVersion;
  put_u16(s.header + kDbfCountOffset, 0);
  const int refused = dbf_check_header(s.header, kDbfHeaderSize, &layout);
  assert(refused == 0);
  (void)refused;
  Platform& p = m.platform;
  s.handle = p.file_create(create_as != nullptr ? create_as : s.file_name);
  if (s.handle < 0) report_error(m, err::kCreate, s.file_name);
  decode_fields(s, layout);
  sector_cache_forget(*m.db.cache, slot);
  s.scan_reloads = 0;
  // Nothing of an earlier file in the slot reaches the new one: the window
  // starts at sector 0 with the header and the end-of-file byte.
  SectorWindow& w = s.window;
  std::memcpy(w.data, s.header, kDbfHeaderSize);
  std::memset(w.data + kDbfHeaderSize, kDbfEndOfFile, kDbWindowSize - kDbfHeaderSize);
  w.base = 0;
  w.missing = 0;
  w.valid = true;
  w.count = 2;
  w.changed = true;
  start_slot(s, true);
  // On disk at once: an empty database that opens, whatever happens next.
  db_window_flush(m, slot);
  assert(db_check_invariants(m, slot));
}

void db_position(Machine& m, int slot, uint16_t n) {
  DbSlot& s = m.db.slot[slot];
  if (db_position_in_window(s, n)) return;
  SectorWindow& w = s.window;
  const uint32_t offset = dbf_record_offset(n, s.record_length);
  const uint32_t first = offset / kDbSectorSize;
  const uint32_t end = (offset + s.record_length) / kDbSectorSize;
  if (!w.valid || first < w.base || end >= w.base + kDbWindowSectors) {
    db_window_flush(m, slot);
    // Sector 0 holds only header bytes: a reloaded window never starts
    // there. In key order the window is centred on the record; moving
    // backwards it ends with the record's last sector, so that a backward
    // scan also reads each sector once.
    uint32_t base;
    bool continues = false;
    if (ndx_in_use(m, slot)) {
      base = first > 4 ? first - 3 : 1;
    } else if (w.valid && first < w.base) {
      base = end >= 7 ? end - 5 : 1;
    } else {
      base = first;
      continues = w.valid && first <= w.base + kDbWindowSectors;
    }
    // A scan: reloads in file order in a row, each going on from the last.
    s.scan_reloads = continues ? static_cast<uint8_t>(s.scan_reloads < kScanReloads ? s.scan_reloads + 1 : kScanReloads)
                               : 0;
    window_read(m, s, base, s.scan_reloads >= kScanReloads, db_window_sectors(first - base, end - base));
  } else {
    // Inside the window, on sectors not copied in yet.
    window_fill(m, s, db_window_sectors(first - w.base, end - w.base));
  }
  s.image = static_cast<uint16_t>((first - w.base) * kDbSectorSize + offset % kDbSectorSize);
}

void db_append_blank(Machine& m, int slot) {
  DbSlot& s = m.db.slot[slot];
  const uint16_t count = db_record_count(s);
  if (count >= kMaxRecords) report_error(m, err::kRecordsFull, s.file_name);
  const uint16_t n = static_cast<uint16_t>(count + 1);
  db_position(m, slot, n);
  put_u16(s.header + kDbfCountOffset, n);
  s.record_pointer = n;
  std::memset(db_record(s), ' ', s.record_length);
  SectorWindow& w = s.window;
  w.count = static_cast<uint8_t>((s.image + s.record_length) / kDbSectorSize + 1);
  w.changed = true;
  s.record_changed = true;
  s.header_changed = true;
  assert(db_check_invariants(m, slot));
}

bool db_check_invariants(const Machine& m, int slot) {
  const DbSlot& s = m.db.slot[slot];
  if (!s.open) return true;
  if (s.field_count < 1 || s.field_count > kMaxFields) return false;
  int length = 1;
  for (int i = 0; i < s.field_count; ++i) {
    if (s.fields[i].offset != length) return false;
    length += s.fields[i].length;
    const char* name = s.fields[i].name;
    for (int k = static_cast<int>(strnlen(name, kFieldKeySize)); k < kFieldKeySize; ++k)
      if (name[k] != 0) return false;
  }
  if (length != s.record_length || length > kMaxRecordLength) return false;
  if (get_u16(s.header + kDbfLengthOffset) != s.record_length) return false;
  const uint16_t count = db_record_count(s);
  if (count > kMaxRecords) return false;
  const SectorWindow& w = s.window;
  if (w.count > kDbWindowSectors) return false;
  if (s.image + s.record_length > kDbWindowSize) return false;
  if (slot != kScratchSlot) {
    if (s.record_pointer > count) return false;
    if (s.record_pointer != 0 && w.valid) {
      const uint32_t offset = dbf_record_offset(s.record_pointer, s.record_length);
      if (offset < w.base * kDbSectorSize || offset - w.base * kDbSectorSize != s.image) return false;
    }
  }
  if (w.missing != 0) {
    if (!w.valid || w.missing > db_window_sectors(0, kDbWindowSectors - 1) || w.count != kDbWindowSectors)
      return false;
    for (int i = 0; i < kDbWindowSectors; ++i)
      if ((w.missing >> i & 1) != 0 && !sector_cache_holds(*m.db.cache, slot, w.base + i, 1)) return false;
    if (slot != kScratchSlot && s.record_pointer != 0) {
      const uint32_t offset = dbf_record_offset(s.record_pointer, s.record_length);
      const uint32_t first = offset / kDbSectorSize, end = (offset + s.record_length) / kDbSectorSize;
      if ((w.missing & db_window_sectors(first - w.base, end - w.base)) != 0) return false;
    }
  }
  if (s.changed_length % kFieldNameMax != 0 || s.changed_length > kChangedListSize) return false;
  for (int i = 0; i < s.changed_length; i += kFieldNameMax)
    for (int j = i + kFieldNameMax; j < s.changed_length; j += kFieldNameMax)
      if (std::memcmp(s.changed + i, s.changed + j, kFieldNameMax) == 0) return false;
  return true;
}

}  // namespace zev

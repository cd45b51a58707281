// The database engine's state and operations: three database slots (work
// areas PRIMARY and SECONDARY, and the scratch slot of the commands that
// write another file), each with its header image and six-sector window;
// opening and closing; positioning the window on a record; fields; the
// record pointer and its moves.
//
// The sector window holds six consecutive 512-byte sectors of the file; the
// current record is always a byte range inside it, and changes reach the
// file only when the window moves or the file is closed.
//
// Invariants of an open slot (db_check_invariants):
//   1. 1 <= field_count <= 32; the fields lie end to end from record byte 1
//      and record_length = 1 + their lengths <= 1000; the header image's
//      record-length word holds record_length.
//   2. record count <= 65534; for a work area, record_pointer <= count.
//   3. window.count <= 6; image + record_length <= the window size.
//   4. For a work area whose record_pointer is not 0 and whose window is
//      valid, image is where that record starts in the window.
//   5. changed_length is a multiple of 10 and names each field once.
//   6. Each field's name is a key: 0 bytes from its end to kFieldKeySize.
//   7. window.missing names only sectors 0-5 and only in a valid window;
//      when it names any, window.count is 6, the sector cache holds every
//      sector it names, and, for a work area with a current record, none
//      of the record's sectors is among them.
#pragma once

#include <cstdint>
#include <memory>

#include "database/dbf_format.h"
#include "database/file_names.h"
#include "database/sector_cache.h"
#include "values/variables.h"

namespace zev {

struct Machine;

constexpr int kSlotCount = 3;
constexpr int kScratchSlot = 2;
constexpr int kDbWindowSectors = 6;
constexpr int kDbWindowSize = kDbWindowSectors * kDbSectorSize;
constexpr int kKeyBufferSize = 255;
constexpr int kFieldMapSize = 243;
constexpr int kMaxFieldLength = 255;  // a length byte's range
constexpr int kIndexNameSlots = 7;
constexpr int kChangedListSize = kMaxFields * kFieldNameMax;
// Window reloads in file order, each continuing the window before it, that
// make a scan: the next reload reads the sectors that follow into the
// sector cache too (kCacheLoadSectors at once).
constexpr int kScanReloads = 2;

struct SectorWindow {
  // File sector of data[0]. Sector numbers of a full file pass 65535
  // (65,534 records of 1,000 bytes), so the base is 32-bit.
  uint32_t base = 0;
  bool changed = false;  // holds changes not yet written
  uint8_t count = 0;     // sectors written back, from data[0]
  // False until a read filled the window, and after a failed read: the
  // next positioning reads again instead of trusting the data.
  bool valid = false;
  // Bit i set: data sector i is not copied in yet. A reload in key order
  // whose six sectors are all in the sector cache copies only the sectors
  // of the record; the others stay in the cache until something looks past
  // the record (another record of the window, an append, a write-back),
  // which copies them in first. Their bytes are the same either way.
  uint8_t missing = 0;
  uint8_t data[kDbWindowSize] = {};
};

// Lookups compare names as keys (NameKey) of kFieldKeySize bytes: the
// characters, then 0 bytes to the end.
constexpr int kFieldKeySize = kDescNameSize + 1;
static_assert(kFieldKeySize == kNameKeySize);
static_assert(kSlotCount == kCacheSlots);

// A descriptor as opening decoded it; the header image stays the truth
// that closing writes.
struct FieldInfo {
  char name[kFieldKeySize];  // the stored name up to its 0 (at most 11 bytes), as a key
  uint8_t type;
  uint8_t length;
  uint8_t decimals;
  uint16_t offset;  // of the field's first byte in the record
};

struct DbSlot {
  bool open = false;
  // Set by appending and by creating a file: closing writes the
  // end-of-file sector and the header.
  bool header_changed = false;
  // Set by field writes and appends: closing rewrites the header (and its
  // date). Marking a record deleted or recalled does not set it.
  bool record_changed = false;
  // Set by the bulk commands on a file they add records to (with
  // db_count_follows_writes): each write of the window also writes the
  // header, counting the records wholly on disk (records_on_disk), so that
  // a run cut short leaves a file whose count is true.
  bool count_follows_writes = false;
  uint16_t records_on_disk = 0;
  // Written to since it was last synced to the disk.
  bool unsynced = false;
  bool end_flag = false;  // a forward move ran past the last record
  bool top_flag = false;  // a backward move ran past the first record
  int handle = -1;
  char file_name[kFileNameSize] = {};
  uint16_t record_pointer = 0;  // 0: no current record
  uint16_t record_length = 0;
  uint8_t field_count = 0;
  uint16_t image = 0;  // window offset of the current record's first byte
  // The 521 header bytes as stored, except the record-length word, which
  // holds the computed length; one spare byte.
  uint8_t header[kDbfHeaderSize + 1] = {};
  SectorWindow window;
  uint8_t key_buffer[kKeyBufferSize] = {};  // search keys and built keys of the index code
  uint8_t field_map[kFieldMapSize] = {};    // used by the bulk commands
  FieldInfo fields[kMaxFields] = {};
  // The field field_find found last: a record loop asks for the same few
  // fields over and over.
  mutable uint8_t last_found = 0;
  // Fields written since instruction 0x03 last emptied the list: each name
  // blank-padded to 10 characters, once.
  char changed[kChangedListSize] = {};
  int changed_length = 0;
  // The current record as it was before its first field write since its
  // indexes were last brought up to date: one per slot, since a READ
  // stores fields of both work areas.
  bool saved_image = false;
  uint8_t old_image[kMaxRecordLength] = {};
  // Work areas only: the index names (slot 0 the master; the list ends at
  // the first empty slot) and whether the master index is open.
  char index_names[kIndexNameSlots][kFileNameSize] = {};
  bool index_open = false;
  // Window reloads in file order in a row, each continuing the window
  // before it (up to kScanReloads).
  uint8_t scan_reloads = 0;
};

struct Database {
  DbSlot slot[kSlotCount];
  // Sectors read ahead by scans and read for windows in key order, for the
  // reloads that follow (allocated with the machine; its sector bytes are
  // only touched as they are used).
  std::unique_ptr<SectorCache> cache{new SectorCache};
  // Length and decimals of the field most recently pushed.
  uint8_t last_field_length = 0;
  uint8_t last_field_decimals = 0;
};

// ---- Slots and files ----------------------------------------------------

inline uint16_t db_record_count(const DbSlot& s) {
  return static_cast<uint16_t>(s.header[kDbfCountOffset] | (s.header[kDbfCountOffset + 1] << 8));
}
DbSlot& db_current(Machine& m);
// Error 60 (PRIMARY) or 61 (SECONDARY) unless the current work area has a
// file open.
void db_require_in_use(Machine& m);
// Opens the file named in the slot: read/write, the first six sectors into
// the window, the header checked (errors 49, 51, 66, 57 with the name; a
// refused file is closed again untouched). Both end flags set, pointer 0.
void db_open(Machine& m, int slot);
// Creates the file named in the slot from the descriptors already in its
// header image (a structure that passes the opening check) with no records,
// and opens it there; the empty file is on disk at once (errors 48, 53, 52).
// With `create_as`, the host file is made under that name (a work file to
// be renamed into place) while the slot keeps its own name for errors.
void db_create(Machine& m, int slot, const char* create_as = nullptr);
// Starts or ends the header writes that follow the window's (see
// DbSlot::count_follows_writes). Starting writes the window back first, so
// that every record the slot holds now is on disk (errors 53, 52).
void db_count_follows_writes(Machine& m, int slot, bool on);
// Writes back and closes; the header only when records were appended or
// fields written (errors 53, 52, 50 with the name). Nothing for a free slot.
void db_close(Machine& m, int slot);
// Writes what closing would write at this point (the changed window, and
// after appends or field writes the end-of-file mark and the header) and
// syncs the file to the disk; the slot stays open on the same record, and
// closing it later writes the same bytes again or nothing (errors 53, 52).
void db_write_back(Machine& m, int slot);
// For a file that shrank in place: writes back what closing would write,
// syncs it, and only then cuts the file after the sector that holds the
// end-of-file mark, so that no record of the longer file stays past the
// count. At every step the file opens whole under the count its header
// gives; a cut that fails leaves it so, only longer (errors 53, 52).
void db_cut_after_end(Machine& m, int slot);
// db_close of the current work area, then its index.
void db_close_area(Machine& m);
// Both work areas (and a scratch file left open by a failed command):
// windows written back, headers written, files closed. Every end of a run
// and CLEAR call it; the current work area is left as it was.
void db_close_all(Machine& m);
// Forgets the sectors kept in the sector cache for every slot: after
// another program has run, the files may differ.
void db_forget_kept_sectors(Machine& m);
// The three date bytes from the system date text.
void db_date_stamp(const Machine& m, uint8_t* out);

// ---- File names ------------------------------------------------------------

// Pops a character value (error 23 otherwise), forms the name with the
// default extension and copies it to `dest` (kFileNameSize bytes); a name
// already open somewhere is error 1 with the formed name.
void file_name_pop(Machine& m, const char* default_ext, char* dest,
                   EmptyName empty = EmptyName::Refused);
// The name is the open alternate file's, the open database's of a work
// area, or one of the index names of a work area whose index is open.
bool file_is_open(const Machine& m, const char* name);
// file_is_open, also under another name that reaches the same file (two
// drive letters of one directory), or the file the printer's output goes
// to: what deleting, renaming or replacing a file must leave alone.
bool file_in_use(Machine& m, const char* name);
// A directory search finds the file.
bool db_file_exists(Machine& m, const char* name);

// ---- The window -------------------------------------------------------------

// Points the slot's image at record n, reading the window when the record
// is not wholly inside it (errors 53, 51, 52). No range check.
void db_position(Machine& m, int slot, uint16_t n);
// The window sectors lo to hi (0-5) as a mask of SectorWindow::missing.
constexpr uint8_t db_window_sectors(uint32_t lo, uint32_t hi) {
  return static_cast<uint8_t>(((2u << hi) - 1) & ~((1u << lo) - 1));
}
// The case of db_position that needs no read: when record n lies wholly
// inside the valid window and no sector of the window is missing, points
// the image at it and returns true; else changes nothing and returns false.
inline bool db_position_in_window(DbSlot& s, uint16_t n) {
  const SectorWindow& w = s.window;
  const uint32_t offset = dbf_record_offset(n, s.record_length);
  const uint32_t first = offset / kDbSectorSize;
  const uint32_t end = (offset + s.record_length) / kDbSectorSize;
  if (!w.valid || w.missing != 0 || first < w.base || end >= w.base + kDbWindowSectors) return false;
  s.image = static_cast<uint16_t>((first - w.base) * kDbSectorSize + offset % kDbSectorSize);
  return true;
}
// Writes the window back if it holds changes (errors 53, 52).
void db_window_flush(Machine& m, int slot);
// A blank record at the end; the slot's pointer on it (error 66 at 65,534).
void db_append_blank(Machine& m, int slot);
// The current record's bytes; the window bytes around it may not be copied
// in yet (SectorWindow::missing).
inline uint8_t* db_record(DbSlot& s) { return s.window.data + s.image; }

// ---- Fields ---------------------------------------------------------------------

// The field of that exact name (at most 10 characters, compared as
// stored), or nullptr.
const FieldInfo* field_find(const DbSlot& s, const char* name);
// The same for a key.
const FieldInfo* field_find_key(const DbSlot& s, NameKey key);
// Pushes the field of the slot's current record (type letter as tag, 0
// bytes as FFh); false, pushing nothing, without a file or such a field.
// The name is compared on its first 10 characters.
bool field_push(Machine& m, int slot, const char* name);
// The same for the key of a name's first 10 characters.
bool field_push_key(Machine& m, int slot, NameKey key);
// Stores the value whose content is at `value` into the field; false when
// the slot has no file, no such field, or the types differ.
bool field_store(Machine& m, int slot, const char* name, const uint8_t* value);
void changed_field_add(DbSlot& s, const char* name);
// The one place a number reaches a numeric field: the value (content of
// either number form) formatted to the field's width and decimals, '*'s
// when it does not fit (error 22 past 63 digits).
void field_put_number(Machine& m, const FieldInfo& f, const uint8_t* value, uint8_t* field);
// The same for a number written as text (the whole of `length` bytes,
// read as the number parser reads a text); a text of more digits than a
// number holds fills the field with '*' as any number too wide does.
void field_put_number_text(const FieldInfo& f, const uint8_t* text, int length, uint8_t* field);
// The variable store's field lookup: field_push on work area `area`.
bool db_field_lookup(Machine& m, int area, const char* name);

// ---- The record pointer (current work area) ---------------------------------------

enum class Direction : uint8_t { Forward, Backward };

inline bool db_at_end(const DbSlot& s) { return s.end_flag || s.top_flag; }
bool db_is_deleted(const DbSlot& s);
void db_goto(Machine& m, uint16_t n);
void db_go_top(Machine& m);
void db_go_bottom(Machine& m);
void db_skip_one(Machine& m, Direction d);
void db_skip(Machine& m, int32_t n);
void db_mark(Machine& m, bool recall);

// ---- Listings ----------------------------------------------------------------------

// The record prefix and the record display of LIST and DISPLAY.
void db_record_prefix(Machine& m);
void db_record_display(Machine& m);
// The DISPLAY STRUCTURE listing of the current work area.
void db_display_structure(Machine& m);
// The "Data base information" part of the error reporter's status report.
void db_status_report(Machine& m);

// True when the invariants listed above hold for the slot.
bool db_check_invariants(const Machine& m, int slot);

}  // namespace zev

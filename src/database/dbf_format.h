// The database file (.DBF) as it lies on disk, and the check every header
// passes before a file is opened. All numbers are unsigned little-endian
// (database/coding.h).
//
// File:
//   offset       width        content
//   0            1            version byte, 2
//   1            2            record count, 0 to 65534
//   3            3            date of last update: three bytes 0-99, the
//                             two-digit groups of the system date in the
//                             order that text holds them
//   6            2            record length as stored; ignored on reading
//                             (1 + the field lengths is used instead)
//   8            16 x n       field descriptors, 1 <= n <= 32, record order
//   8 + 16 x n   1            0x0D (with 32 fields: the byte at 520)
//   ... 520                   not interpreted
//   521          len x count  the records, record r at 521 + (r - 1) x len
//   after them   1            0x1A; closing after appends fills the rest of
//                             that 512-byte sector with 0x1A too
//
// Field descriptor:
//   0   11  name, 1 to 10 characters, 0-terminated and 0-padded
//   11  1   type: C character, N numeric, L logical
//   12  1   length in bytes
//   13  2   not used; kept as stored
//   15  1   decimals (numeric fields)
//
// Record: byte 0 is the deletion mark ('*' deleted, ' ' otherwise), then
// each field in descriptor order, exactly its length, no separators.
// Readers trust the record count, never the file size.
#pragma once

#include <cstdint>

namespace zev {

constexpr int kDbfHeaderSize = 521;
constexpr int kDbfVersion = 2;
constexpr int kDbfCountOffset = 1;
constexpr int kDbfDateOffset = 3;
constexpr int kDbfLengthOffset = 6;
constexpr int kDbfFirstDescriptor = 8;
constexpr int kDescriptorSize = 16;
constexpr int kDescName = 0, kDescNameSize = 11, kDescType = 11, kDescLength = 12, kDescDecimals = 15;
constexpr int kMaxFields = 32;
constexpr int kFieldNameMax = 10;
constexpr uint16_t kMaxRecords = 65534;
// The largest record CREATE FROM makes, deletion mark included; a stored
// structure above it is refused, so that a record always fits the window.
constexpr int kMaxRecordLength = 1000;
constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr uint8_t kDbfEndOfFile = 0x1A;
constexpr uint8_t kDeletedMark = '*';
constexpr uint8_t kLiveMark = ' ';
constexpr int kDbSectorSize = 512;

// Offset of record r (1-based) in the file.
inline uint32_t dbf_record_offset(uint16_t r, uint16_t record_length) {
  return kDbfHeaderSize + static_cast<uint32_t>(r - 1) * record_length;
}

struct DbfLayout {
  int field_count;
  int record_length;  // 1 + the sum of the field lengths
};

// The opening check of a header: `header` holds the 521 header bytes, of
// which the first `bytes_read` came from the file (the rest are filler).
// Returns 0 and the layout for a header that may be opened, else the error
// number: 66 for a record count above 65534 (tested first), 57 for a
// version byte other than 2, 32 descriptors without 0x0D after them, no
// fields, a terminator beyond the bytes read, a field type other than C, N
// and L, or a record longer than 1,000 bytes.
int dbf_check_header(const uint8_t* header, int bytes_read, DbfLayout* layout);

}  // namespace zev

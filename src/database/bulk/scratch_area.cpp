// The scratch slot of the bulk commands: its file name, the text files of
// COPY and APPEND FROM carried through its window, closing it, and what a
// run cut short in the middle of a bulk command leaves behind.
#include "database/bulk/scratch_area.h"

#include <algorithm>
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/bulk/bulk_steps.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/machine.h"

namespace zev {

namespace {

DbSlot& scratch(Machine& m) { return m.db.slot[kScratchSlot]; }

// The text file of the scratch slot closed; error 50 on failure, after the
// slot is marked free, so that no later closing tries again.
void close_text(Machine& m) {
  BulkState& b = m.bulk;
  const int handle = b.text_handle;
  b.text_handle = -1;
  b.scratch = ScratchUse::None;
  if (handle >= 0 && m.platform.file_close(handle) < 0) report_error(m, err::kClose, scratch(m).file_name);
}

}  // namespace

void scratch_name_pop(Machine& m, bool database) {
  file_name_pop(m, database ? ext::kDatabase : ext::kText, scratch(m).file_name);
}

void scratch_text_put(Machine& m, const uint8_t* bytes, int n) {
  BulkState& b = m.bulk;
  uint8_t* window = scratch(m).window.data;
  while (n > 0) {
    const int room = kDbWindowSize - b.text_position;
    const int part = std::min(n, room);
    std::memcpy(window + b.text_position, bytes, static_cast<size_t>(part));
    b.text_position = static_cast<uint16_t>(b.text_position + part);
    bytes += part;
    n -= part;
    if (b.text_position == kDbWindowSize) {
      if (m.platform.file_write(b.text_handle, window, kDbWindowSize) != kDbWindowSize)
        report_error(m, err::kWrite, scratch(m).file_name);
      b.text_position = 0;
    }
  }
}

void scratch_text_finish(Machine& m) {
  BulkState& b = m.bulk;
  uint8_t* window = scratch(m).window.data;
  const int fill_end = std::min(b.text_position + kDbSectorSize, kDbWindowSize);
  std::memset(window + b.text_position, kDbfEndOfFile, static_cast<size_t>(fill_end - b.text_position));
  const int bytes = fill_end / kDbSectorSize * kDbSectorSize;
  b.text_position = 0;
  if (m.platform.file_write(b.text_handle, window, static_cast<uint32_t>(bytes)) != bytes)
    report_error(m, err::kWrite, scratch(m).file_name);
}

void scratch_text_start(Machine& m) {
  BulkState& b = m.bulk;
  b.text_position = 0;
  b.text_filled = 0;
  const int32_t n = m.platform.file_read(b.text_handle, scratch(m).window.data, kDbWindowSize);
  if (n < 0) report_error(m, err::kRead, scratch(m).file_name);
  b.text_filled = static_cast<uint16_t>(n);
  scratch(m).end_flag = n == 0;
}

int scratch_text_peek(Machine& m) {
  BulkState& b = m.bulk;
  uint8_t* window = scratch(m).window.data;
  if (b.text_position < b.text_filled) return window[b.text_position];
  // A short read met the end of the file: nothing follows.
  if (b.text_filled < kDbWindowSize) return -1;
  const int32_t n = m.platform.file_read(b.text_handle, window, kDbWindowSize);
  if (n < 0) {
    b.text_filled = 0;
    report_error(m, err::kRead, scratch(m).file_name);
  }
  b.text_position = 0;
  b.text_filled = static_cast<uint16_t>(n);
  return n == 0 ? -1 : window[0];
}

void scratch_text_advance(Machine& m) { ++m.bulk.text_position; }

void scratch_close(Machine& m) {
  switch (m.bulk.scratch) {
    case ScratchUse::CopyText:
    case ScratchUse::AppendText:
      close_text(m);
      break;
    case ScratchUse::CopyDatabase:
    case ScratchUse::AppendDatabase:
    case ScratchUse::TotalTarget:
    case ScratchUse::UpdateSource:
    case ScratchUse::JoinTarget:
    case ScratchUse::None:
      m.bulk.scratch = ScratchUse::None;
      db_close(m, kScratchSlot);
      break;
  }
}

void bulk_abandon(Machine& m) {
  append_abandon(m);
  BulkState& b = m.bulk;
  if (b.scratch == ScratchUse::CopyText) {
    // Once only, should the writing fail and the reporter close again.
    b.scratch = ScratchUse::None;
    if (b.text_handle >= 0) {
      scratch_text_finish(m);
      m.platform.file_close(b.text_handle);
      b.text_handle = -1;
    }
  }
  if (b.scratch == ScratchUse::AppendText) scratch_close(m);
  b.scratch = ScratchUse::None;
}

}  // namespace zev

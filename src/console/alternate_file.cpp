// The alternate file's buffer, its block writes and its closing.
#include "console/alternate_file.h"

#include <cstring>

#include "database/file_names.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace zev {

namespace {

constexpr uint8_t kEndOfFile = 0x1A;

// Gives the file up before reporting, so that the closing done at the end
// of the run finds nothing open and the report is not copied into it.
[[noreturn]] void alt_fail(Machine& m, int number) {
  ConsoleState& c = m.console;
  if (number != err::kClose) m.platform.file_close(c.alt_handle);
  c.alt_handle = kNoFile;
  c.alt_fill = 0;
  c.mask &= static_cast<uint16_t>(~channel::kAlternate);
  report_error(m, number, c.alt_name);
}

void alt_write_block(Machine& m) {
  ConsoleState& c = m.console;
  int32_t written = m.platform.file_write(c.alt_handle, c.alt_buffer, kAltBlockSize);
  c.alt_fill = 0;
  if (written != kAltBlockSize) alt_fail(m, err::kWrite);
  ++c.alt_blocks;
}

// The buffer still holds text of earlier blocks, perhaps of an earlier file
// of the run; the end mark repeated to the end of the block keeps that text
// out of the file, as a text file written by COPY ends.
void alt_mark_end(ConsoleState& c) {
  std::memset(c.alt_buffer + c.alt_fill, kEndOfFile, kAltBlockSize - c.alt_fill);
}

}  // namespace

void alt_putc(Machine& m, uint8_t c) {
  ConsoleState& s = m.console;
  if (s.alt_handle == kNoFile) return;
  s.alt_buffer[s.alt_fill++] = c == 0xFF ? 0x00 : c;
  s.alt_unsynced = true;
  if (s.alt_fill == kAltBlockSize) alt_write_block(m);
}

void alt_open(Machine& m, uint8_t* name) {
  alt_close(m);
  flag_clear(m, flag::kAlternate);
  ConsoleState& c = m.console;
  file_name_build(m, name, ext::kText, c.alt_name, EmptyName::Allowed);
  if (file_name_is_none(c.alt_name)) return;
  int handle = m.platform.file_create(c.alt_name);
  if (handle < 0) report_error(m, err::kCreate, c.alt_name);
  c.alt_handle = handle;
  c.alt_fill = 0;
  c.alt_blocks = 0;
  c.alt_unsynced = false;
}

void alt_write_back(Machine& m) {
  ConsoleState& c = m.console;
  if (c.alt_handle == kNoFile || !c.alt_unsynced) return;
  Platform& p = m.platform;
  const uint32_t at = c.alt_blocks * kAltBlockSize;
  // Bytes past alt_fill are not the file's yet: the end marks may go there.
  alt_mark_end(c);
  if (p.file_seek(c.alt_handle, at) < 0) alt_fail(m, err::kSeek);
  if (p.file_write(c.alt_handle, c.alt_buffer, kAltBlockSize) != kAltBlockSize) alt_fail(m, err::kWrite);
  if (p.file_seek(c.alt_handle, at) < 0) alt_fail(m, err::kSeek);
  if (p.file_sync(c.alt_handle) < 0) alt_fail(m, err::kWrite);
  c.alt_unsynced = false;
}

void alt_close(Machine& m) {
  ConsoleState& c = m.console;
  if (c.alt_handle == kNoFile) return;
  alt_putc(m, kEndOfFile);
  if (c.alt_fill != 0) {
    alt_mark_end(c);
    alt_write_block(m);
  }
  if (m.platform.file_close(c.alt_handle) != 0) alt_fail(m, err::kClose);
  c.alt_handle = kNoFile;
  c.alt_fill = 0;
}

}  // namespace zev

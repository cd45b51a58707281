// State of the output channels, the screen driver, the printer head and the
// alternate file, living for the whole run.
#pragma once

#include <cstdint>

namespace zev {

// Bits of the output channel mask: where ordinary output goes.
namespace channel {
constexpr uint16_t kAlternate = 1, kPrinter = 2, kScreen = 4;
}

constexpr int kAltBlockSize = 512;
constexpr int kNoFile = -1;

struct ConsoleState {
  // Changed only by the set-flag operations of flags 4, 10 and 11 (and put
  // back by restore_device).
  uint16_t mask = channel::kScreen;
  int working_page = 0;
  int video_mode = 3;  // 7: monochrome, one page
  uint8_t normal_attr = 0x07;
  uint8_t enhanced_attr = 0x70;  // GET fields
  uint8_t current_attr = 0x07;   // every cell write uses it
  // Where the last @ command put the cursor, and the column after the last
  // character it wrote to the screen.
  int at_row = 0, at_col = 0;
  // The printer head as far as @ ... SAY to the printer and EJECT move it;
  // ordinary printer output leaves these alone.
  int printer_line = 0, printer_col = 0;
  uint16_t printer_margin = 0;  // spaces sent after every LF to the printer
  // The alternate file: kNoFile while none is open. The name is the one it
  // was created under (or the empty-name form), shown in its errors.
  int alt_handle = kNoFile;
  char alt_name[16] = {};
  // Bytes waiting for the next whole-block write; alt_fill < kAltBlockSize
  // between calls. Bytes past alt_fill are left from earlier blocks.
  uint8_t alt_buffer[kAltBlockSize] = {};
  int alt_fill = 0;
  // Whole blocks written so far: the block being filled starts there.
  uint32_t alt_blocks = 0;
  // Bytes stored since the last write-back.
  bool alt_unsynced = false;
  // Saved by set_device_printer, put back by restore_device.
  uint16_t saved_mask = 0;
  uint16_t saved_flags = 0;
};

}  // namespace zev

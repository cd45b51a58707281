// State of the output channels and the screen driver.
#pragma once

#include <cstdint>

namespace zev {

namespace channel {
constexpr uint16_t kAlternate = 1, kPrinter = 2, kScreen = 4;
}

struct ConsoleState {
  uint16_t mask = channel::kScreen;
  int working_page = 0;
  int video_mode = 3;
  uint8_t normal_attr = 0x07;
  uint8_t enhanced_attr = 0x70;
  uint8_t current_attr = 0x07;
  int at_row = 0, at_col = 0;
  int printer_line = 0, printer_col = 0;
  int printer_margin = 0;
  int alt_handle = -1;
  char alt_name[16] = {};
  uint8_t alt_buffer[512] = {};
  int alt_fill = 0;
};

}  // namespace zev

// A small program for the terminal back end's pseudo-terminal test: it draws
// a few cells with attributes and code page 437 glyphs, then logs every key
// it decodes (one hex code a line) and echoes it on the screen.
//   term_probe LOG-FILE
// Keys with a meaning: q ends normally, t throws an uncaught exception,
// x calls exit(3) with the terminal still taken, m leaves a final message,
// b rings the bell, p reads the next two keys by polling (logged as Pxxxx)
// while a counter on the screen keeps changing, c moves the cursor to row
// 10, column 20, h hides it and v shows it again, f makes 1Eh the attribute
// of input fields. Rows 20-23 from column 16 hold one cell of each
// attribute 00h-FFh in order. After every echo the
// cursor goes back to where the program put it (row 5, column 10 at first).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/bios_keys.h"
#include "platform/host_settings.h"
#include "platform/linux_terminal.h"

namespace {

void put_text(zev::Platform& p, int row, int col, const char* text, uint8_t attr);

// Polls for two keys as a program's busy loop does, changing the screen on
// every round so that only the periodic redraw can show it.
void poll_two_keys(zev::Platform& p, std::FILE* log) {
  put_text(p, 2, 0, "POLLING", 0x07);
  for (int got = 0, round = 0; got < 2; ++round) {
    zev::BiosKey key = p.kbd_poll();
    if (key != 0) {
      std::fprintf(log, "P%04X\n", static_cast<unsigned>(key));
      std::fflush(log);
      ++got;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%07d", round % 10000000);
    put_text(p, 2, 10, count, 0x07);
    if (p.stop_requested()) return;
    usleep(200);
  }
}

void put_text(zev::Platform& p, int row, int col, const char* text, uint8_t attr) {
  for (; *text; ++text, ++col) {
    p.scr_set_cursor(row, col, 0);
    p.scr_write_cell(static_cast<uint8_t>(*text), attr, 0);
  }
}

void put_cell(zev::Platform& p, int row, int col, uint8_t ch, uint8_t attr) {
  p.scr_set_cursor(row, col, 0);
  p.scr_write_cell(ch, attr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: term_probe LOG-FILE\n");
    return 2;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (!log) return 2;
  std::fprintf(log, "pid %d\n", static_cast<int>(getpid()));
  std::fflush(log);

  zev::PosixPlatform::install_stop_signals();
  zev::LinuxTerminalPlatform t(zev::host_settings_from_env());
  put_text(t, 0, 0, "TERMINAL PROBE", 0x07);
  for (int c = 0; c < 3; ++c) put_cell(t, 1, c, 0xB0, 0x1E);  // light shade, yellow on blue
  put_text(t, 1, 4, " FIELD ", 0x70);                        // an input field
  put_cell(t, 1, 12, 0xC9, 0x8C);                            // blinking bright red corner
  put_cell(t, 24, 79, '#', 0x07);                            // the bottom-right cell
  for (int a = 0; a < 256; ++a) put_cell(t, 20 + a / 64, 16 + a % 64, static_cast<uint8_t>('A' + a % 26), static_cast<uint8_t>(a));
  int cursor_row = 5, cursor_col = 10;
  t.scr_set_cursor(cursor_row, cursor_col, 0);
  t.scr_show_cursor(true);

  for (int n = 0;; ++n) {
    uint32_t key = t.kbd_read();
    if (key == zev::kStopRequested || key == zev::kNoMoreKeys) {
      std::fprintf(log, key == zev::kStopRequested ? "stop\n" : "end\n");
      break;
    }
    std::fprintf(log, "%04X\n", static_cast<unsigned>(key));
    std::fflush(log);
    char echo[16];
    std::snprintf(echo, sizeof echo, "KEY %04X", static_cast<unsigned>(key));
    put_text(t, 3 + n % 20, 0, echo, 0x07);
    if (key == zev::bios_key_for_char('q')) break;
    if (key == zev::bios_key_for_char('t')) throw std::runtime_error("term_probe: uncaught on purpose");
    if (key == zev::bios_key_for_char('x')) std::exit(3);
    if (key == zev::bios_key_for_char('m')) t.final_message("term_probe: a message kept for the end\n");
    if (key == zev::bios_key_for_char('b')) t.console_bell();
    if (key == zev::bios_key_for_char('p')) poll_two_keys(t, log);
    if (key == zev::bios_key_for_char('c')) cursor_row = 10, cursor_col = 20;
    if (key == zev::bios_key_for_char('h')) t.scr_show_cursor(false);
    if (key == zev::bios_key_for_char('v')) t.scr_show_cursor(true);
    if (key == zev::bios_key_for_char('f')) t.scr_set_field_attr(0x1E);
    t.scr_set_cursor(cursor_row, cursor_col, 0);
  }
  std::fclose(log);
  t.restore_terminal();
  return 0;
}

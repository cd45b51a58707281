// The terminal back end: draws the displayed screen page in the user's
// terminal (alternate screen, PC colours, code page 437 as UTF-8) and reads
// keys from it in raw mode; hands the terminal back on every way out.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/posix_platform.h"
#include "platform/terminal_style.h"

namespace zev {

// The screen is drawn at most this often while the program runs without
// waiting for a key, so long-running output still shows.
constexpr int kRedrawIntervalMs = 50;

// Only one exists at a time: the signal handlers and exit paths reach it
// through a process-wide pointer, since a signal carries no context.
//
// Invariants: shown_ holds what the terminal displays while shown_valid_ is
// set; the terminal is in raw mode and on the alternate screen exactly while
// active_ is set; every way out of that state goes through leave_terminal();
// the output buffer is empty whenever in_output_ is clear, so a signal
// handler that finds in_output_ clear may write to the terminal itself.
class LinuxTerminalPlatform : public PosixPlatform {
 public:
  // Keys are read from in_fd, the screen is drawn on out_fd; both are the
  // same terminal.
  explicit LinuxTerminalPlatform(const HostSettings& settings = {}, int in_fd = 0, int out_fd = 1);
  ~LinuxTerminalPlatform() override;
  LinuxTerminalPlatform(const LinuxTerminalPlatform&) = delete;
  LinuxTerminalPlatform& operator=(const LinuxTerminalPlatform&) = delete;

  uint32_t kbd_read() override;
  BiosKey kbd_poll() override;
  void console_bell() override;
  bool stop_requested() override;
  int stop_signal() override;
  void restore_terminal() override;
  // Kept until the terminal is handed back, then written to standard error
  // on the user's own screen; written at once if the terminal is not taken.
  void final_message(const char* text) override;

 protected:
  void before_child() override;
  void after_child() override;
  void screen_changed() override;

 private:
  friend struct TerminalExitPaths;

  // Raw mode and the alternate screen on; safe to repeat.
  void enter_terminal();
  // The one way back to the user's terminal state. Async-signal-safe: it
  // only writes a fixed text and sets the saved modes.
  void leave_terminal();
  // Leaves the terminal for good and writes the kept messages.
  void shut_down();
  void write_messages();

  // Brings the terminal up to date with the displayed page.
  void flush_screen();
  void take_signals();
  void paint_cells();
  void paint_too_small();
  void query_size();

  void put(const char* text, int length);
  void put_text(const char* text);
  void put_number(int n);
  void put_move(int row, int col);
  void put_style(uint8_t attr);
  // One cell at the terminal's cursor, which is then one column on.
  void put_cell(const Cell& cell);
  void write_out();

  // The terminal is too small to show the screen. Keys are held meanwhile
  // (never decoded or given out), so that none answers a prompt the user
  // cannot see; they come once the screen has been drawn again. Ctrl-C
  // typed meanwhile asks the run to stop, as an interrupt signal does.
  bool screen_hidden() const;
  // Reads typed bytes into the buffer without decoding them, waiting up to
  // timeout_ms.
  void hold_input(int timeout_ms);

  // Reads what the terminal sent, waiting up to timeout_ms; false when
  // nothing came.
  bool pump_input(int timeout_ms);
  void feed_decoder();
  void expire_sequence(int64_t now);

  int in_fd_, out_fd_;
  termios saved_modes_{};
  bool have_saved_modes_ = false;
  TerminalStyle style_of_terminal_;

  // Set and read by signal handlers as well.
  volatile std::sig_atomic_t active_ = 0;
  volatile std::sig_atomic_t in_output_ = 0;

  bool wanted_ = false;  // the run wants the terminal (false before the first draw and around a child)
  bool closed_ = false;  // handed back for good
  bool full_redraw_ = true;
  bool dirty_ = false;
  bool bell_ = false;
  bool small_shown_ = false;
  int rows_ = kScreenRows, cols_ = kScreenCols;

  Cell shown_[kScreenRows][kScreenCols];
  bool shown_valid_ = false;
  int shown_cursor_row_ = -1, shown_cursor_col_ = -1;
  bool shown_cursor_visible_ = false;
  int style_ = -1;                // key of the SGR style last sent, -1 unknown
  int shown_field_attr_ = -1;
  int term_row_ = -1, term_col_ = -1;  // where the terminal's cursor is, -1 unknown
  int64_t last_flush_ms_ = -kRedrawIntervalMs;

  char out_[16384];
  int out_length_ = 0;

  uint8_t in_[256];
  int in_length_ = 0, in_next_ = 0;
  bool input_closed_ = false;
  bool stop_by_key_ = false;
  int64_t last_byte_ms_ = 0;
  int64_t last_input_check_ms_ = -1000;
  KeyDecoder decoder_;

  char messages_[4096];
  int messages_length_ = 0;

  // What each handled signal did before this terminal took it over.
  static constexpr int kHandledSignals = 9;
  struct sigaction old_actions_[kHandledSignals] = {};
};

}  // namespace zev

// The terminal back end: raw mode and the alternate screen, painting the
// displayed page by its differences from what the terminal shows, the
// keyboard loop, and the signal and exit paths that hand the terminal back.
#include "platform/linux_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/cp437.h"
#include "platform/terminal_style.h"

namespace zev {

namespace {

LinuxTerminalPlatform* g_terminal = nullptr;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_resumed = 0;
volatile std::sig_atomic_t g_suspend_pending = 0;
std::terminate_handler g_previous_terminate = nullptr;

// The first three keep the run going; the rest end the process and only
// get the terminal back before the previous action takes over.
constexpr int kSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kFirstFatal = 3;

// Alternate screen (the user's screen and cursor are saved), no automatic
// wrap (so the bottom-right cell is written without scrolling), cursor
// hidden until the first paint places it.
constexpr char kEnterText[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr char kLeaveText[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kClearText[] = "\x1b[0m\x1b[H\x1b[2J";

constexpr uint8_t kCtrlC = 0x03;

// kbd_read wakes at least this often to see a stop request.
constexpr int kStopCheckMs = 100;
// kbd_poll asks the terminal for bytes at most this often: the machine
// polls on every jump, and a system call each time would slow loops down.
constexpr int kInputCheckMs = 1;

// Glyphs of the control codes (smileys, card suits, arrows ...).
bool is_symbol(uint8_t ch) { return (ch >= 0x01 && ch < 0x20) || ch == 0x7F; }

// Unchanged cells up to this many between two changed ones are rewritten
// rather than jumped over with a cursor move.
constexpr int kShortGap = 4;

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Async-signal-safe. Gives up on an error other than an interruption, or
// when a non-blocking terminal stays full for seconds.
void write_all(int fd, const char* p, int n) {
  int stalls = 0;
  while (n > 0) {
    ssize_t w = write(fd, p, static_cast<size_t>(n));
    if (w > 0) {
      p += w;
      n -= static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && ++stalls < 50) {
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    return;
  }
}

}  // namespace

// The handlers and exit hooks, which reach the one terminal through
// g_terminal.
struct TerminalExitPaths {
  static_assert(kSignalCount == LinuxTerminalPlatform::kHandledSignals);

  static void install(LinuxTerminalPlatform& t) {
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction sa {};
      sigemptyset(&sa.sa_mask);
      if (i < kFirstFatal) {
        sa.sa_handler = kSignals[i] == SIGTSTP ? on_suspend : kSignals[i] == SIGCONT ? on_continue : on_resize;
        sa.sa_flags = SA_RESTART;
      } else {
        sa.sa_sigaction = on_fatal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
      }
      sigaction(kSignals[i], nullptr, &t.old_actions_[i]);
      // A signal the process was told to ignore stays ignored.
      if (t.old_actions_[i].sa_handler == SIG_IGN && !(t.old_actions_[i].sa_flags & SA_SIGINFO)) continue;
      sigaction(kSignals[i], &sa, nullptr);
    }
    static bool hooked = false;
    if (!hooked) {
      hooked = true;
      std::atexit(at_exit);
      g_previous_terminate = std::set_terminate(on_terminate);
    }
  }

  static void uninstall(LinuxTerminalPlatform& t) {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &t.old_actions_[i], nullptr);
  }

  // Job control from outside (in raw mode Ctrl-Z is a key): give the
  // terminal back, stop with the default action, and take it again on
  // resume. In the middle of a paint it waits for the paint to end.
  static void on_suspend(int) {
    int saved = errno;
    if (g_terminal && g_terminal->in_output_) {
      g_suspend_pending = 1;
    } else {
      stop_process();
    }
    errno = saved;
  }

  // Async-signal-safe; also called from the main flow for a deferred stop.
  static void stop_process() {
    g_suspend_pending = 0;
    if (g_terminal) g_terminal->leave_terminal();
    struct sigaction default_action {}, ours {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t only_stop, previous;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only_stop, &previous);
    // Stops here until SIGCONT. In an orphaned process group the kernel
    // discards the stop and this returns at once; the terminal is taken
    // back all the same.
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    g_resumed = 1;
  }

  static void on_continue(int) { g_resumed = 1; }
  static void on_resize(int) { g_resized = 1; }

  static void on_fatal(int sig, siginfo_t* info, void*) {
    int saved = errno;
    LinuxTerminalPlatform* t = g_terminal;
    g_terminal = nullptr;
    if (t) {
      t->leave_terminal();
      t->write_messages();
      for (int i = kFirstFatal; i < kSignalCount; ++i)
        if (kSignals[i] == sig) sigaction(sig, &t->old_actions_[i], nullptr);
    } else {
      signal(sig, SIG_DFL);
    }
    // A signal sent by kill or raise is sent again to meet the previous
    // action; a fault meets it when its instruction runs again.
    if (!info || info->si_code <= 0) raise(sig);
    errno = saved;
  }

  static void at_exit() {
    if (g_terminal) g_terminal->shut_down();
  }

  static void on_terminate() {
    if (g_terminal) g_terminal->shut_down();
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
  }
};

LinuxTerminalPlatform::LinuxTerminalPlatform(const HostSettings& settings, int in_fd, int out_fd)
    : PosixPlatform(settings), in_fd_(in_fd), out_fd_(out_fd) {
  have_saved_modes_ = tcgetattr(in_fd_, &saved_modes_) == 0;
  style_of_terminal_ = terminal_style_from_env(std::getenv("NO_COLOR"), std::getenv("COLORTERM"),
                                               std::getenv("TERM"), settings.blink);
  g_terminal = this;
  TerminalExitPaths::install(*this);
}

LinuxTerminalPlatform::~LinuxTerminalPlatform() {
  shut_down();
  TerminalExitPaths::uninstall(*this);
  if (g_terminal == this) g_terminal = nullptr;
}

// ---- Entering and leaving -------------------------------------------------

void LinuxTerminalPlatform::enter_terminal() {
  if (have_saved_modes_) {
    // Raw: every key reaches the program, Ctrl-S/Ctrl-Q (no flow control),
    // Ctrl-C/Ctrl-Z (no signals) included; no echo, no line editing, no
    // output translation.
    termios raw = saved_modes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &raw);
  }
  write_all(out_fd_, kEnterText, sizeof kEnterText - 1);
  active_ = 1;
  full_redraw_ = true;
}

void LinuxTerminalPlatform::leave_terminal() {
  if (!active_) return;
  active_ = 0;
  write_all(out_fd_, kLeaveText, sizeof kLeaveText - 1);
  if (have_saved_modes_) tcsetattr(in_fd_, TCSANOW, &saved_modes_);
}

void LinuxTerminalPlatform::shut_down() {
  if (closed_) return;
  closed_ = true;
  wanted_ = false;
  in_output_ = 1;
  leave_terminal();
  in_output_ = 0;
  if (settings_.keep_screen) {
    // The final screen again, in the terminal's normal screen, where it
    // stays readable after the run.
    static char text[kScreenRows * (kScreenCols * 3 + 1)];
    int length = 0;
    snapshot_.dump_displayed(text, sizeof text, &length);
    while (length > 0 && text[length - 1] == '\n') --length;
    write_all(out_fd_, text, length);
    write_all(out_fd_, "\n", 1);
  }
  write_messages();
}

void LinuxTerminalPlatform::write_messages() {
  write_all(2, messages_, messages_length_);
  messages_length_ = 0;
}

void LinuxTerminalPlatform::restore_terminal() {
  if (closed_) return;
  if (wanted_) flush_screen();
  shut_down();
}

void LinuxTerminalPlatform::final_message(const char* text) {
  int n = static_cast<int>(std::strlen(text));
  if (closed_ || !active_) {
    write_all(2, text, n);
    return;
  }
  int room = static_cast<int>(sizeof messages_) - messages_length_;
  if (n > room) n = room;
  std::memcpy(messages_ + messages_length_, text, static_cast<size_t>(n));
  messages_length_ += n;
}

void LinuxTerminalPlatform::before_child() {
  if (closed_) return;
  in_output_ = 1;
  leave_terminal();
  in_output_ = 0;
  wanted_ = false;
}

void LinuxTerminalPlatform::after_child() {
  if (closed_) return;
  flush_screen();  // takes the terminal again and redraws everything
}

// ---- Painting --------------------------------------------------------------

void LinuxTerminalPlatform::screen_changed() {
  dirty_ = true;
  if (now_ms() - last_flush_ms_ >= kRedrawIntervalMs) flush_screen();
}

void LinuxTerminalPlatform::console_bell() {
  bell_ = true;
  screen_changed();
}

void LinuxTerminalPlatform::take_signals() {
  if (g_resized) {
    g_resized = 0;
    full_redraw_ = true;
  }
  if (g_resumed) {
    g_resumed = 0;
    // The shell may have changed the modes while the process was stopped.
    if (wanted_) enter_terminal();
  }
}

void LinuxTerminalPlatform::flush_screen() {
  if (closed_) return;
  in_output_ = 1;
  take_signals();
  if (!wanted_) {
    wanted_ = true;
    enter_terminal();
  }
  if (active_) {
    // Without colours the field attribute decides which cells are reversed.
    if (shown_field_attr_ != screen_.field_attr) {
      shown_field_attr_ = screen_.field_attr;
      if (style_of_terminal_.depth == ColourDepth::kNone) shown_valid_ = false;
      style_ = -1;
    }
    if (full_redraw_) {
      full_redraw_ = false;
      query_size();
      put_text(kClearText);
      shown_valid_ = false;
      small_shown_ = false;
      style_ = -1;
      shown_cursor_row_ = shown_cursor_col_ = -1;
      shown_cursor_visible_ = false;  // every cell is painted next, hiding it first
    }
    if (rows_ < kScreenRows || cols_ < kScreenCols) {
      paint_too_small();
    } else {
      paint_cells();
    }
    if (bell_) put_text("\a");
    write_out();
  }
  bell_ = false;
  dirty_ = false;
  last_flush_ms_ = now_ms();
  in_output_ = 0;
  if (g_suspend_pending) {
    TerminalExitPaths::stop_process();
    flush_screen();
  }
}

void LinuxTerminalPlatform::query_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = kScreenRows;
    cols_ = kScreenCols;
  }
}

void LinuxTerminalPlatform::paint_cells() {
  const int page = screen_.displayed;
  const int cursor_row = screen_.cursor_row[page], cursor_col = screen_.cursor_col[page];
  bool changed = false;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = screen_.cells[page][r][c];
      if (shown_valid_ && shown_[r][c] == cell) continue;
      if (!changed) {
        put_text("\x1b[?25l");
        changed = true;
      }
      // A short gap of unchanged cells is cheaper written again than jumped.
      if (term_row_ == r && term_col_ >= 0 && term_col_ < c && c - term_col_ <= kShortGap) {
        while (term_col_ < c && !is_symbol(shown_[r][term_col_].ch)) put_cell(shown_[r][term_col_]);
      }
      if (term_row_ != r || term_col_ != c) put_move(r, c);
      put_cell(cell);
      shown_[r][c] = cell;
    }
  }
  shown_valid_ = true;
  const bool visible = screen_.cursor_visible;
  if (!visible) {
    // Painting hid it already; otherwise it is hidden once.
    if (!changed && shown_cursor_visible_) put_text("\x1b[?25l");
    shown_cursor_visible_ = false;
    return;
  }
  if (changed || !shown_cursor_visible_ || cursor_row != shown_cursor_row_ || cursor_col != shown_cursor_col_) {
    put_move(cursor_row, cursor_col);
    put_text("\x1b[?25h");
    shown_cursor_row_ = cursor_row;
    shown_cursor_col_ = cursor_col;
    shown_cursor_visible_ = true;
  }
}

void LinuxTerminalPlatform::put_cell(const Cell& cell) {
  put_style(cell.attr);
  put_text(cp437_utf8(cell.ch));
  // Some terminals draw the symbols of the control codes two columns wide;
  // an explicit move after one keeps the rest of the row in place.
  term_col_ = is_symbol(cell.ch) ? -1 : term_col_ + 1;
}

void LinuxTerminalPlatform::paint_too_small() {
  shown_valid_ = false;
  if (small_shown_) return;
  small_shown_ = true;
  put_text("\x1b[?25l");
  shown_cursor_visible_ = false;
  char text[160];
  std::snprintf(text, sizeof text,
                "This program needs a terminal of at least %d x %d; this one is %d x %d. Please enlarge it, "
                "or press Ctrl-C to end the program.",
                kScreenCols, kScreenRows, cols_, rows_);
  put_text("\x1b[0m");
  style_ = -1;
  const char* p = text;
  for (int row = 0; *p && row < rows_; ++row) {
    int n = static_cast<int>(std::strlen(p));
    if (n > cols_) {
      int cut = cols_;
      while (cut > 0 && p[cut] != ' ') --cut;
      n = cut > 0 ? cut : cols_;
    }
    put_move(row, 0);
    put(p, n);
    p += n;
    while (*p == ' ') ++p;
  }
  term_row_ = term_col_ = -1;
}

// ---- Output buffer ---------------------------------------------------------

void LinuxTerminalPlatform::put(const char* text, int length) {
  if (out_length_ + length > static_cast<int>(sizeof out_)) write_out();
  if (length > static_cast<int>(sizeof out_)) {
    write_all(out_fd_, text, length);
    return;
  }
  std::memcpy(out_ + out_length_, text, static_cast<size_t>(length));
  out_length_ += length;
}

void LinuxTerminalPlatform::put_text(const char* text) { put(text, static_cast<int>(std::strlen(text))); }

void LinuxTerminalPlatform::put_number(int n) {
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", n);
  put(digits, length);
}

void LinuxTerminalPlatform::put_move(int row, int col) {
  put_text("\x1b[");
  put_number(row + 1);
  put_text(";");
  put_number(col + 1);
  put_text("H");
  term_row_ = row;
  term_col_ = col;
}

void LinuxTerminalPlatform::put_style(uint8_t attr) {
  int key = terminal_style_key(style_of_terminal_, attr, screen_.field_attr);
  if (key == style_) return;
  style_ = key;
  char sgr[kMaxSgrLength];
  put(sgr, terminal_sgr(style_of_terminal_, attr, screen_.field_attr, sgr));
}

void LinuxTerminalPlatform::write_out() {
  write_all(out_fd_, out_, out_length_);
  out_length_ = 0;
}

// ---- Keyboard --------------------------------------------------------------

bool LinuxTerminalPlatform::pump_input(int timeout_ms) {
  if (in_next_ < in_length_) return true;
  if (input_closed_) return false;
  pollfd pfd{in_fd_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return false;
  ssize_t n = read(in_fd_, in_, sizeof in_);
  if (n > 0) {
    in_length_ = static_cast<int>(n);
    in_next_ = 0;
    last_byte_ms_ = now_ms();
    return true;
  }
  // End of input, or the terminal hung up.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_closed_ = true;
  return false;
}

void LinuxTerminalPlatform::feed_decoder() {
  while (in_next_ < in_length_ && decoder_.has_room()) decoder_.feed(in_[in_next_++]);
}

// Bytes already read belong to the same burst, so the timeout runs only
// once they are all fed.
void LinuxTerminalPlatform::expire_sequence(int64_t now) {
  if (decoder_.pending() && in_next_ == in_length_ && now - last_byte_ms_ >= kKeySequenceTimeoutMs)
    decoder_.timeout();
}

bool LinuxTerminalPlatform::screen_hidden() const {
  return active_ && (rows_ < kScreenRows || cols_ < kScreenCols);
}

void LinuxTerminalPlatform::hold_input(int timeout_ms) {
  // A sequence cut short before the terminal shrank ends by its timeout, not
  // with the bytes typed later.
  expire_sequence(now_ms());
  // Typed bytes are kept, undecoded, behind those not yet fed; once the
  // buffer is full the rest wait in the terminal. A resize signal ends the
  // wait early.
  if (in_next_ > 0) {
    std::memmove(in_, in_ + in_next_, static_cast<size_t>(in_length_ - in_next_));
    in_length_ -= in_next_;
    in_next_ = 0;
  }
  const int room = static_cast<int>(sizeof in_) - in_length_;
  pollfd pfd{in_fd_, static_cast<short>(room > 0 ? POLLIN : 0), 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return;
  if (pfd.revents & POLLIN) {
    ssize_t n = read(in_fd_, in_ + in_length_, static_cast<size_t>(room));
    if (n > 0) {
      // Ctrl-C is the way out for a person whose terminal cannot grow; it
      // is never part of a key sequence.
      if (std::memchr(in_ + in_length_, kCtrlC, static_cast<size_t>(n))) stop_by_key_ = true;
      in_length_ += static_cast<int>(n);
      last_byte_ms_ = now_ms();
      return;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_closed_ = true;
  }
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) input_closed_ = true;
}

bool LinuxTerminalPlatform::stop_requested() { return stop_by_key_ || PosixPlatform::stop_requested(); }

int LinuxTerminalPlatform::stop_signal() {
  const int sig = PosixPlatform::stop_signal();
  return sig != 0 ? sig : stop_by_key_ ? SIGINT : 0;
}

uint32_t LinuxTerminalPlatform::kbd_read() {
  for (;;) {
    if (stop_requested()) return kStopRequested;
    if (g_resized || g_resumed || screen_hidden()) {
      flush_screen();
      if (screen_hidden()) {
        if (input_closed_) return kNoMoreKeys;
        hold_input(kStopCheckMs);
        continue;
      }
    }
    feed_decoder();
    BiosKey key;
    if (decoder_.next(&key)) return key;
    if (input_closed_ || closed_) {
      if (!decoder_.pending()) return kNoMoreKeys;
      decoder_.timeout();
      continue;
    }
    flush_screen();
    int64_t now = now_ms();
    int wait = kStopCheckMs;
    if (decoder_.pending() && in_next_ == in_length_) {
      int64_t left = last_byte_ms_ + kKeySequenceTimeoutMs - now;
      if (left <= 0) {
        decoder_.timeout();
        continue;
      }
      if (left < wait) wait = static_cast<int>(left);
    }
    pump_input(wait);
  }
}

BiosKey LinuxTerminalPlatform::kbd_poll() {
  if (closed_) return 0;
  if (g_resized || g_resumed || screen_hidden()) {
    int64_t now = now_ms();
    if (now - last_flush_ms_ >= kRedrawIntervalMs) flush_screen();
    if (g_resized || g_resumed || screen_hidden()) {
      if (!input_closed_ && now - last_input_check_ms_ >= kInputCheckMs) {
        last_input_check_ms_ = now;
        hold_input(0);
      }
      return 0;
    }
  }
  BiosKey key;
  feed_decoder();
  if (decoder_.next(&key)) return key;
  int64_t now = now_ms();
  if ((dirty_ || !wanted_ || g_resized || g_resumed) && now - last_flush_ms_ >= kRedrawIntervalMs) flush_screen();
  if (in_next_ == in_length_ && now - last_input_check_ms_ >= kInputCheckMs) {
    last_input_check_ms_ = now;
    pump_input(0);
    feed_decoder();
  }
  expire_sequence(now);
  return decoder_.next(&key) ? key : 0;
}

}  // namespace zev

// The services both back ends share on Linux: files with DOS-style names
// mapped to host files, directory search, clock, environment, printer file,
// running programs, and the screen pages. The keyboard and what is drawn on
// a terminal belong to the subclasses (headless and terminal).
#pragma once

#include <csignal>
#include <cstdio>

#include "platform/dos_names.h"
#include "platform/host_settings.h"
#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/screen_pages.h"

namespace zev {

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(const HostSettings& settings = {});
  ~PosixPlatform() override;

  int file_create(const char* name) override;
  int file_open(const char* name, FileMode mode) override;
  int file_close(int handle) override;
  int32_t file_read(int handle, void* buffer, uint32_t count) override;
  int32_t file_write(int handle, const void* buffer, uint32_t count) override;
  int64_t file_seek(int handle, uint32_t offset) override;
  int file_sync(int handle) override;
  int file_truncate(int handle, uint32_t length) override;
  int file_delete(const char* name) override;
  int file_rename(const char* old_name, const char* new_name) override;
  int file_replace(const char* old_name, const char* new_name) override;
  bool find_first(const char* pattern, DirSearch& search, DirEntry& entry) override;
  bool find_next(DirSearch& search, DirEntry& entry) override;
  void find_close(DirSearch& search) override;
  void disk_reset() override;

  DateParts get_date() override;
  TimeParts get_time() override;
  int get_current_drive() override;
  bool get_break() override { return break_on_; }
  void set_break(bool on) override { break_on_ = on; }
  const char* env_lookup(const char* name) override;

  void printer_out(uint8_t byte) override { printer_.out(byte); }
  void printer_end_job() override { printer_.end_job(); }
  bool is_printer_file(const char* name) override;
  bool same_file(const char* a, const char* b) override;
  void console_bell() override;
  int run_program(const char* program, const char* const* args) override;

  int scr_get_mode() override { return screen_.mode; }
  void scr_set_mode(int mode) override;
  void scr_set_cursor(int row, int col, int page) override;
  int scr_get_cursor(int page) override { return screen_.get_cursor(page); }
  void scr_set_page(int page) override;
  int scr_displayed_page() override { return screen_.displayed; }
  void scr_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) override;
  void scr_clear() override;
  void scr_write_cell(uint8_t ch, uint8_t attr, int page) override;
  uint16_t scr_read_cell(int row, int col, int page) override;
  void scr_show_cursor(bool visible) override;
  void scr_set_field_attr(uint8_t attr) override;

  bool stop_requested() override;
  int stop_signal() override;
  void snapshot_screen() override;
  void restore_terminal() override {}
  void final_message(const char* text) override;

  // Installs the handlers that turn SIGHUP, SIGTERM and SIGINT into a stop
  // request.
  static void install_stop_signals();

  // The run's host settings; tests change them in place.
  HostSettings& settings() { return settings_; }
  const ScreenPages& screen() const { return screen_; }
  // The screen as it stood when the run ended, before the final reset.
  const ScreenPages& snapshot() const { return snapshot_; }

 protected:
  // Called around a program run by run_program: hand the terminal over and
  // take it back.
  virtual void before_child() {}
  virtual void after_child() {}
  // Called after every change to the screen pages.
  virtual void screen_changed() {}
  // Looks a program up through PATH; false when it is not found.
  static bool find_on_path(const char* program, char* out, int capacity);

  HostSettings settings_;
  ScreenPages screen_;
  ScreenPages snapshot_;
  // The files this run holds by an exclusive lock, by device and inode: a
  // second descriptor of one of them in this run takes no lock of its own.
  struct HeldFile {
    int fd = -1;
    uint64_t device = 0, inode = 0;
  };
  static constexpr int kHeldFiles = 64;
  HeldFile held_[kHeldFiles];
  // Takes the lock for a descriptor just opened for writing; false (the
  // descriptor closed, the message given) when another run holds the file.
  bool hold(int fd, const char* name);
  bool break_on_ = false;
  PrinterPort printer_{settings_.printer, *this};
};

}  // namespace zev

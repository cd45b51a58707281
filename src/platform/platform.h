// The one interface through which the run-time reaches the operating system:
// files, directory search, clock, environment, programs, printer, the two
// 80 x 25 screen pages and the keyboard. Every call reports failure by value
// (-1 or a not-found result); the caller chooses the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zev {

enum class FileMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// One directory entry as directory search returns it; the name is the
// host file's name as an upper-case 8.3 text.
struct DirEntry {
  char name[13];
  uint32_t size;
  uint16_t year;
  uint8_t month, day;
  uint8_t hour, minute, second;
};

// Search state kept by the caller between find_first and find_next.
struct DirSearch {
  void* handle = nullptr;
  char pattern[13] = {};
  char directory[256] = {};
};

struct DateParts { int year, month, day; };
struct TimeParts { int hour, minute, second, hundredths; };

// A key as the PC keyboard service reports it: character code in the low
// byte, scan code in the high byte (character 0 for extended keys).
using BiosKey = uint16_t;
// Returned by kbd_read when no key can ever arrive (a key script ran out, or
// standard input closed); the machine ends the run when it sees it.
constexpr uint32_t kNoMoreKeys = 0x10000;
// Returned by kbd_read when the process was asked to stop (hang-up or
// termination signal); the machine ends the run as QUIT does.
constexpr uint32_t kStopRequested = 0x20000;

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenPages = 2;

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. Names are in the system's own form (drive letter, backslashes,
  // any case); the platform maps them to host files.
  // A run holds the files it opens or creates for writing alone: when
  // another run holds one, the call fails as for a missing file and the
  // platform says so on standard error. Creating never truncates such a file.
  virtual int file_create(const char* name) = 0;
  virtual int file_open(const char* name, FileMode mode) = 0;
  virtual int file_close(int handle) = 0;
  virtual int32_t file_read(int handle, void* buffer, uint32_t count) = 0;
  virtual int32_t file_write(int handle, const void* buffer, uint32_t count) = 0;
  virtual int64_t file_seek(int handle, uint32_t offset) = 0;
  // What was written reaches the disk (0), or -1 when the disk refused it.
  virtual int file_sync(int handle) = 0;
  // The file, open for writing, ends after its first `length` bytes (0),
  // or -1: how a file that shrank in place loses its old tail.
  virtual int file_truncate(int handle, uint32_t length) = 0;
  virtual int file_delete(const char* name) = 0;
  virtual int file_rename(const char* old_name, const char* new_name) = 0;
  // Puts a complete file in the place of another in one step (0), or -1:
  // the target, when it exists, is replaced and keeps the name it has on
  // disk, letter case included; there is never a moment without it.
  virtual int file_replace(const char* old_name, const char* new_name) = 0;
  virtual bool find_first(const char* pattern, DirSearch& search, DirEntry& entry) = 0;
  virtual bool find_next(DirSearch& search, DirEntry& entry) = 0;
  virtual void find_close(DirSearch& search) = 0;
  virtual void disk_reset() = 0;
  // True when the name is the file the printer's output goes to: a command
  // that deletes or renames files leaves it alone.
  virtual bool is_printer_file(const char* /*name*/) { return false; }
  // True when both names reach the same existing file, as two drive
  // letters mapped to one directory do.
  virtual bool same_file(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

  // Clock, drive, break state, environment.
  virtual DateParts get_date() = 0;
  virtual TimeParts get_time() = 0;
  virtual int get_current_drive() = 0;  // 0 = A
  virtual bool get_break() = 0;
  virtual void set_break(bool on) = 0;
  virtual const char* env_lookup(const char* name) = 0;

  // Devices.
  virtual void printer_out(uint8_t byte) = 0;
  // The print job in progress, if any, is complete: the run is ending or
  // the program waits for the user. The next printer byte starts another.
  virtual void printer_end_job() {}
  virtual void console_bell() = 0;
  // Runs a program found through PATH with the terminal handed over; returns
  // 0 if it was found and run, non-zero if it was not found.
  virtual int run_program(const char* program, const char* const* args) = 0;

  // Screen: rows 0-24, columns 0-79, pages 0 and 1.
  virtual int scr_get_mode() = 0;
  virtual void scr_set_mode(int mode) = 0;
  virtual void scr_set_cursor(int row, int col, int page) = 0;
  virtual int scr_get_cursor(int page) = 0;  // row * 256 + column
  virtual void scr_set_page(int page) = 0;
  virtual int scr_displayed_page() = 0;
  virtual void scr_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) = 0;
  virtual void scr_clear() = 0;
  virtual void scr_write_cell(uint8_t ch, uint8_t attr, int page) = 0;
  virtual uint16_t scr_read_cell(int row, int col, int page) = 0;  // attr * 256 + char
  // Whether the cursor of the displayed page is shown: on while a READ
  // edits a field, off where the program shows none.
  virtual void scr_show_cursor(bool visible) = 0;
  // The attribute of input fields (the enhanced attribute of SET COLOR):
  // cells written with it stand out, as reverse video where colours are
  // not shown.
  virtual void scr_set_field_attr(uint8_t attr) = 0;

  // Keyboard. kbd_read waits; kbd_poll never waits and returns 0 when no
  // key is waiting.
  virtual uint32_t kbd_read() = 0;
  virtual BiosKey kbd_poll() = 0;
  // True once a hang-up or termination signal asked the process to stop.
  virtual bool stop_requested() = 0;
  // The signal that asked the process to stop (SIGINT for Ctrl-C typed
  // where a stop is taken), 0 when none did.
  virtual int stop_signal() = 0;

  // The run is ending: write the screen dump if one was asked for (before
  // the final screen reset), then give the terminal back.
  virtual void snapshot_screen() = 0;
  virtual void restore_terminal() = 0;
  // A message that must stay readable after the process ends.
  virtual void final_message(const char* text) = 0;
};

}  // namespace zev

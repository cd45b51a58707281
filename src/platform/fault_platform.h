// A platform that forwards every call to another one, counts the file
// reads and seeks, and fails the Nth call of a chosen kind: the fault
// injection of the tests.
#pragma once

#include "platform/platform.h"

namespace zev {

class FaultPlatform : public Platform {
 public:
  enum class Kind { None, Open, Create, Read, Write, Seek, Close, Sync, Truncate };

  explicit FaultPlatform(Platform& inner) : inner_(inner) {}

  // Fails the nth call (1-based) of this kind, and every later one when
  // `sticky` is set.
  void fail(Kind kind, int nth, bool sticky = false) {
    // Arming again replaces the earlier choice and starts the count afresh, so nth is counted from
    // this call. The public counters are not reset.
    kind_ = kind;
    nth_ = nth;
    sticky_ = sticky;
    seen_ = 0;
  }
  // These count attempts, including those made to fail, because each is raised before hit is
  // asked.
  int reads = 0, seeks = 0, writes = 0;

  int file_create(const char* name) override { return hit(Kind::Create) ? -1 : inner_.file_create(name); }
  int file_open(const char* name, FileMode mode) override {
    return hit(Kind::Open) ? -1 : inner_.file_open(name, mode);
  }
  int file_close(int h) override { return hit(Kind::Close) ? -1 : inner_.file_close(h); }
  int32_t file_read(int h, void* b, uint32_t n) override {
    ++reads;
    return hit(Kind::Read) ? -1 : inner_.file_read(h, b, n);
  }
  int32_t file_write(int h, const void* b, uint32_t n) override {
    ++writes;
    return hit(Kind::Write) ? -1 : inner_.file_write(h, b, n);
  }
  int64_t file_seek(int h, uint32_t off) override {
    ++seeks;
    return hit(Kind::Seek) ? -1 : inner_.file_seek(h, off);
  }
  int file_sync(int h) override { return hit(Kind::Sync) ? -1 : inner_.file_sync(h); }
  int file_truncate(int h, uint32_t length) override {
    return hit(Kind::Truncate) ? -1 : inner_.file_truncate(h, length);
  }
  int file_delete(const char* name) override { return inner_.file_delete(name); }
  int file_rename(const char* a, const char* b) override { return inner_.file_rename(a, b); }
  int file_replace(const char* a, const char* b) override { return inner_.file_replace(a, b); }
  bool find_first(const char* p, DirSearch& s, DirEntry& e) override { return inner_.find_first(p, s, e); }
  bool find_next(DirSearch& s, DirEntry& e) override { return inner_.find_next(s, e); }
  void find_close(DirSearch& s) override { inner_.find_close(s); }
  void disk_reset() override { inner_.disk_reset(); }
  bool is_printer_file(const char* name) override { return inner_.is_printer_file(name); }
  bool same_file(const char* a, const char* b) override { return inner_.same_file(a, b); }
  DateParts get_date() override { return inner_.get_date(); }
  TimeParts get_time() override { return inner_.get_time(); }
  int get_current_drive() override { return inner_.get_current_drive(); }
  bool get_break() override { return inner_.get_break(); }
  void set_break(bool on) override { inner_.set_break(on); }
  const char* env_lookup(const char* name) override { return inner_.env_lookup(name); }
  void printer_out(uint8_t b) override { inner_.printer_out(b); }
  void printer_end_job() override { inner_.printer_end_job(); }
  void console_bell() override { inner_.console_bell(); }
  int run_program(const char* p, const char* const* a) override { return inner_.run_program(p, a); }
  int scr_get_mode() override { return inner_.scr_get_mode(); }
  void scr_set_mode(int mode) override { inner_.scr_set_mode(mode); }
  void scr_set_cursor(int r, int c, int p) override { inner_.scr_set_cursor(r, c, p); }
  int scr_get_cursor(int p) override { return inner_.scr_get_cursor(p); }
  void scr_set_page(int p) override { inner_.scr_set_page(p); }
  int scr_displayed_page() override { return inner_.scr_displayed_page(); }
  void scr_scroll_up(int l, int t, int le, int b, int r, uint8_t a) override {
    inner_.scr_scroll_up(l, t, le, b, r, a);
  }
  void scr_clear() override { inner_.scr_clear(); }
  void scr_write_cell(uint8_t ch, uint8_t a, int p) override { inner_.scr_write_cell(ch, a, p); }
  uint16_t scr_read_cell(int r, int c, int p) override { return inner_.scr_read_cell(r, c, p); }
  void scr_show_cursor(bool v) override { inner_.scr_show_cursor(v); }
  void scr_set_field_attr(uint8_t a) override { inner_.scr_set_field_attr(a); }
  uint32_t kbd_read() override { return inner_.kbd_read(); }
  BiosKey kbd_poll() override { return inner_.kbd_poll(); }
  bool stop_requested() override { return inner_.stop_requested(); }
  int stop_signal() override { return inner_.stop_signal(); }
  void snapshot_screen() override { inner_.snapshot_screen(); }
  void restore_terminal() override { inner_.restore_terminal(); }
  void final_message(const char* t) override { inner_.final_message(t); }

 private:
  bool hit(Kind kind) {
    // Calls of other kinds do not advance the count: with Read armed, writes in between make no
    // difference.
    if (kind != kind_) return false;
    ++seen_;
    // With nth 3, calls 1 and 2 pass, call 3 fails and call 4 passes again; with sticky set, call
    // 4 and later ones fail too.
    return sticky_ ? seen_ >= nth_ : seen_ == nth_;
  }
  Platform& inner_;
  // No call asks hit about None, so nothing fails until fail is called.
  Kind kind_ = Kind::None;
  int nth_ = 0;
  int seen_ = 0;
  bool sticky_ = false;
};

}  // namespace zev

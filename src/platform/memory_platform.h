// A back end whose files live in memory, for the tests and fuzz targets:
// one flat directory in which every drive and directory name the same
// place, a fixed clock, no environment and no programs to run; screen and
// keys are the headless back end's. The run-time never uses it, so it may
// allocate as it likes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "platform/headless_platform.h"

namespace zev {

class MemoryPlatform : public HeadlessPlatform {
 public:
  using Bytes = std::vector<uint8_t>;

  // A file's key: the last part of its name (after any drive or
  // directory), upper-cased, as a DOS directory would match it.
  static std::string file_key(const char* name) {
    const char* last = name;
    for (const char* p = name; *p; ++p)
      if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
    std::string key(last);
    ascii_upper_text(key.data());
    return key;
  }

  // The files by key.
  std::map<std::string, Bytes> files;
  // A write that would make a file larger than this fails, as on a full disk.
  uint32_t file_limit = 64u << 20;
  // Nothing may be created, written, deleted or renamed.
  bool read_only = false;
  DateParts date{1985, 6, 15};
  TimeParts time{12, 34, 56, 0};
  std::map<std::string, std::string> environment;
  Bytes printer;
  std::vector<size_t> printer_jobs;
  std::string last_final_message;
  // Successful reads and writes, and the keys of the files written to.
  int reads = 0, writes = 0;
  std::map<std::string, int> written;
  // Syncs asked for, by file key.
  std::map<std::string, int> synced;
  // Files another run holds: opening one for writing, or creating it,
  // fails as for a missing file, with a message.
  std::set<std::string> held_elsewhere;

  Bytes& file(const char* name) { return files[file_key(name)]; }
  // For a platform reused across many runs: close_all() closes every
  // handle and forgets the counts but keeps the files (and the memory they
  // hold, which a run that grows a file to megabytes would otherwise ask
  // for again each time); reset() also drops the files, as new.
  void close_all() {
    open_.clear();
    written.clear();
    reads = writes = 0;
  }
  void reset() {
    close_all();
    files.clear();
    printer.clear();
    printer_jobs.clear();
    last_final_message.clear();
  }
  bool exists(const char* name) const { return files.count(file_key(name)) != 0; }
  bool was_written(const char* name) const { return written.count(file_key(name)) != 0; }

  int file_create(const char* name) override {
    const std::string key = file_key(name);
    if (read_only || key.empty() || refused_as_held(key)) return -1;
    files[key].clear();
    return attach(key, true);
  }
  int file_open(const char* name, FileMode mode) override {
    const std::string key = file_key(name);
    if (key.empty() || !files.count(key)) return -1;
    if (mode != FileMode::Read && refused_as_held(key)) return -1;
    return attach(key, mode != FileMode::Read && !read_only);
  }
  int file_close(int handle) override {
    Open* o = open_file(handle);
    if (!o) return -1;
    o->key.clear();
    return 0;
  }
  int32_t file_read(int handle, void* buffer, uint32_t count) override {
    Open* o = open_file(handle);
    if (!o) return -1;
    const Bytes& f = files[o->key];
    const uint32_t left = o->pos < f.size() ? static_cast<uint32_t>(f.size() - o->pos) : 0;
    const uint32_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, f.data() + o->pos, n);
    o->pos += n;
    ++reads;
    return static_cast<int32_t>(n);
  }
  int32_t file_write(int handle, const void* buffer, uint32_t count) override {
    Open* o = open_file(handle);
    if (!o || !o->writable) return -1;
    if (static_cast<uint64_t>(o->pos) + count > file_limit) return -1;
    Bytes& f = files[o->key];
    if (f.size() < o->pos + count) f.resize(o->pos + count, 0);
    if (count) std::memcpy(f.data() + o->pos, buffer, count);
    o->pos += count;
    ++writes;
    ++written[o->key];
    return static_cast<int32_t>(count);
  }
  int64_t file_seek(int handle, uint32_t offset) override {
    Open* o = open_file(handle);
    if (!o) return -1;
    o->pos = offset;
    return offset;
  }
  int file_sync(int handle) override {
    Open* o = open_file(handle);
    if (!o) return -1;
    ++synced[o->key];
    return 0;
  }
  int file_truncate(int handle, uint32_t length) override {
    Open* o = open_file(handle);
    if (!o || !o->writable || length > file_limit) return -1;
    files[o->key].resize(length, 0);
    return 0;
  }
  int file_delete(const char* name) override {
    if (read_only) return -1;
    return files.erase(file_key(name)) ? 0 : -1;
  }
  int file_rename(const char* old_name, const char* new_name) override {
    const std::string from = file_key(old_name), to = file_key(new_name);
    if (read_only || !files.count(from) || files.count(to)) return -1;
    files[to] = std::move(files[from]);
    files.erase(from);
    return 0;
  }
  int file_replace(const char* old_name, const char* new_name) override {
    const std::string from = file_key(old_name), to = file_key(new_name);
    if (read_only || !files.count(from)) return -1;
    if (from != to) {
      files[to] = std::move(files[from]);
      files.erase(from);
    }
    return 0;
  }
  // The search keeps the pattern and the last name it gave, so that the
  // next call goes on after it.
  bool find_first(const char* pattern, DirSearch& search, DirEntry& entry) override {
    const char* last = nullptr;
    char dir[4];
    dos_split_last(pattern, dir, sizeof dir, &last);
    std::strncpy(search.pattern, last, sizeof search.pattern - 1);
    search.pattern[sizeof search.pattern - 1] = 0;
    search.directory[0] = 0;
    return find_next(search, entry);
  }
  bool find_next(DirSearch& search, DirEntry& entry) override {
    for (auto it = files.upper_bound(search.directory); it != files.end(); ++it) {
      if (it->first.size() >= sizeof entry.name || !dos_pattern_match(search.pattern, it->first.c_str())) continue;
      std::strcpy(search.directory, it->first.c_str());
      std::strcpy(entry.name, it->first.c_str());
      entry.size = static_cast<uint32_t>(it->second.size());
      entry.year = static_cast<uint16_t>(date.year);
      entry.month = static_cast<uint8_t>(date.month);
      entry.day = static_cast<uint8_t>(date.day);
      entry.hour = static_cast<uint8_t>(time.hour);
      entry.minute = static_cast<uint8_t>(time.minute);
      entry.second = static_cast<uint8_t>(time.second);
      return true;
    }
    return false;
  }
  void find_close(DirSearch&) override {}
  void disk_reset() override {}
  // The printer's bytes go to `printer`, never to a file.
  bool is_printer_file(const char*) override { return false; }
  // Every drive is the one directory.
  bool same_file(const char* a, const char* b) override {
    const std::string key = file_key(a);
    return !key.empty() && key == file_key(b) && files.count(key) != 0;
  }

  DateParts get_date() override { return date; }
  TimeParts get_time() override { return time; }
  const char* env_lookup(const char* name) override {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  }
  void printer_out(uint8_t byte) override { printer.push_back(byte); }
  // Where each print job ended: the printer's length at the time, once per
  // job that printed something.
  void printer_end_job() override {
    if (printer_jobs.empty() ? !printer.empty() : printer_jobs.back() != printer.size())
      printer_jobs.push_back(printer.size());
  }
  int run_program(const char*, const char* const*) override { return 1; }
  void snapshot_screen() override { snapshot_ = screen_; }
  void final_message(const char* text) override { last_final_message = text; }

 private:
  static constexpr int kFirstHandle = 1000;
  struct Open {
    std::string key;  // empty: the slot is free
    uint32_t pos = 0;
    bool writable = false;
  };
  std::vector<Open> open_;

  bool refused_as_held(const std::string& key) {
    if (!held_elsewhere.count(key)) return false;
    final_message(("zev: " + key + " is held by another run; it is not opened\n").c_str());
    return true;
  }
  Open* open_file(int handle) {
    const int i = handle - kFirstHandle;
    if (i < 0 || i >= static_cast<int>(open_.size()) || open_[i].key.empty()) return nullptr;
    return &open_[i];
  }
  int attach(const std::string& key, bool writable) {
    size_t i = 0;
    while (i < open_.size() && !open_[i].key.empty()) ++i;
    if (i == open_.size()) open_.emplace_back();
    open_[i] = Open{key, 0, writable};
    return kFirstHandle + static_cast<int>(i);
  }
};

}  // namespace zev

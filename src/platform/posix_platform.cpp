// Files, directory search, clock, printer and programs on Linux, shared by
// the headless and the terminal back ends.
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"

namespace zev {

namespace {

// Carries out the platform services with POSIX calls, using plain file descriptors as handles. A
// DOS-style name goes through host_path_for, with the current drive and the drive directories, to
// a host path. Descriptors opened for writing pass through hold, which locks the file and notes it
// in held_ until file_close. Calls that change screen_ end with screen_changed, so that a subclass
// can redraw. A stop signal is only recorded here; the run learns of it by asking stop_requested.
volatile std::sig_atomic_t g_stop_signal = 0;

// A second signal overwrites the first, and nothing sets the value back to 0, so a stop request
// stays in force.
void on_stop_signal(int sig) { g_stop_signal = sig; }

}  // namespace

PosixPlatform::PosixPlatform(const HostSettings& settings) : settings_(settings) {}

PosixPlatform::~PosixPlatform() { printer_.end_job(); }

int PosixPlatform::file_create(const char* name) {
  // NUL is answered before any mapping, so it needs no drive directory and takes no lock.
  if (dos_is_device(name, "NUL")) return open("/dev/null", O_WRONLY | O_CLOEXEC);
  char path[4096];
  if (!host_path_for(name, settings_.current_drive, settings_.drive_dir, path, sizeof path)) return -1;
  // Truncated only once held: a file another run holds keeps its bytes.
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // hold has already closed the descriptor when it returns false.
  if (fd < 0 || !hold(fd, name)) return -1;
  if (ftruncate(fd, 0) != 0) {
    // file_close rather than close, because hold may have entered the descriptor in held_.
    file_close(fd);
    return -1;
  }
  return fd;
}

int PosixPlatform::file_open(const char* name, FileMode mode) {
  int flags = mode == FileMode::Read ? O_RDONLY : mode == FileMode::Write ? O_WRONLY : O_RDWR;
  if (dos_is_device(name, "NUL")) return open("/dev/null", flags | O_CLOEXEC);
  char path[4096];
  if (!host_path_for(name, settings_.current_drive, settings_.drive_dir, path, sizeof path)) return -1;
  struct stat st;
  // Opening a directory for reading would succeed, so it is refused here.
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  // Reading takes no lock, so a file that another run is writing can still be read.
  if (mode != FileMode::Read && !hold(fd, name)) return -1;
  return fd;
}

// Whatever is not a regular file, and any file on a system without locks, passes as held, so
// writing still works there.
bool PosixPlatform::hold(int fd, const char* name) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  HeldFile* free_entry = nullptr;
  for (HeldFile& h : held_) {
    // These locks belong to one opening of the file, not to the process: a second opening in this
    // run would clash with the run's own lock.
    if (h.fd >= 0 && h.device == st.st_dev && h.inode == st.st_ino) return true;
    if (h.fd < 0 && !free_entry) free_entry = &h;
  }
  // Start and length stay 0, which covers the whole file however far it grows. The F_OFD_ calls
  // also require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    if (free_entry) *free_entry = HeldFile{fd, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }
  const int why = errno;
  if (why != EAGAIN && why != EACCES) return true;  // no locks on this file system
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  // The holder may have let go meanwhile (F_UNLCK), and an open file description lock reports -1
  // as its process, so a number is shown only when it is positive.
  const bool known = fcntl(fd, F_OFD_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0;
  close(fd);
  char msg[600];
  if (known)
    std::snprintf(msg, sizeof msg, "zev: %s is held by another run (process %d); it is not opened\n", name,
                  static_cast<int>(holder.l_pid));
  else
    std::snprintf(msg, sizeof msg, "zev: %s is held by another run; it is not opened\n", name);
  final_message(msg);
  return false;
}

int PosixPlatform::file_close(int handle) {
  // The entry goes first, since the system may hand out the same number again once the descriptor
  // is closed.
  for (HeldFile& h : held_)
    if (h.fd == handle) h.fd = -1;
  return close(handle) == 0 ? 0 : -1;
}

// Reads on until count bytes have come or the file ends, so a short result means end of file:
// asking for 512 with 300 left returns 300. An error gives -1 even when some bytes had arrived.
int32_t PosixPlatform::file_read(int handle, void* buffer, uint32_t count) {
  uint32_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = read(handle, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

// Continues a partial write where it stopped. A disk that fills up midway gives -1, although part
// of the data has been written.
int32_t PosixPlatform::file_write(int handle, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = write(handle, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

// An offset past the end is accepted; the file grows only when something is written there.
int64_t PosixPlatform::file_seek(int handle, uint32_t offset) {
  off_t r = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int PosixPlatform::file_sync(int handle) {
  if (fdatasync(handle) == 0) return 0;
  // Devices and pipes have nothing to sync.
  return errno == EINVAL || errno == EROFS ? 0 : -1;
}

int PosixPlatform::file_truncate(int handle, uint32_t length) {
  // Only an interrupted call is repeated. A length beyond the present end extends the file with
  // zero bytes.
  while (ftruncate(handle, static_cast<off_t>(length)) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

int PosixPlatform::file_delete(const char* name) {
  char path[4096];
  if (!host_path_for(name, settings_.current_drive, settings_.drive_dir, path, sizeof path)) return -1;
  return unlink(path) == 0 ? 0 : -1;
}

int PosixPlatform::file_rename(const char* old_name, const char* new_name) {
  char from[4096], to[4096];
  if (!host_path_for(old_name, settings_.current_drive, settings_.drive_dir, from, sizeof from)) return -1;
  if (!host_path_for(new_name, settings_.current_drive, settings_.drive_dir, to, sizeof to)) return -1;
  struct stat st;
  if (stat(to, &st) == 0) return -1;  // never replaces an existing file
  return rename(from, to) == 0 ? 0 : -1;
}

int PosixPlatform::file_replace(const char* old_name, const char* new_name) {
  char from[4096], to[4096];
  if (!host_path_for(old_name, settings_.current_drive, settings_.drive_dir, from, sizeof from)) return -1;
  if (!host_path_for(new_name, settings_.current_drive, settings_.drive_dir, to, sizeof to)) return -1;
  // rename does not work across file systems, so two drives mapped to different ones give -1 and
  // nothing is copied.
  return rename(from, to) == 0 ? 0 : -1;
}

bool PosixPlatform::find_first(const char* pattern, DirSearch& search, DirEntry& entry) {
  // Lets the caller reuse a record whose last search was not closed; handle must be null on first
  // use.
  find_close(search);
  char dir[256];
  const char* last = nullptr;
  dos_split_last(pattern, dir, sizeof dir, &last);
  std::strncpy(search.pattern, *last ? last : "*.*", sizeof search.pattern - 1);
  // strncpy leaves no closing zero when the name fills the field.
  search.pattern[sizeof search.pattern - 1] = 0;
  if (!host_path_for(dir[0] ? dir : ".", settings_.current_drive, settings_.drive_dir, search.directory, sizeof search.directory))
    return false;
  search.handle = opendir(search.directory);
  if (!search.handle) return false;
  return find_next(search, entry);
}

// Goes on from where readdir stopped, so files come in the directory's own order, unsorted. After
// false the handle stays open until find_close.
bool PosixPlatform::find_next(DirSearch& search, DirEntry& entry) {
  if (!search.handle) return false;
  DIR* d = static_cast<DIR*>(search.handle);
  while (dirent* e = readdir(d)) {
    if (!dos_fits_83(e->d_name) || !dos_pattern_match(search.pattern, e->d_name)) continue;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s", search.directory, e->d_name);
    struct stat st;
    // stat follows links, so a link to a regular file counts. An entry deleted since readdir is
    // passed over.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    size_t i = 0;
    // Stops after 12 characters (eight, the dot and three), leaving the last byte for the zero.
    for (; e->d_name[i] && i < sizeof entry.name - 1; ++i)
      entry.name[i] = ascii_upper(e->d_name[i]);
    entry.name[i] = 0;
    // Without the cap, a file of 4294967296 bytes would show a size of 0.
    entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    // tm counts years from 1900 and months from 0: 99 and 0 become 1999 and 1.
    entry.year = static_cast<uint16_t>(tm.tm_year + 1900);
    entry.month = static_cast<uint8_t>(tm.tm_mon + 1);
    entry.day = static_cast<uint8_t>(tm.tm_mday);
    entry.hour = static_cast<uint8_t>(tm.tm_hour);
    entry.minute = static_cast<uint8_t>(tm.tm_min);
    entry.second = static_cast<uint8_t>(tm.tm_sec);
    return true;
  }
  return false;
}

void PosixPlatform::find_close(DirSearch& search) {
  if (search.handle) closedir(static_cast<DIR*>(search.handle));
  // With the handle cleared, a second call does nothing.
  search.handle = nullptr;
}

void PosixPlatform::disk_reset() {
  printer_.sync();
}

DateParts PosixPlatform::get_date() {
  if (settings_.fixed_date) return settings_.date;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DateParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

TimeParts PosixPlatform::get_time() {
  if (settings_.fixed_time) return settings_.time;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // Nanoseconds to hundredths: 987654321 gives 98.
  return TimeParts{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

int PosixPlatform::get_current_drive() { return settings_.current_drive; }

// The text belongs to the environment, not to the caller; it is null when the name is not set.
const char* PosixPlatform::env_lookup(const char* name) { return std::getenv(name); }

bool PosixPlatform::same_file(const char* a, const char* b) {
  char path_a[4096], path_b[4096];
  const HostSettings& s = settings_;
  if (!host_path_for(a, s.current_drive, s.drive_dir, path_a, sizeof path_a) ||
      !host_path_for(b, s.current_drive, s.drive_dir, path_b, sizeof path_b))
    return false;
  struct stat sa, sb;
  // Device and inode decide, so links to one file match. If either file is missing the answer is
  // false, even for equal names.
  return stat(path_a, &sa) == 0 && stat(path_b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PosixPlatform::is_printer_file(const char* name) {
  char path[4096];
  if (!host_path_for(name, settings_.current_drive, settings_.drive_dir, path, sizeof path)) return false;
  // A printer command has no file of its own; what it cannot take goes to
  // the default file.
  const char* setting = settings_.printer;
  const char* printer = setting && *setting && *setting != '|' ? setting : kDefaultPrinterFile;
  struct stat a, b;
  // The printer setting is used as a host path, without mapping. Until that file exists, no name
  // matches it.
  return stat(path, &a) == 0 && stat(printer, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void PosixPlatform::console_bell() {}

bool PosixPlatform::find_on_path(const char* program, char* out, int capacity) {
  // Candidates: the name as written, then in lower case; each also without a
  // trailing .COM or .EXE.
  char names[4][256];
  int count = 0;
  size_t n = std::strlen(program);
  if (n == 0 || n >= 250) return false;
  std::strcpy(names[count++], program);
  // Runs to n inclusive, so the closing zero is copied too.
  for (size_t i = 0; i <= n; ++i)
    names[count][i] = ascii_lower(program[i]);
  ++count;
  // SORT.EXE gives four candidates in this order: SORT.EXE, sort.exe, SORT, sort. Without such an
  // ending there are two.
  for (int k = 0; k < 2; ++k) {
    size_t len = std::strlen(names[k]);
    if (len > 4 && (ascii_equal_nocase(names[k] + len - 4, ".COM") || ascii_equal_nocase(names[k] + len - 4, ".EXE"))) {
      std::memcpy(names[count], names[k], len - 4);
      names[count][len - 4] = 0;
      ++count;
    }
  }
  for (int k = 0; k < count; ++k) {
    const char* name = names[k];
    // A name with a slash is taken as a path, and PATH is not searched for it.
    if (std::strchr(name, '/')) {
      if (access(name, X_OK) == 0 && static_cast<int>(std::strlen(name)) < capacity) {
        std::strcpy(out, name);
        return true;
      }
      continue;
    }
    const char* path = std::getenv("PATH");
    if (!path) path = "/usr/bin:/bin";
    while (*path) {
      const char* colon = std::strchr(path, ':');
      size_t dlen = colon ? static_cast<size_t>(colon - path) : std::strlen(path);
      char candidate[4096];
      if (dlen + std::strlen(name) + 2 < sizeof candidate) {
        // An empty element of PATH means the current directory.
        if (dlen == 0) {
          std::snprintf(candidate, sizeof candidate, "./%s", name);
        } else {
          std::snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(dlen), path, name);
        }
        struct stat st;
        if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0 &&
            static_cast<int>(std::strlen(candidate)) < capacity) {
          std::strcpy(out, candidate);
          return true;
        }
      }
      path += dlen;
      // Skips one colon only, so the empty element between two colons gets its own round.
      if (*path == ':') ++path;
    }
  }
  return false;
}

int PosixPlatform::run_program(const char* program, const char* const* args) {
  char path[4096];
  // Looked up before before_child, so a program that is not found leaves the terminal alone.
  if (!find_on_path(program, path, sizeof path)) return 1;
  const char* argv[66];
  int argc = 0;
  argv[argc++] = program;
  // Room for the program, 64 arguments and the closing null; further arguments are dropped.
  for (int i = 0; args && args[i] && argc < 65; ++i) argv[argc++] = args[i];
  argv[argc] = nullptr;
  before_child();
  pid_t pid = fork();
  if (pid == 0) {
    // Default actions let Ctrl-C or a hang-up end the child, where the inherited handler would
    // only note the signal.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execv(path, const_cast<char* const*>(argv));
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run twice.
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    // A stop signal interrupts the wait, but the terminal may be taken back only when the program
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Also runs after a failed fork, to undo before_child. The program's own exit status is not
  // passed on.
  after_child();
  return pid > 0 ? 0 : 1;
}

void PosixPlatform::scr_set_mode(int mode) {
  // Keeps the low four bits: 0x83 becomes 3.
  screen_.mode = mode & 0x0F;
  screen_.displayed = 0;
  screen_.clear_displayed();
  screen_changed();
}

void PosixPlatform::scr_set_cursor(int row, int col, int page) {
  screen_.set_cursor(row, col, page);
  screen_changed();
}

void PosixPlatform::scr_set_page(int page) {
  screen_.displayed = ScreenPages::clamp_page(page);
  screen_changed();
}

void PosixPlatform::scr_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attr) {
  screen_.scroll_up(lines, top, left, bottom, right, attr);
  screen_changed();
}

void PosixPlatform::scr_clear() {
  screen_.clear_displayed();
  screen_changed();
}

void PosixPlatform::scr_write_cell(uint8_t ch, uint8_t attr, int page) {
  screen_.write_cell(ch, attr, page);
  screen_changed();
}

void PosixPlatform::scr_show_cursor(bool visible) {
  screen_.cursor_visible = visible;
  screen_changed();
}

void PosixPlatform::scr_set_field_attr(uint8_t attr) {
  screen_.field_attr = attr;
  screen_changed();
}

uint16_t PosixPlatform::scr_read_cell(int row, int col, int page) {
  // Outside the screen the answer is a space with attribute 7, and cells is not indexed.
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return 0x0720;
  const Cell& c = screen_.cells[ScreenPages::clamp_page(page)][row][col];
  return static_cast<uint16_t>((c.attr << 8) | c.ch);
}

bool PosixPlatform::stop_requested() { return g_stop_signal != 0; }

int PosixPlatform::stop_signal() { return g_stop_signal; }

void PosixPlatform::install_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read wakes up with EINTR
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Writing to a pipe nobody reads then fails with EPIPE instead of ending the run.
  signal(SIGPIPE, SIG_IGN);
}

void PosixPlatform::snapshot_screen() {
  // Copied even when no dump is asked for, since snapshot() must outlast the final reset.
  snapshot_ = screen_;
  const char* path = settings_.screen_dump;
  if (path && *path && !screen_.write_dump_file(path)) {
    char msg[600];
    std::snprintf(msg, sizeof msg, "zev: the screen dump cannot be written to %s\n", path);
    final_message(msg);
  }
}

void PosixPlatform::final_message(const char* text) {
  // Goes straight to standard error without buffering, so the text is out even if the process ends
  // at once.
  ssize_t ignored = write(2, text, std::strlen(text));
  (void)ignored;
}

}  // namespace zev

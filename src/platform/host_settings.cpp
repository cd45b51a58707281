// Reads the ZEV_* environment variables into the host settings, once.
#include "platform/host_settings.h"

#include <cctype>
#include <cstdlib>

#include "platform/ascii.h"

namespace zev {

namespace {

// Three numbers with a separator between them and nothing after.
bool parse_fixed(const char* text, char sep, int* a, int* b, int* c) {
  if (!text) return false;
  char* end = nullptr;
  long x = std::strtol(text, &end, 10);
  if (*end != sep) return false;
  long y = std::strtol(end + 1, &end, 10);
  if (*end != sep) return false;
  long z = std::strtol(end + 1, &end, 10);
  if (*end != 0) return false;
  *a = static_cast<int>(x);
  *b = static_cast<int>(y);
  *c = static_cast<int>(z);
  return true;
}

const char* set_or_null(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

HostSettings host_settings_from_env() {
  HostSettings s;
  s.keys = set_or_null("ZEV_KEYS");
  s.screen_dump = set_or_null("ZEV_SCREEN");
  s.printer = set_or_null("ZEV_PRINTER");
  s.blink = std::getenv("ZEV_BLINK");
  int y, mo, d;
  if (parse_fixed(std::getenv("ZEV_DATE"), '-', &y, &mo, &d)) {
    s.fixed_date = true;
    s.date = DateParts{y, mo, d};
  }
  int h, mi, sec;
  if (parse_fixed(std::getenv("ZEV_TIME"), ':', &h, &mi, &sec)) {
    s.fixed_time = true;
    s.time = TimeParts{h, mi, sec, 0};
  }
  const char* drive = std::getenv("ZEV_DRIVE");
  if (drive && std::isalpha(static_cast<unsigned char>(drive[0]))) s.current_drive = ascii_upper(drive[0]) - 'A';
  char var[] = "ZEV_DRIVE_X";
  for (int i = 0; i < kDriveLetters; ++i) {
    var[10] = static_cast<char>('A' + i);
    s.drive_dir[i] = set_or_null(var);
  }
  return s;
}

}  // namespace zev

// Reads the ZEV_* environment variables into the host settings, once.
#include "platform/host_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace zev {

namespace {

// Three numbers of digits only with a separator between them and nothing
// after.
bool parse_fixed(const char* text, char sep, int* a, int* b, int* c) {
  if (!text) return false;
  long part[3];
  const char* at = text;
  for (int i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
    long v = 0;
    int digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at)
      if (++digits <= 4) v = v * 10 + (*at - '0');
    if (digits > 4) return false;
    if (*at != (i < 2 ? sep : 0)) return false;
    if (i < 2) ++at;
    part[i] = v;
  }
  const long x = part[0], y = part[1], z = part[2];
  *a = static_cast<int>(x);
  *b = static_cast<int>(y);
  *c = static_cast<int>(z);
  return true;
}

bool valid_date(int y, int m, int d) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2099 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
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
  s.keep_screen = set_or_null("ZEV_KEEP_SCREEN") != nullptr && std::strcmp(std::getenv("ZEV_KEEP_SCREEN"), "1") == 0;
  int y, mo, d;
  if (const char* date = set_or_null("ZEV_DATE")) {
    if (parse_fixed(date, '-', &y, &mo, &d) && valid_date(y, mo, d)) {
      s.fixed_date = true;
      s.date = DateParts{y, mo, d};
    } else {
      std::snprintf(s.invalid, sizeof s.invalid, "ZEV_DATE=%.60s is not a date of the form YYYY-MM-DD (1900-2099)", date);
    }
  }
  int h, mi, sec;
  if (const char* time = set_or_null("ZEV_TIME")) {
    if (parse_fixed(time, ':', &h, &mi, &sec) && h <= 23 && mi <= 59 && sec <= 59) {
      s.fixed_time = true;
      s.time = TimeParts{h, mi, sec, 0};
    } else if (!s.invalid[0]) {
      std::snprintf(s.invalid, sizeof s.invalid, "ZEV_TIME=%.60s is not a time of the form HH:MM:SS", time);
    }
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

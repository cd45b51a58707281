// DOS-style names mapped to host paths, found whatever their case, and the
// 8.3 patterns of directory search.
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace zev {

namespace {

// Appends one path component to out (which holds a directory path, possibly
// empty), choosing an existing entry whatever its case.
bool append_component(char* out, int capacity, const char* comp, int comp_len) {
  int len = static_cast<int>(std::strlen(out));
  char name[256];
  if (comp_len >= static_cast<int>(sizeof name)) return false;
  std::memcpy(name, comp, comp_len);
  name[comp_len] = 0;
  const char* chosen = name;
  char found[256];
  // Look for an exact match first, then for one that differs only in case.
  char probe[4096];
  if (len + comp_len + 1 >= static_cast<int>(sizeof probe)) return false;
  std::memcpy(probe, out, len);
  std::memcpy(probe + len, name, comp_len + 1);
  struct stat st;
  if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && lstat(probe, &st) != 0) {
    DIR* d = opendir(len ? out : ".");
    if (d) {
      while (dirent* e = readdir(d)) {
        if (ascii_equal_nocase(e->d_name, name) && std::strlen(e->d_name) < sizeof found) {
          std::strcpy(found, e->d_name);
          chosen = found;
          break;
        }
      }
      closedir(d);
    }
  }
  int clen = static_cast<int>(std::strlen(chosen));
  if (len + clen + 1 >= capacity) return false;
  std::memcpy(out + len, chosen, clen + 1);
  return true;
}

}  // namespace

bool dos_is_device(const char* name, const char* device) {
  size_t n = std::strlen(device);
  for (size_t i = 0; i < n; ++i)
    if (ascii_upper(name[i]) != device[i]) return false;
  return name[n] == 0 || name[n] == ':' || name[n] == '.';
}

void dos_split_last(const char* name, char* dir, int dir_cap, const char** last) {
  const char* slash = nullptr;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1)) slash = p;
  *last = slash ? slash + 1 : name;
  int n = slash ? static_cast<int>(slash + 1 - name) : 0;
  if (n >= dir_cap) n = dir_cap - 1;
  std::memcpy(dir, name, n);
  dir[n] = 0;
}

namespace {

// Fills an 8.3 field template: name padded to 8, extension to 3, '*'
// turning the rest of its part into '?'.
void expand_83(const char* s, char out[11]) {
  std::memset(out, ' ', 11);
  int i = 0;
  const char* p = s;
  for (; *p && *p != '.'; ++p) {
    if (*p == '*') {
      for (; i < 8; ++i) out[i] = '?';
      while (*p && *p != '.') ++p;
      break;
    }
    if (i < 8) out[i++] = ascii_upper(*p);
  }
  if (*p == '.') {
    ++p;
    int j = 8;
    for (; *p; ++p) {
      if (*p == '*') {
        for (; j < 11; ++j) out[j] = '?';
        break;
      }
      if (j < 11) out[j++] = ascii_upper(*p);
    }
  }
}

}  // namespace

bool dos_fits_83(const char* name) {
  const char* dot = std::strchr(name, '.');
  size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (base == 0 || base > 8) return false;
  if (dot && (std::strlen(dot + 1) > 3 || std::strchr(dot + 1, '.'))) return false;
  for (const char* p = name; *p; ++p)
    if (*p == ' ' || static_cast<unsigned char>(*p) < 0x21) return false;
  return true;
}

bool dos_pattern_match(const char* pattern, const char* name) {
  char p[11], n[11];
  expand_83(pattern, p);
  expand_83(name, n);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool host_path_for(const char* name, int current_drive, const char* const* drive_dir, char* out, int capacity) {
  out[0] = 0;
  char drive = static_cast<char>('A' + current_drive);
  const char* rest = name;
  bool explicit_drive = false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    drive = ascii_upper(name[0]);
    rest = name + 2;
    explicit_drive = true;
  }
  bool host_absolute = !explicit_drive && rest[0] == '/';
  if (host_absolute) {
    if (capacity < 2) return false;
    std::strcpy(out, "/");
  } else {
    const char* dir = drive_dir && drive >= 'A' && drive <= 'Z' ? drive_dir[drive - 'A'] : nullptr;
    if (dir && *dir) {
      size_t n = std::strlen(dir);
      if (static_cast<int>(n) + 2 >= capacity) return false;
      std::memcpy(out, dir, n + 1);
      if (out[n - 1] != '/') std::strcat(out, "/");
    }
  }
  const char* p = rest;
  while (*p == '\\' || *p == '/') ++p;
  while (*p) {
    const char* start = p;
    while (*p && *p != '\\' && *p != '/') ++p;
    int len = static_cast<int>(p - start);
    if (len > 0 && !append_component(out, capacity, start, len)) return false;
    if (*p) {
      int n = static_cast<int>(std::strlen(out));
      if (n + 2 >= capacity) return false;
      out[n] = '/';
      out[n + 1] = 0;
      while (*p == '\\' || *p == '/') ++p;
    }
  }
  if (!out[0]) {
    if (capacity < 2) return false;
    std::strcpy(out, ".");
  }
  return true;
}

}  // namespace zev

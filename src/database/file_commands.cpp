// The commands on directory entries rather than open files: LIST FILES,
// DELETE FILE and RENAME with their wildcard patterns, and RESET. None of
// them touches a file the run has open; their refusals are printed
// messages, not errors.
#include <cstring>

#include "console/output.h"
#include "database/file_names.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

// Matches collected before anything is acted on; later ones are ignored.
constexpr int kMatchTable = 256;
constexpr int kFoundNameSize = 13;  // 8.3 and its 0
constexpr int kHeaderBytesRead = 128;
constexpr int kNamesPerLine = 4;
constexpr uint8_t kListedVersion = 2;
constexpr int kListFilesDrive = 1, kListFilesPattern = 2;

struct MatchTable {
  char name[kMatchTable][kFileNameSize];
  int count = 0;
};

bool has_star(const char* name) { return std::strchr(name, '*') != nullptr; }

// A formed name as messages show it: the mark of an empty name as the dot
// it stands for.
void out_formed_name(Machine& m, const char* formed) {
  char shown[kFileNameSize];
  std::memcpy(shown, formed, kFileNameSize);
  if (file_name_is_none(shown)) shown[2] = '.';
  out_string(m, shown);
}

// Drive letter, ':', and the name a search found.
void full_name(char drive, const char* found, char* out) {
  int n = 0;
  out[n++] = drive;
  out[n++] = ':';
  for (const char* c = found; *c && n < kFileNameSize - 1; ++c) out[n++] = *c;
  out[n] = 0;
}

// Every match of the pattern (up to kMatchTable) as a full name on the
// pattern's drive.
void collect(Machine& m, const char* pattern, MatchTable& t) {
  DirSearch search;
  DirEntry entry;
  t.count = 0;
  for (bool found = m.platform.find_first(pattern, search, entry); found && t.count < kMatchTable;
       found = m.platform.find_next(search, entry))
    full_name(pattern[0], entry.name, t.name[t.count++]);
  m.platform.find_close(search);
}

// Pops a name for DELETE FILE or RENAME, formed with an empty one allowed.
void pop_formed(Machine& m, char* out) {
  char* text = var_pop_name(m);
  file_name_build(m, reinterpret_cast<uint8_t*>(text), ext::kDatabase, out, EmptyName::Allowed);
}

// A name that no file has: the mark of an empty text, or a drive alone.
bool names_nothing(const char* formed) {
  return file_name_is_none(formed) || (std::strlen(formed) == 3 && formed[2] == '.');
}

void message_star(Machine& m) {
  out_newline(m);
  out_string(m, " * is not allowed for file specification ");
}

void message_no_match(Machine& m, const char* name) {
  out_newline(m);
  out_string(m, "No match for ");
  out_formed_name(m, name);
}

void message_open(Machine& m, const char* name) {
  out_newline(m);
  out_string(m, name);
  out_string(m, " is currently open ");
}

// The new name of `match` under `pattern`: a '?' before the pattern's dot
// takes the match's character at the same position when the match's name
// part reaches it; one after the dot takes the character as far after the
// match's dot, when there is one; a '?' with nothing to take is dropped.
// Positions count from the start, drive included.
void substitute(const char* pattern, const char* match, char* out) {
  const char* pattern_dot = std::strchr(pattern, '.');
  const char* match_dot = std::strchr(match, '.');
  const int match_length = static_cast<int>(std::strlen(match));
  const int match_name_end = match_dot ? static_cast<int>(match_dot - match) : match_length;
  int n = 0;
  for (int i = 0; pattern[i] && n < kFileNameSize - 1; ++i) {
    if (pattern[i] != '?') {
      out[n++] = pattern[i];
    } else if (!pattern_dot || pattern + i < pattern_dot) {
      if (i < match_name_end) out[n++] = match[i];
    } else if (match_dot) {
      const int at = match_name_end + static_cast<int>(pattern + i - pattern_dot);
      if (at < match_length) out[n++] = match[at];
    }
  }
  out[n] = 0;
}

// The name column of LIST FILES: the name blank-padded to 8, `separator`,
// the extension blank-padded to 3.
void out_name_column(Machine& m, const char* found, char separator) {
  char column[kFoundNameSize];
  int n = 0;
  const char* p = found;
  for (; *p && *p != '.' && n < 8; ++p) column[n++] = *p;
  while (n < 8) column[n++] = ' ';
  column[n++] = separator;
  if (*p == '.') ++p;
  for (int k = 0; *p && k < 3; ++p, ++k) column[n++] = *p;
  while (n < 12) column[n++] = ' ';
  column[n] = 0;
  out_string(m, column);
}

// The record count and date of last update of a database file, or the
// notice that it is none.
void out_database_line(Machine& m, const char* name) {
  Platform& p = m.platform;
  uint8_t head[kHeaderBytesRead] = {};
  int32_t n = -1;
  const int h = p.file_open(name, FileMode::Read);
  if (h >= 0) {
    n = p.file_read(h, head, sizeof head);
    p.file_close(h);
  }
  if (n < 2 || head[0] != kListedVersion) {
    out_newline(m);
    out_string(m, "Not A dBASE II Data Base File");
    out_newline(m);
    return;
  }
  char digits[11];
  out_spaces(m, 5);
  out_string(m, zero_pad(static_cast<uint32_t>(head[1] | head[2] << 8), digits, 5));
  out_spaces(m, 5);
  for (int k = 0; k < 3; ++k) {
    if (k > 0) out_char(m, '/');
    out_string(m, zero_pad(head[3 + k], digits, 2));
  }
  out_newline(m);
}

}  // namespace

void op_list_files(Machine& m) {
  const int bits = m.regs.operand;
  char pattern[kFileNameSize + kFoundNameSize] = {};
  char drive = m.default_drive;
  if (bits & kListFilesPattern) {
    const char* text = var_pop_name(m);
    if (*text == 0) report_error(m, err::kNullSkeleton);
    std::strncpy(pattern, text, sizeof pattern - 1);
    for (char* c = pattern; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - ('a' - 'A'));
  }
  if (bits & kListFilesDrive) {
    const char* text = var_pop_name(m);
    if (*text == 0) report_error(m, err::kNullDrive);
    drive = *text >= 'a' && *text <= 'z' ? static_cast<char>(*text - ('a' - 'A')) : *text;
  }
  // A pattern that names its own drive searches there.
  const char* rest = pattern;
  if (pattern[0] != 0 && pattern[1] == ':') {
    drive = pattern[0];
    rest = pattern + 2;
  }
  char spec[kFileNameSize + kFoundNameSize];
  spec[0] = drive;
  spec[1] = ':';
  std::strncpy(spec + 2, bits & kListFilesPattern ? rest : "????????.DBF", sizeof spec - 3);
  spec[sizeof spec - 1] = 0;

  out_newline(m);
  out_newline(m);
  if (!(bits & kListFilesPattern)) {
    out_string(m, "DATABASE FILES   # RCDS    LAST UPDATE");
    out_newline(m);
  }
  Platform& p = m.platform;
  if (bits & kListFilesPattern) {
    DirSearch search;
    DirEntry entry;
    bool found = p.find_first(spec, search, entry);
    if (!found) {
      p.find_close(search);
      out_string(m, "No files");
      out_newline(m);
      return;
    }
    for (int listed = 1; found; ++listed, found = p.find_next(search, entry)) {
      kbd_poll_interrupts(m);
      out_name_column(m, entry.name, '.');
      if (listed % kNamesPerLine == 0) {
        out_newline(m);
      } else {
        out_spaces(m, 8);
      }
    }
    p.find_close(search);
  } else {
    MatchTable t;
    collect(m, spec, t);
    if (t.count == 0) {
      out_string(m, "No files");
      out_newline(m);
      return;
    }
    for (int i = 0; i < t.count; ++i) {
      out_name_column(m, t.name[i] + 2, ' ');
      out_database_line(m, t.name[i]);
    }
  }
  out_newline(m);
  out_newline(m);
}

void op_delete_file(Machine& m) {
  char name[kFileNameSize];
  pop_formed(m, name);
  if (has_star(name)) {
    message_star(m);
    return;
  }
  // Each match is dealt with as the search finds it; a search goes on
  // past an entry deleted behind it.
  Platform& p = m.platform;
  DirSearch search;
  DirEntry entry;
  bool found = p.find_first(name, search, entry);
  if (!found) message_no_match(m, name);
  for (; found; found = p.find_next(search, entry)) {
    char full[kFileNameSize];
    full_name(name[0], entry.name, full);
    if (file_in_use(m, full)) {
      message_open(m, full);
    } else {
      p.file_delete(full);
    }
  }
  p.find_close(search);
}

void op_rename(Machine& m) {
  char to[kFileNameSize], from[kFileNameSize];
  pop_formed(m, to);
  // The old name leaves the stack even when the new one names nothing.
  pop_formed(m, from);
  if (names_nothing(to)) return;
  if (has_star(to) || has_star(from)) {
    message_star(m);
    return;
  }
  MatchTable t;
  collect(m, from, t);
  if (t.count == 0) {
    message_no_match(m, from);
    return;
  }
  for (int i = 0; i < t.count; ++i) {
    char target[kFileNameSize];
    substitute(to, t.name[i], target);
    if (db_file_exists(m, target)) {
      out_newline(m);
      out_string(m, "File ");
      out_string(m, target);
      out_string(m, " already exists ");
    } else if (file_in_use(m, t.name[i])) {
      message_open(m, t.name[i]);
    } else {
      m.platform.file_rename(t.name[i], target);
    }
  }
}

void op_reset(Machine& m) {
  if (m.regs.operand == 0) vs_pop(m);
  m.platform.disk_reset();
}

}  // namespace zev

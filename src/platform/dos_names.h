// DOS-style names and the host files they stand for: drive letters mapped
// to directories, backslash paths, names found whatever their case, the
// 8.3 form and its wildcard patterns, and device names.
#pragma once

namespace zev {

// Maps a name in the system's form to a host path. A leading "L:" picks
// drive L (directory drive_dir[L - 'A'] when set, else the current
// directory; drive_dir may be null); backslashes
// separate directories; each existing component is found whatever its case;
// a component that does not exist keeps the case it was given. A name with
// no drive lies on the current drive.
// Returns false when the result would not fit.
bool host_path_for(const char* name, int current_drive, const char* const* drive_dir, char* out, int capacity);
// DOS wildcard match of an 8.3 name against a pattern of '*' and '?'.
bool dos_pattern_match(const char* pattern, const char* name);
// The name is the device (given in upper case, as "NUL"), alone or with a
// colon or an extension after it: "nul", "NUL:", "NUL.TXT".
bool dos_is_device(const char* name, const char* device);
// Splits "DIR\PATTERN" into its directory part (kept as written, cut to
// dir_cap - 1 bytes) and the pattern after the last separator or drive.
void dos_split_last(const char* name, char* dir, int dir_cap, const char** last);
// A host file name in the 8.3 form: 1 to 8 characters, an optional
// extension of at most 3, one dot at most, no blanks or control bytes.
bool dos_fits_83(const char* name);

}  // namespace zev

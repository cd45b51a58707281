// The settings a run takes from its host: the ZEV_* environment variables,
// read once at start-up into one plain struct that the back end is given.
// Tests fill in the fields instead of changing the process environment.
#pragma once

#include "platform/platform.h"

namespace zev {

constexpr int kDriveLetters = 26;

// Every text is borrowed: it must outlive the platform it is given to.
// A null or empty text is a setting not made.
struct HostSettings {
  const char* keys = nullptr;         // ZEV_KEYS: the key script file
  const char* screen_dump = nullptr;  // ZEV_SCREEN: where the final page is written
  const char* printer = nullptr;      // ZEV_PRINTER: the printer's file
  bool fixed_date = false;            // ZEV_DATE=YYYY-MM-DD: the clock's date
  DateParts date{};
  bool fixed_time = false;            // ZEV_TIME=HH:MM:SS: the clock's time
  TimeParts time{};
  int current_drive = 2;              // ZEV_DRIVE=L, 0 = A; C when not set
  // ZEV_DRIVE_L=DIR: the host directory of drive L; unmapped drives are
  // the current directory.
  const char* drive_dir[kDriveLetters] = {};
  const char* blink = nullptr;        // ZEV_BLINK: "off" when the terminal cannot blink
  bool keep_screen = false;           // ZEV_KEEP_SCREEN=1: the final screen stays in the terminal
  // Not empty when a setting is made but is not valid: why, for the
  // start-up failure.
  char invalid[200] = {};
};

// The settings as the environment makes them. A ZEV_DATE or ZEV_TIME that
// is not a valid date (years 1900-2099) or time of day is named in
// `invalid`; a ZEV_DRIVE that is not a letter is a setting not made.
HostSettings host_settings_from_env();

}  // namespace zev

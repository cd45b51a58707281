// Key-script keyboard of the headless back end.
#include "platform/headless_platform.h"

#include <cstdio>
#include <cstring>

namespace zev {

HeadlessPlatform::HeadlessPlatform(const HostSettings& settings) : PosixPlatform(settings) {}

bool HeadlessPlatform::load_keys_file(const char* path, char* error, int error_cap) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::snprintf(error, error_cap, "key script %s cannot be read", path);
    return false;
  }
  static char text[4 * kMaxScriptKeys];
  size_t n = std::fread(text, 1, sizeof text, f);
  // A file that exactly fills the buffer is accepted; only a further byte makes it too long.
  bool too_long = n == sizeof text && std::fgetc(f) != EOF;
  std::fclose(f);
  if (too_long) {
    std::snprintf(error, error_cap, "key script %s is too long", path);
    return false;
  }
  return key_script_parse(text, static_cast<int>(n), script_, error, error_cap);
}

bool HeadlessPlatform::load_keys_text(const char* text, char* error, int error_cap) {
  return key_script_parse(text, static_cast<int>(std::strlen(text)), script_, error, error_cap);
}

uint32_t HeadlessPlatform::kbd_read() {
  // A stop request comes before any keys still left.
  if (stop_requested()) return kStopRequested;
  if (script_.next >= script_.count) return kNoMoreKeys;
  return script_.keys[script_.next++].code;
}

BiosKey HeadlessPlatform::kbd_poll() {
  // A key not marked for_poll stays in place for kbd_read.
  if (script_.next < script_.count && script_.keys[script_.next].for_poll)
    return script_.keys[script_.next++].code;
  return 0;
}

}  // namespace zev

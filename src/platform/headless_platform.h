// The headless back end: keys from a key script, nothing drawn on a
// terminal, the screen kept only as cells (and dumped at the end when
// ZEV_SCREEN asks). Programs run by QUIT TO get the run's standard input and
// output.
#pragma once

#include "platform/key_script.h"
#include "platform/posix_platform.h"

namespace zev {

class HeadlessPlatform : public PosixPlatform {
 public:
  explicit HeadlessPlatform(const HostSettings& settings = {});
  // Loads the key script from a file; false with a message on failure.
  bool load_keys_file(const char* path, char* error, int error_cap);
  // Loads the key script from text (tests).
  bool load_keys_text(const char* text, char* error, int error_cap);

  uint32_t kbd_read() override;
  BiosKey kbd_poll() override;

  int keys_left() const { return script_.count - script_.next; }

 private:
  KeyScript script_;
};

}  // namespace zev

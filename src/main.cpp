// zev: runs a compiled application from its ZEV.OV1 and ZEV.OV2.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "machine/errors.h"
#include "machine/startup.h"
#include "platform/headless_platform.h"
#include "platform/linux_terminal.h"

// Chooses the back end: the terminal when ZEV_KEYS is unset or empty and standard input and output
// are both terminals, otherwise the headless one. A key script is loaded before zev_main, so a bad
// one ends the process without starting a run.
int main(int argc, char** argv) {
  zev::PosixPlatform::install_stop_signals();
  const char* keys = std::getenv("ZEV_KEYS");
  if (!(keys && *keys) && isatty(0) && isatty(1)) {
    auto terminal = std::make_unique<zev::LinuxTerminalPlatform>();
    return zev::zev_main(argc, argv, *terminal);
  }
  auto headless = std::make_unique<zev::HeadlessPlatform>();
  if (keys && *keys) {
    char error[300];
    if (!headless->load_keys_file(keys, error, sizeof error)) {
      std::fprintf(stderr, "zev: %s\n", error);
      return zev::kExitStartup;
    }
  }
  return zev::zev_main(argc, argv, *headless);
}

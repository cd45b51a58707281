// zev: runs a compiled application from its ZEV.OV1 and ZEV.OV2, or an
// application's source: an argument naming a .PRG or .CMD file compiles it first.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "compiler/source_run.h"
#include "machine/errors.h"
#include "machine/startup.h"
#include "platform/headless_platform.h"
#include "platform/host_settings.h"
#include "platform/linux_terminal.h"

int main(int argc, char** argv) {
  std::string source_prefix;
  if (argc > 1 && zev::compiler::source_is_program(argv[1])) {
    // Compile errors exit as a start-up failure does.
    if (zev::compiler::source_prepare(argv[1], &source_prefix) != 0) return zev::kExitStartup;
    argv[1] = source_prefix.data();
  } else if (argc > 1 && zev::compiler::source_has_program_name(argv[1])) {
    // The name of a source file that is not there: the argument stays a
    // prefix, as any other does, but say why the program files it names
    // cannot be found.
    std::fprintf(stderr, "zev: %s: no such source file, so it is taken as the prefix of %sZEV.OV1\n", argv[1],
                 argv[1]);
  }
  zev::PosixPlatform::install_stop_signals();
  const zev::HostSettings settings = zev::host_settings_from_env();
  if (settings.invalid[0]) {
    std::fprintf(stderr, "zev: %s\n", settings.invalid);
    return zev::kExitStartup;
  }
  if (!settings.keys && isatty(0) && isatty(1)) {
    auto terminal = std::make_unique<zev::LinuxTerminalPlatform>(settings);
    return zev::zev_main(argc, argv, *terminal);
  }
  auto headless = std::make_unique<zev::HeadlessPlatform>(settings);
  if (settings.keys) {
    char error[300];
    if (!headless->load_keys_file(settings.keys, error, sizeof error)) {
      std::fprintf(stderr, "zev: %s\n", error);
      return zev::kExitStartup;
    }
  }
  return zev::zev_main(argc, argv, *headless);
}

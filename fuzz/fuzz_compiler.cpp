// libFuzzer target: arbitrary bytes as a source file, and what follows a
// line "#HINTS" as the hints file. The compiler must never crash or hang,
// nor find a fault in its own code (its invariant check); when it produces
// a program, that program runs with a step limit, in memory, and never
// reaches an instruction the run-time does not know (only commands still
// being built may report error 25).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"

namespace {

// The opcodes whose handler reports error 25 until their command is built.
constexpr bool kUnbuilt[128] = {
#define OP(value, name, shape, handler, operand, pops, pushes) std::string_view(#handler) == "op_unbuilt",
#include "machine/opcodes.def"
#undef OP
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source(reinterpret_cast<const char*>(data), size);
  zev::compiler::Options options;
  if (const size_t split = source.find("\n#HINTS\n"); split != std::string::npos) {
    options.hints = zev::compiler::SourceFile{"HINTS", source.substr(split + 8)};
    source.resize(split + 1);
  }
  auto find = [&source](const std::string& name) -> std::optional<zev::compiler::SourceFile> {
    if (name == "MAIN.PRG") return zev::compiler::SourceFile{name, source};
    return std::nullopt;
  };
  const auto out = zev::compiler::compile_program("MAIN.PRG", find, options);
  for (const auto& d : out.diags.list)
    if (d.message.starts_with("internal compiler fault")) std::abort();
  if (!out.ok) return 0;
  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("ZEV.OV1").assign(out.code.begin(), out.code.end());
  platform->file("ZEV.OV2").assign(out.literals.begin(), out.literals.end());
  platform->read_only = true;
  auto machine = std::make_unique<zev::Machine>(*platform);
  machine->run.step_limit = 20000;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run_machine(*machine, 2, argv);
  if (machine->run.error_number == 25) {
    const uint32_t at = machine->run.error_counter;
    const uint8_t op = 3 * static_cast<size_t>(at) < out.code.size() ? out.code[3 * at] : 0xFF;
    if (op >= 0x80 || !kUnbuilt[op]) std::abort();
  }
  return 0;
}

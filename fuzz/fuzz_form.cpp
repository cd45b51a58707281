// libFuzzer target: arbitrary bytes as a report form beside a fixed program
// that reports a small database through it. The first byte picks the
// program's clauses (bit 0 TO PRINT, bit 1 PLAIN, bit 2 a FOR condition,
// bit 3 a SET HEADING first, bit 6 the form named by a macro); the rest is
// X.FRM. The compiler must never
// crash or hang on the form; when it compiles, the program runs with a step
// limit and never reaches an instruction the run-time refuses (error 25):
// whatever the compiler writes for a form, the run-time must take. The
// database is never changed.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "platform/ascii.h"
#include "platform/memory_platform.h"
#include "test_files.h"

namespace {

using zev::testing::FieldSpec;

const std::vector<FieldSpec> kFields = {
    {"REGION", 'C', 4}, {"NAME", 'C', 14}, {"AMT", 'N', 7, 2}, {"QTY", 'N', 4}, {"OK", 'L', 1}};

// Groups that change and come back, text that wraps at blanks and at ';',
// negative and wide numbers, both logical values.
const zev::MemoryPlatform::Bytes& database() {
  static const zev::MemoryPlatform::Bytes bytes = zev::testing::dbf_file(
      kFields, {zev::testing::dbf_record(kFields, {"EAST", "Ann Lee", "10.50", "3", "T"}),
                zev::testing::dbf_record(kFields, {"EAST", "Bob;Bo Bobson", "-2.25", "-12", "F"}),
                zev::testing::dbf_record(kFields, {"WEST", "Cyrillaxandra", "9999.99", "9999", "T"}),
                zev::testing::dbf_record(kFields, {"WEST", "", "0.00", "0", "F"}, true),
                zev::testing::dbf_record(kFields, {"EAST", "  Dee  ;  Dee", "0.75", "1", "T"})});
  return bytes;
}

std::string program(uint8_t variant) {
  std::string s = (variant & 8) != 0 ? "SET HEADING TO Fuzzed\r\n" : "";
  s += (variant & 64) != 0 ? "USE db\r\nSTORE 'x' TO frm\r\nREPORT FORM &frm" : "USE db\r\nREPORT FORM x";
  if ((variant & 1) != 0) s += " TO PRINT";
  if ((variant & 2) != 0) s += " PLAIN";
  if ((variant & 4) != 0) s += " FOR AMT > 0";
  return s + "\r\nQUIT\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string main = program(data[0]);
  const std::string form(reinterpret_cast<const char*>(data + 1), size - 1);
  auto find = [&](const std::string& name) -> std::optional<zev::compiler::SourceFile> {
    std::string key = name;
    zev::ascii_upper_text(key.data());
    if (key == "MAIN.PRG") return zev::compiler::SourceFile{name, main};
    if (key == "X.FRM") return zev::compiler::SourceFile{name, form};
    return std::nullopt;
  };
  zev::compiler::Options options;
  options.source_files = [] { return std::vector<std::string>{"MAIN.PRG", "X.FRM"}; };
  const auto out = zev::compiler::compile_program("MAIN.PRG", find, options);
  if (!out.ok) return 0;
  auto platform = std::make_unique<zev::MemoryPlatform>();
  platform->file("ZEV.OV1").assign(out.code.begin(), out.code.end());
  platform->file("ZEV.OV2").assign(out.literals.begin(), out.literals.end());
  platform->file("DB.DBF") = database();
  auto machine = std::make_unique<zev::Machine>(*platform);
  machine->run.step_limit = 20000;
  const char* argv[] = {"zev", "fuzz/", nullptr};
  zev::zev_run_machine(*machine, 2, argv);
  if (machine->run.error_number == zev::err::kUnrecognizedDcode) std::abort();
  if (platform->file("DB.DBF") != database()) std::abort();
  return 0;
}

// Source programs compiled in memory and run on the headless machine.
#pragma once

#include <map>
#include <string>

#include "compiler/compiler.h"
#include "compiler/cursor.h"
#include "machine_fixture.h"

namespace zev::testing {

using Files = std::map<std::string, std::string>;

class CompilerTest : public MachineTest {
 protected:
  void SetUp() override;  // the scratch directory is drive C
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
  // Compiles files["MAIN.PRG"] (and whatever it reaches among files).
  compiler::Output compile(const std::map<std::string, std::string>& files, compiler::Options options = {});
  // Compiles, writes the program files, runs; the status, the screen in screen_.
  int run_source(const std::map<std::string, std::string>& files, const char* keys = "", compiler::Options options = {});
  // The screen's lines without the trailing empty ones.
  std::string shown() const;
  compiler::Output out_;
};

}  // namespace zev::testing

// Source programs compiled in memory and run on the headless machine.
#pragma once

#include <map>
#include <string>

#include "compiler/compiler.h"
#include "compiler/cursor.h"
#include "machine_fixture.h"

namespace zev::testing {

using Files = std::map<std::string, std::string>;

// The code in the notation of the compiler's design: opcode in hex, then
// ":operand" (operators in hex, the rest decimal) or "+d"/"-d" for a jump's
// distance, nothing for an operand 0 that the opcode does not read;
// constants as K"text" or N"digits" whichever form holds them; calls and
// format addresses as call:A and format:A. The RETURN that ends the main
// file is left out.
std::string code_layout(const compiler::Output& out);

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

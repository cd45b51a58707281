// A fixture that runs assembled programs or drives the engine directly
// against files in a scratch directory mapped as drive C; the files are
// made by the test file builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dcode/dcode_text.h"
#include "file_bytes.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine_fixture.h"
#include "test_files.h"

namespace zev::testing {

class DbTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    headless_.settings().drive_dir['C' - 'A'] = dir_.c_str();
  }

  void write_file(const std::string& name, const Bytes& bytes) { write_bytes(dir_ + name, bytes); }
  Bytes read_file(const std::string& name) { return read_bytes(dir_ + name); }

  // Assembles the source into the scratch directory and runs it.
  int run_source(const std::string& source, uint64_t step_limit = 100000) {
    dcode::Assembly a = dcode::asm_assemble(source);
    for (const auto& e : a.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    write_bytes(dir_ + "ZEV.OV1", a.code);
    write_bytes(dir_ + "ZEV.OV2", a.literals);
    return run(step_limit);
  }

  // A machine that has not started a program, for driving the engine
  // directly; errors end in RunEnd as in a run, with the status report
  // skipped (Ctrl-C) so that the error line stays on the screen.
  Machine& engine() {
    char error[100];
    EXPECT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    machine_ = std::make_unique<Machine>(fault_);
    Machine& m = *machine_;
    m.default_drive = 'C';
    std::strcpy(m.system_date, "03/05/87");
    vs_init(m.stack);
    return m;
  }
  // Runs f on the engine machine; the exit status of a run it ended, or -1.
  template <typename F>
  int attempt(F f) {
    try {
      f(*machine_);
    } catch (const RunEnd& end) {
      return end.status;
    }
    return -1;
  }
  void open_slot(int slot, const char* name) {
    std::strcpy(machine_->db.slot[slot].file_name, name);
    db_open(*machine_, slot);
  }
};

}  // namespace zev::testing

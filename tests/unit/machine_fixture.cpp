// Scratch-directory program runs for the machine's unit tests.
#include "machine_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "machine/startup.h"

namespace zev::testing {

// Gives each test a scratch directory of its own, writes program files into it and runs them on a
// machine that stays alive for inspection. A program has to be written before it is run, and the
// stack can be looked at only after a run, since that is what creates the machine.
void MachineTest::SetUp() {
  char tmpl[] = "/tmp/zev-unit-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = std::string(tmpl) + "/";
}

void MachineTest::TearDown() { std::filesystem::remove_all(dir_); }

void MachineTest::write_program(const std::vector<Ins>& code, const std::vector<uint8_t>& literals) {
  FILE* f = std::fopen((dir_ + "ZEV.OV1").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (const Ins& i : code) {
    // Low byte first: operand 0x1234 is stored as 34 12.
    uint8_t b[3] = {i.op, static_cast<uint8_t>(i.operand & 0xFF), static_cast<uint8_t>(i.operand >> 8)};
    std::fwrite(b, 1, 3, f);
  }
  std::fclose(f);
  f = std::fopen((dir_ + "ZEV.OV2").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!literals.empty()) std::fwrite(literals.data(), 1, literals.size(), f);
  std::fclose(f);
}

int MachineTest::run(uint64_t step_limit) {
  // Replaces the machine of an earlier run, whose state is then gone.
  machine_ = std::make_unique<Machine>(fault_);
  machine_->run.step_limit = step_limit;
  const char* argv[] = {"zev", dir_.c_str(), nullptr};
  return zev_run_machine(*machine_, 2, argv);
}

std::string MachineTest::screen() const {
  // The end of a run clears both pages: the snapshot taken just before is
  // what the user last saw.
  static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
  int n = 0;
  headless_.snapshot().dump_displayed(buffer, sizeof buffer, &n);
  return std::string(buffer, n);
}

int MachineTest::stack_depth() const {
  // Each value ends in a zero byte, so counting the zeros counts the values.
  int depth = 0;
  for (int i = 1; i <= machine_->stack.top; ++i)
    if (machine_->stack.block[i] == 0) ++depth;
  return depth;
}

}  // namespace zev::testing

// Writes program files from instruction lists into a scratch directory and
// runs them on a headless machine that the test can inspect afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/fault_platform.h"
#include "platform/headless_platform.h"

namespace zev::testing {

struct Ins {
  uint8_t op;
  uint16_t operand = 0;
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes ZEV.OV1 from the instructions and ZEV.OV2 from the bytes.
  void write_program(const std::vector<Ins>& code, const std::vector<uint8_t>& literals = {});
  // Runs the program in the scratch directory; returns the exit status.
  int run(uint64_t step_limit = 0);
  // The displayed page as the screen dump shows it.
  std::string screen() const;
  // Number of values on the value stack.
  int stack_depth() const;

  std::string dir_;
  HeadlessPlatform headless_;
  FaultPlatform fault_{headless_};
  std::unique_ptr<Machine> machine_;
};

}  // namespace zev::testing

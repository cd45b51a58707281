// Set flags and their coupling to the channel mask; SET DEFAULT, SET
// HEADING, SELECT and SET FORMAT.
#include <gtest/gtest.h>

#include <string>

#include "console/console_state.h"
#include "machine/errors.h"
#include "machine/opcodes.h"
#include "machine/settings.h"
#include "machine_fixture.h"

namespace zev::testing {
namespace {

using Settings = MachineTest;

// Runs short programs given as instruction lists and checks the flags, channel mask, drive,
// heading and work area they leave in the machine. Text operands sit in one block of literals
// handed over with the code, and push() names a literal by its byte offset there, so the offsets
// must match the order and lengths of the joined literals. The mask test goes on after its run by
// setting flags directly.
Ins push(uint32_t offset) { return {form_opcode(Form::Literal, offset), static_cast<uint16_t>(offset)}; }
std::vector<uint8_t> text_literal(const std::string& s) {
  std::vector<uint8_t> out(s.begin(), s.end());
  // The first character carries the high bit and a 0 byte ends the text: "AB" becomes C1 42 00.
  // The string must not be empty.
  out[0] = static_cast<uint8_t>(0x80 | s[0]);
  out.push_back(0);
  return out;
}

TEST_F(Settings, FlagsStartWithZeroToSevenOnAndTheScreenOnly) {
  write_program({{OP_QUIT, 0}});
  EXPECT_EQ(run(), kExitQuit);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(flag_test(*machine_, n), n < 8) << n;
  EXPECT_EQ(machine_->console.mask, channel::kScreen);
}

TEST_F(Settings, MaskFollowsFlagsFourTenAndEleven) {
  write_program({{OP_SET_ON, flag::kPrint}, {OP_SET_ON, flag::kAlternate}, {OP_SET_OFF, flag::kConsole},
                 {OP_SET_ON, flag::kDeleted}, {OP_QUIT, 0}});
  EXPECT_EQ(run(), kExitQuit);
  // Flag 11 is on, but with no alternate file open nothing goes to a file.
  EXPECT_TRUE(flag_test(*machine_, 11));
  EXPECT_EQ(machine_->console.mask, channel::kPrinter);
  flag_set(*machine_, 4);
  EXPECT_EQ(machine_->console.mask, channel::kPrinter | channel::kScreen);
  machine_->console.alt_handle = 7;  // as if a file were open
  // Flag 11 is already on; setting it again works the mask out anew, now with a file handle to
  // count.
  flag_set(*machine_, 11);
  EXPECT_EQ(machine_->console.mask, 7);
  flag_clear(*machine_, 10);
  flag_clear(*machine_, 11);
  EXPECT_EQ(machine_->console.mask, channel::kScreen);
}

TEST_F(Settings, DefaultDriveHeadingSelectAndFormat) {
  std::vector<uint8_t> lit = text_literal("  b:  ");
  std::string long_heading(70, 'h');
  // Marks the 60th character, the last one kept; the ten after it are cut.
  long_heading[59] = 'E';
  auto heading = text_literal(long_heading);
  lit.insert(lit.end(), heading.begin(), heading.end());
  // The first literal takes 6 characters and its 0 byte, so the heading begins at offset 7.
  write_program({push(0), {OP_SET_DEFAULT_TO}, push(7), {OP_SET_TO, 2}, {OP_SELECT, 1},
                 {0x9A, 5}, {OP_SET_FORMAT_PRINT}, {OP_QUIT, 0}},
                lit);
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_EQ(machine_->default_drive, 'B');
  EXPECT_EQ(std::string(machine_->report_heading), long_heading.substr(0, 60));
  EXPECT_EQ(machine_->current_area, 1);
  EXPECT_FALSE(flag_test(*machine_, 9));
  EXPECT_FALSE(flag_test(*machine_, 3));

  write_program({{OP_SET_FORMAT_SCREEN}, {OP_SET_TO, 3}, {OP_QUIT, 0}});
  EXPECT_EQ(run(), kExitQuit);
  EXPECT_TRUE(flag_test(*machine_, 3));
  EXPECT_EQ(machine_->report_heading[0], 0);
}

TEST_F(Settings, SetDefaultRefusesEmptyAndNonCharacterValues) {
  struct Case {
    std::vector<Ins> code;
    const char* message;
  } cases[] = {
      {{{OP_SHORT_CONST, 0x2020}, {OP_SET_DEFAULT_TO}}, "Null drive name !"},
      {{{OP_INT_CONST, 2}, {OP_SET_DEFAULT_TO}}, "You must use character string for file names"},
  };
  for (const Case& c : cases) {
    // The cases need no OP_QUIT, as the error itself ends the run.
    write_program(c.code);
    EXPECT_EQ(run(), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
  }
}

}  // namespace
}  // namespace zev::testing

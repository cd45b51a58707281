// The 16 set flags expanded from set_flags.def: the constants the code tests
// them by, the word they start as, and their names for the assembler and the
// disassembler.
#pragma once

#include <cstdint>
#include <string_view>

namespace zev {

namespace flag {
#define FLAG(number, name, constant, starts, governs) constexpr int constant = number;
#include "machine/set_flags.def"
#undef FLAG
}  // namespace flag

struct SetFlagRow {
  uint8_t number;
  const char* name;
  bool starts_on;
  const char* governs;
};

// Indexed by flag number.
constexpr SetFlagRow kSetFlags[16] = {
#define FLAG(number, name, constant, starts, governs) {number, #name, starts, governs},
#include "machine/set_flags.def"
#undef FLAG
};

namespace detail {
constexpr uint16_t initial_flag_word() {
  uint16_t word = 0;
  for (const SetFlagRow& f : kSetFlags)
    if (f.starts_on) word = static_cast<uint16_t>(word | (1u << f.number));
  return word;
}
constexpr bool set_flags_sound() {
  for (int i = 0; i < 16; ++i) {
    if (kSetFlags[i].number != i) return false;
    for (int j = i + 1; j < 16; ++j)
      if (std::string_view(kSetFlags[i].name) == std::string_view(kSetFlags[j].name)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::set_flags_sound(), "set_flags.def lists flags 0 to 15 in order, each name once");

// Flags 0 to 7 on, 8 to 15 off.
constexpr uint16_t kInitialFlagWord = detail::initial_flag_word();
static_assert(kInitialFlagWord == 0x00FF);

}  // namespace zev

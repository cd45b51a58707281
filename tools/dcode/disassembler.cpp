// The disassembler: the code file and the literal file listed as source
// text that assembles back to the same code file. Every operand goes
// through its shape's decoder; a first pass finds the instruction addresses
// that jumps, calls and format procedures name, which get labels.
#include <algorithm>
#include <cstdio>

#include "dcode/dcode_internal.h"

namespace zev::dcode {

Listing dis_listing(std::span<const uint8_t> code, std::span<const uint8_t> literals) {
  Listing out;
  const auto count = static_cast<uint32_t>(code.size() / kInstructionSize);
  auto fetch = [&code](uint32_t index) {
    const uint8_t* p = code.data() + static_cast<size_t>(index) * kInstructionSize;
    return instruction_decode(p[0], static_cast<uint16_t>(p[1] | p[2] << 8));
  };

  std::vector<bool> targeted(count, false);
  for (uint32_t index = 0; index < count; ++index) {
    const Decoded d = fetch(index);
    if (auto target_of = shape_codec(d.mnemonic.shape).target) {
      const std::optional<int64_t> target = target_of(d.value, index);
      if (target && *target >= 0 && *target < count) targeted[static_cast<size_t>(*target)] = true;
    }
  }

  char address[16];
  for (uint32_t index = 0; index < count; ++index) {
    if (targeted[index]) out.text += label_name(index) + ":\n";
    const Decoded d = fetch(index);
    DecodeContext context{index, count, literals, {}};
    const std::string operand = shape_codec(d.mnemonic.shape).decode(d.value, context);
    std::snprintf(address, sizeof address, "%06u  ", index);
    std::string line = address;
    line += d.mnemonic.name;
    if (!operand.empty()) {
      line.resize(std::max<size_t>(line.size() + 1, 8 + 14), ' ');
      line += operand;
    }
    if (!context.note.empty()) {
      line += "  ; " + context.note;
      out.notes.push_back({index, context.note});
    }
    out.text += line + "\n";
  }

  const size_t stray = code.size() % kInstructionSize;
  if (stray != 0) {
    std::string message = std::to_string(stray) + (stray == 1 ? " byte" : " bytes") +
                          " after the last whole instruction:";
    for (size_t i = code.size() - stray; i < code.size(); ++i) {
      std::snprintf(address, sizeof address, " 0x%02X", code[i]);
      message += address;
    }
    out.text += "; " + message + "\n";
    out.notes.push_back({count, message});
  }
  return out;
}

}  // namespace zev::dcode

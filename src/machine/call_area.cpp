// The parameter block's round trip between a memory variable and the call
// area, and running the routine at the CALL entry.
#include "machine/call_area.h"

#include <cstdio>
#include <cstring>

#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr uint8_t kSixKind = 6;
constexpr uint8_t kLogicalKind = 1;

}  // namespace

CallArea::CallArea() {
  std::memcpy(memory + kCallEntryStart, kCallPrologue, sizeof kCallPrologue);
  memory[kCallEntryStart + sizeof kCallPrologue] = kFarReturn;
}

uint8_t call_block_fill(Machine& m, const char* name) {
  CallArea& c = m.call;
  int n = 0;
  for (; name[n] && n < kCallNameSize - 1; ++n) c.name[n] = static_cast<char>(ascii_upper(static_cast<uint8_t>(name[n])));
  std::memset(c.name + n, 0, kCallNameSize - n);
  const int entry = var_find(m.vars, c.name);
  if (entry < 0) return 0;
  uint8_t value[kStoredValueMax + 1];
  const int length = var_read(m.vars, entry, value);
  switch (value[0]) {
    case tag::kChar: {
      // At most 254 content bytes: they fit the block with the 0 after them.
      const int text = length - 1;
      c.block[0] = static_cast<uint8_t>(text);
      for (int i = 0; i < text; ++i) c.block[1 + i] = value[1 + i] == 0xFF ? 0 : value[1 + i];
      c.block[1 + text] = 0;
      // A length byte of 0 would read as no text; it is the kind of an
      // empty text all the same.
      return tag::kChar;
    }
    case tag::kPacked: {
      DecNumber x;
      dec_unpack_packed(value + 1, x);
      uint8_t six[kDecSixSize];
      dec_to_six(x, six);
      c.decimals = six[0];
      c.block[0] = kSixKind;
      std::memcpy(c.block + 1, six + 1, kDecSixSize - 1);
      return tag::kPacked;
    }
    case tag::kLogical:
      c.block[0] = kLogicalKind;
      c.block[1] = logical_true(value[1]) ? 0xFF : 0;
      return tag::kLogical;
    default:
      return 0;
  }
}

void call_block_take_back(Machine& m, uint8_t kind) {
  CallArea& c = m.call;
  uint8_t value[kStoredValueMax + 1];
  int length = 0;
  value[0] = kind;
  switch (kind) {
    case tag::kChar:
      // The routine's length byte decides; the stored value keeps at most
      // 254 bytes of text.
      length = c.block[0] < kStoredValueMax ? c.block[0] : kStoredValueMax - 1;
      for (int i = 0; i < length; ++i) value[1 + i] = c.block[1 + i] == 0 ? 0xFF : c.block[1 + i];
      break;
    case tag::kPacked: {
      // The decimal count is the one the variable had.
      uint8_t six[kDecSixSize];
      six[0] = c.decimals;
      std::memcpy(six + 1, c.block + 1, kDecSixSize - 1);
      DecResult r;
      dec_check(m, dec_from_six(six, r));
      length = r.length;
      std::memcpy(value + 1, r.content(), static_cast<size_t>(length));
      break;
    }
    case tag::kLogical:
      value[1] = c.block[1] != 0 ? 'T' : 'F';
      length = 1;
      break;
    default:
      return;
  }
  value[1 + length] = 0;
  char name[kCallNameSize];
  std::memcpy(name, c.name, kCallNameSize);
  var_store(m, value + 1, name, length);
}

void call_run(Machine& m) {
  CallArea& c = m.call;
  // The routine is machine code for another processor. The initial
  // routine, the prologue and a far return, does nothing and is run by
  // doing nothing; any other is passed over, which leaves its argument as
  // it was, and the run says so once.
  const uint16_t after = static_cast<uint16_t>(c.entry + sizeof kCallPrologue);
  if (c.memory[after] == kFarReturn || c.told_not_run) return;
  c.told_not_run = true;
  char text[160];
  std::snprintf(text, sizeof text,
                "zev: CALL does not run machine code: the routine at %u (0x%04X) was passed over and left its "
                "argument unchanged\n",
                static_cast<unsigned>(after), static_cast<unsigned>(after));
  m.platform.final_message(text);
}

}  // namespace zev

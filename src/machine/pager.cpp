// Code pages of 512 instructions and literal windows of 2304 bytes, each
// through six slots with least-recently-used replacement.
#include "machine/pager.h"

#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Finds the slot holding `page`, refilling the least recently used one if
// none does, and moves it to the front of the LRU order.
template <int kBytes>
uint8_t* find_page(Machine& m, uint8_t (*slots)[kBytes], int16_t* tags, uint16_t* lru, int handle,
                   int32_t page, uint32_t stride) {
  int i = 0;
  while (i < kPagerSlots && tags[lru[i]] != page) ++i;
  if (i == kPagerSlots) {
    i = kPagerSlots - 1;
    uint16_t slot = lru[i];
    tags[slot] = static_cast<int16_t>(page);
    if (m.platform.file_seek(handle, static_cast<uint32_t>(page) * stride) < 0)
      report_error(m, err::kSeek, "OVERLAY");
    if (m.platform.file_read(handle, slots[slot], kBytes) < 0) report_error(m, err::kRead, "OVERLAY");
  }
  uint16_t slot = lru[i];
  for (; i > 0; --i) lru[i] = lru[i - 1];
  lru[0] = slot;
  return slots[slot];
}

}  // namespace

void pager_init_code(CodePager& p) {
  for (int i = 0; i < kPagerSlots; ++i) {
    p.tag[i] = static_cast<int16_t>(i);
    p.lru[i] = static_cast<uint16_t>(i);
  }
}

void pager_init_literals(LiteralPager& p) {
  for (int i = 0; i < kPagerSlots; ++i) {
    p.tag[i] = i == 0 ? 0 : -1;
    p.lru[i] = static_cast<uint16_t>(i);
  }
}

void page_in_code(Machine& m) {
  uint32_t counter = m.regs.counter;
  // Pages are 16-bit tags; a counter beyond that range cannot come from a
  // valid program (addresses are 20 bits).
  int32_t page = static_cast<int32_t>(counter >> 9);
  if (page > 0x7FFF) report_error(m, err::kUnrecognizedDcode);
  CodePager& c = m.code;
  uint8_t* slot = find_page<kCodePageBytes>(m, c.slots, c.tag, c.lru, c.handle, page, kCodePageBytes);
  m.regs.code_ptr = slot + kInstructionSize * (counter & (kCodePageInstructions - 1));
}

void push_literal(Machine& m, uint8_t opcode, uint16_t operand) {
  int32_t page = static_cast<int32_t>(((opcode >> 3) & 0x0F) << 5 | (operand >> 11));
  LiteralPager& l = m.literals;
  uint8_t* slot =
      find_page<kLiteralWindowBytes>(m, l.slots, l.tag, l.lru, l.handle, page, kLiteralPageStride);
  push_literal_text(m, slot + (operand & 0x7FF), slot + kLiteralWindowBytes);
}

void push_literal_text(Machine& m, const uint8_t* q, const uint8_t* end) {
  if (q >= end) {
    vs_push_value(m, tag::kChar, nullptr, 0);
    return;
  }
  uint8_t b = *q;
  if (b & 0x80) {
    vs_push_byte(m, tag::kChar);
    if (b == 0xFF) {
      ++q;
      if (q >= end || *q == 0) {
        // An escape with nothing after it: a damaged file; the text is empty.
        vs_push_terminator(m);
        return;
      }
      vs_push_byte(m, *q);
    } else {
      // A first byte of 0x80 stands for a first character of code 0.
      vs_push_byte(m, (b & 0x7F) ? (b & 0x7F) : 0xFF);
    }
  } else {
    // A number: its second header byte, then exactly as many ASCII digits as
    // the two headers count. Anything else cannot have come from a compiler
    // and would send the arithmetic past the value.
    int decimals = b & 0x3F;
    ++q;
    if (q >= end || !(*q & 0x80)) report_error(m, err::kUnrecognizedDcode);
    int digits = (*q & 0x3F) + decimals;
    const uint8_t* d = q + 1;
    for (int i = 0; i < digits; ++i)
      if (d + i >= end || d[i] < '0' || d[i] > '9') report_error(m, err::kUnrecognizedDcode);
    if (d + digits >= end || d[digits] != 0) report_error(m, err::kUnrecognizedDcode);
    vs_push_byte(m, tag::kPacked);
    vs_push_byte(m, static_cast<uint8_t>(decimals | 0x80));
    --q;
  }
  for (++q; q < end && *q; ++q) vs_push_byte(m, *q);
  // A literal cut off by the end of its window still ends its value.
  vs_push_terminator(m);
}

bool pager_check_invariants(const Machine& m) {
  auto permutation = [](const uint16_t* lru) {
    bool seen[kPagerSlots] = {};
    for (int i = 0; i < kPagerSlots; ++i) {
      if (lru[i] >= kPagerSlots || seen[lru[i]]) return false;
      seen[lru[i]] = true;
    }
    return true;
  };
  if (!permutation(m.code.lru) || !permutation(m.literals.lru)) return false;
  for (int i = 0; i < kPagerSlots; ++i)
    if (m.code.tag[i] < 0) return false;
  const uint8_t* p = m.regs.code_ptr;
  int32_t page = static_cast<int32_t>(m.regs.counter >> 9);
  for (int i = 0; i < kPagerSlots; ++i) {
    if (m.code.tag[i] == page && p >= m.code.slots[i] && p < m.code.slots[i] + kCodePageBytes)
      return true;
  }
  return false;
}

}  // namespace zev

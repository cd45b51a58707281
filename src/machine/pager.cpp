// Code pages of 512 instructions and literal windows of 2304 bytes, each
// through six slots with least-recently-used replacement.
#include "machine/pager.h"

#include <bit>
#include <cstring>

#include "machine/errors.h"
#include "machine/instruction.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Finds the slot holding `page`, refilling the least recently used one if
// none does, and moves it to the front of the LRU order.
template <int kBytes>
[[gnu::noinline]] uint8_t* find_page_in_order(Machine& m, uint8_t (*slots)[kBytes], int16_t* tags, uint16_t* lru,
                                               int handle, int32_t page, uint32_t stride) {
  int i = 0;
  while (i < kPagerSlots && tags[lru[i]] != page) ++i;
  if (i == kPagerSlots) {
    i = kPagerSlots - 1;
    uint16_t slot = lru[i];
    tags[slot] = static_cast<int16_t>(page);
    if (m.platform.file_seek(handle, static_cast<uint32_t>(page) * stride) < 0)
      report_error(m, err::kSeek, "OVERLAY");
    if (pager_read(m.platform, handle, slots[slot], kBytes) < 0) report_error(m, err::kRead, "OVERLAY");
  }
  uint16_t slot = lru[i];
  for (; i > 0; --i) lru[i] = lru[i - 1];
  lru[0] = slot;
  return slots[slot];
}

// The same, with the most recently used slot tried first: a loop keeps
// its code and its literals on the pages it used last, and finding the
// page in front leaves the LRU order as it is. (The search above stays out
// of line, so that this case saves no registers.)
template <int kBytes>
inline uint8_t* find_page(Machine& m, uint8_t (*slots)[kBytes], int16_t* tags, uint16_t* lru, int handle,
                          int32_t page, uint32_t stride) {
  if (tags[lru[0]] == page) return slots[lru[0]];
  return find_page_in_order<kBytes>(m, slots, tags, lru, handle, page, stride);
}

static_assert(std::endian::native == std::endian::little, "the word scans read bytes in memory order");

uint64_t load_u64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Each byte a-z of w made A-Z, every other byte as it was: per byte, bit 7
// of (low 7 bits + 0x80 - 'a') tells >= 'a', of (low 7 bits + 0x80 - '{')
// tells > 'z', and bit 7 of the byte itself rules out the codes above 0x7F;
// no sum carries into the next byte.
uint64_t upper_case_word(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t low7 = w & (0x7F * kOnes);
  const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint64_t lower = from_a & ~past_z & ~w & (0x80 * kOnes);
  return w ^ (lower >> 2);
}

// Bytes from p up to the first 0 or to end, eight at a time while eight lie
// before end: the literal pages are read, not written, so wide loads cost
// nothing extra.
inline int text_length(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p;
  for (; end - q >= 8; q += 8) {
    const uint64_t zeros = vs_zero_bytes(load_u64(q));
    if (zeros != 0) return static_cast<int>(q - p) + std::countr_zero(zeros) / 8;
  }
  while (q < end && *q) ++q;
  return static_cast<int>(q - p);
}

// The n bytes at d are ASCII digits; words of eight are read while they
// lie before end. Per byte of d ^ '0', a digit is a value below 10: bit 7
// of (low 7 bits + 0x80 - 10) and bit 7 of the byte itself rule out the
// others, and no sum carries into the next byte.
inline bool all_digits(const uint8_t* d, int n, const uint8_t* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  int i = 0;
  for (; i < n && end - (d + i) >= 8; i += 8) {
    const uint64_t x = load_u64(d + i) ^ ('0' * kOnes);
    uint64_t bad = (((x & (0x7F * kOnes)) + (0x80 - 10) * kOnes) | x) & (0x80 * kOnes);
    if (n - i < 8) bad &= (uint64_t{1} << (8 * (n - i))) - 1;
    if (bad != 0) return false;
  }
  for (; i < n; ++i)
    if (static_cast<uint8_t>(d[i] - '0') > 9) return false;
  return true;
}

// A literal that reaches the GET list is pushed byte by byte, as every
// literal once was: what fits stays on the stack when the overflow is
// reported.
[[gnu::noinline]] void push_bytewise(Machine& m, uint8_t tag_byte, uint8_t first, const uint8_t* rest, int n) {
  vs_push_byte(m, tag_byte);
  vs_push_byte(m, first);
  for (int i = 0; i < n; ++i) vs_push_byte(m, rest[i]);
  vs_push_terminator(m);
}

// The literal at q as a value on the stack; both pushes share it.
inline void push_text(Machine& m, const uint8_t* q, const uint8_t* end) {
  if (q >= end) {
    vs_push_value(m, tag::kChar, nullptr, 0);
    return;
  }
  // The value is a tag, a first content byte made from the literal's
  // header, the bytes from `rest` up to their 0 and a terminator.
  uint8_t tag_byte, first;
  const uint8_t* rest;
  int n;
  const uint8_t b = *q;
  if (b & 0x80) {
    tag_byte = tag::kChar;
    if (b == 0xFF) {
      if (q + 1 >= end || q[1] == 0) {
        // An escape with nothing after it: a damaged file; the text is empty.
        vs_push_byte(m, tag::kChar);
        vs_push_terminator(m);
        return;
      }
      first = q[1];
      rest = q + 2;
    } else {
      // A first byte of 0x80 stands for a first character of code 0.
      first = (b & 0x7F) ? (b & 0x7F) : 0xFF;
      rest = q + 1;
    }
    // A literal cut off by the end of its window still ends its value.
    n = text_length(rest, end);
  } else {
    // A number: its second header byte, then exactly as many ASCII digits as
    // the two headers count. Anything else cannot have come from a compiler
    // and would send the arithmetic past the value.
    const int decimals = b & 0x3F;
    rest = q + 1;
    if (rest >= end || !(*rest & 0x80)) report_error(m, err::kUnrecognizedDcode);
    const int digits = (*rest & 0x3F) + decimals;
    const uint8_t* d = rest + 1;
    if (end - d <= digits || d[digits] != 0 || !all_digits(d, digits, end)) report_error(m, err::kUnrecognizedDcode);
    tag_byte = tag::kPacked;
    first = static_cast<uint8_t>(decimals | 0x80);
    n = digits + 1;  // the second header byte and the digits; their 0 was seen
  }
  ValueStack& s = m.stack;
  if (s.top + n + 3 >= s.get_low) {
    push_bytewise(m, tag_byte, first, rest, n);
    return;
  }
  uint8_t* v = s.block + s.top + 1;
  s.top += n + 3;
  v[0] = tag_byte;
  v[1] = first;
  vs_copy_bytes(v + 2, rest, n);
  v[n + 2] = 0;
}

}  // namespace

void pager_init_code(CodePager& p) {
  for (int i = 0; i < kPagerSlots; ++i) {
    p.tag[i] = static_cast<int16_t>(i);
    p.lru[i] = static_cast<uint16_t>(i);
  }
}

int32_t pager_read(Platform& platform, int handle, void* buffer, uint32_t count) {
  const int32_t n = platform.file_read(handle, buffer, count);
  if (n < 0) return n;
  const uint32_t got = static_cast<uint32_t>(n) < count ? static_cast<uint32_t>(n) : count;
  std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
  return n;
}

void pager_init_literals(LiteralPager& p) {
  for (int i = 0; i < kPagerSlots; ++i) {
    p.tag[i] = i == 0 ? 0 : -1;
    p.lru[i] = static_cast<uint16_t>(i);
  }
  for (LiteralNote& n : p.notes) n = LiteralNote{};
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

// The window holding the literal of a form-1 instruction, made resident
// and most recently used.
inline uint8_t* literal_window(Machine& m, uint8_t opcode, uint16_t operand) {
  int32_t page = static_cast<int32_t>(((opcode >> 3) & 0x0F) << 5 | (operand >> 11));
  LiteralPager& l = m.literals;
  return find_page<kLiteralWindowBytes>(m, l.slots, l.tag, l.lru, l.handle, page, kLiteralPageStride);
}

// The note of a literal address, made the address's if it was another's.
inline LiteralNote& note_of(LiteralPager& l, uint32_t address) {
  LiteralNote& n = l.notes[(address ^ (address >> 6)) & (kLiteralNotes - 1)];
  if (n.address != address) {
    n.address = address;
    n.value_length = 0;
    n.keyed = false;
  }
  return n;
}

void push_literal(Machine& m, uint8_t opcode, uint16_t operand) {
  uint8_t* slot = literal_window(m, opcode, operand);
  LiteralNote& note = note_of(m.literals, form_value(opcode, operand));
  ValueStack& s = m.stack;
  // The noted value is pushed when it fits where push_text would push it
  // whole; push_text reports the rest.
  if (note.value_length != 0 && s.top + note.value_length < s.get_low) {
    vs_copy_bytes(s.block + s.top + 1, note.value, note.value_length);
    s.top += note.value_length;
    return;
  }
  const int below = s.top;
  push_text(m, slot + (operand & 0x7FF), slot + kLiteralWindowBytes);
  const int length = s.top - below;
  if (length <= kNotedValueMax) {
    std::memcpy(note.value, s.block + below + 1, static_cast<size_t>(length));
    note.value_length = static_cast<uint8_t>(length);
  }
}

const uint8_t* literal_noted(Machine& m, uint8_t opcode, uint16_t operand) {
  literal_window(m, opcode, operand);
  const LiteralNote& note = note_of(m.literals, form_value(opcode, operand));
  const ValueStack& s = m.stack;
  if (note.value_length == 0 || s.top + note.value_length >= s.get_low) return nullptr;
  return note.value + 1;
}

bool literal_as_name(Machine& m, uint8_t opcode, uint16_t operand, NameKey* key) {
  uint8_t* slot = literal_window(m, opcode, operand);
  LiteralNote& note = note_of(m.literals, form_value(opcode, operand));
  if (note.keyed && m.stack.top + note.text_length + 3 < m.stack.get_low) {
    *key = note.key;
    return true;
  }
  const uint8_t* q = slot + (operand & 0x7FF);
  const uint8_t* end = slot + kLiteralWindowBytes;
  // The ordinary character literal: its first byte gives the first
  // character, the rest follows as it is (push_text tells the others).
  const uint8_t b = *q;
  if (!(b & 0x80) || b == 0xFF) {
    push_text(m, q, end);
    return false;
  }
  const uint8_t* rest = q + 1;
  const int n = text_length(rest, end);
  const ValueStack& s = m.stack;
  if (s.top + n + 3 >= s.get_low) {
    push_text(m, q, end);  // too long for the stack: the push reports it
    return false;
  }
  // The key: the first character, then up to 9 more from `rest`, the
  // letters upper-cased. A literal starts in the first 2048 bytes of its
  // window, so the 9 bytes after its first lie inside the window.
  static_assert(kLiteralWindowBytes - kLiteralPageStride >= 10);
  const int more = n < kVariableNameLength - 1 ? n : kVariableNameLength - 1;
  uint64_t w = load_u64(rest);
  if (more < 8) w &= (uint64_t{1} << (8 * more)) - 1;
  NameKey k;
  k.low = upper_case_word(((b & 0x7F) ? (b & 0x7F) : 0xFF) | (w << 8));
  k.high = static_cast<uint32_t>(upper_case_word((w >> 56) | (more > 8 ? uint64_t{rest[8]} << 8 : 0)));
  *key = k;
  note.key = k;
  note.text_length = static_cast<uint8_t>(n);
  note.keyed = n <= 0xFF;
  return true;
}

void push_literal_text(Machine& m, const uint8_t* q, const uint8_t* end) { push_text(m, q, end); }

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

// The code and literal pagers: six-slot caches with least-recently-used
// replacement over the two read-only program files.
//
// Invariants:
//   1. lru is a permutation of 0..5, most recently used slot first.
//   2. Code slots are always tagged with a page; literal slots are -1 until
//      first used.
//   3. The code pointer lies inside the slot that holds the page of the
//      instruction counter.
#pragma once

#include <cstdint>

#include "machine/instruction.h"
#include "values/variables.h"

namespace zev {

struct Machine;
class Platform;

constexpr int kPagerSlots = 6;
constexpr int kCodePageInstructions = 512;
constexpr int kCodePageBytes = 1536;
constexpr int kLiteralWindowBytes = 2304;
constexpr int kLiteralPageStride = 2048;
// Program file names: prefix + base name + extension.
constexpr int kProgramNameBuffer = 256;

struct CodePager {
  // Adjacent slots, so that one read at start fills pages 0 to 5.
  uint8_t slots[kPagerSlots][kCodePageBytes];
  int16_t tag[kPagerSlots];
  uint16_t lru[kPagerSlots];
  int handle = -1;
  char file_name[kProgramNameBuffer] = {};
};

// What a literal of the literal file was made into the last time: the
// value pushed (tag, content and 0), and for a name the key of its first
// 10 characters. The file does not change during a run, so a literal's
// address always gives the same value; the next use of the address copies
// it from here. Direct-mapped by address.
constexpr int kLiteralNotes = 64;
constexpr int kNotedValueMax = 24;
constexpr uint32_t kNoLiteral = 0xFFFFFFFF;

struct LiteralNote {
  uint32_t address = kNoLiteral;  // 20-bit literal address, or kNoLiteral
  uint8_t value_length = 0;       // bytes in value; 0: no value noted
  bool keyed = false;             // key holds the name's key
  uint8_t text_length = 0;        // of the name's text after its first byte
  NameKey key;
  uint8_t value[kNotedValueMax];
};

struct LiteralPager {
  uint8_t slots[kPagerSlots][kLiteralWindowBytes];
  int16_t tag[kPagerSlots];
  uint16_t lru[kPagerSlots];
  int handle = -1;
  char file_name[kProgramNameBuffer] = {};
  LiteralNote notes[kLiteralNotes];
};

// The code pointer of instruction `counter` when its page is in the slot
// in front of the LRU order (then nothing else changes), else nullptr: the
// common case of page_in_code, for callers that can test it in line.
inline const uint8_t* code_pointer_in_front(const CodePager& c, uint32_t counter) {
  const uint16_t slot = c.lru[0];
  if (c.tag[slot] != static_cast<int32_t>(counter >> 9)) return nullptr;
  return c.slots[slot] + kInstructionSize * (counter & (kCodePageInstructions - 1));
}

// Reads up to `count` bytes of a program file into a page. What lies
// beyond the end of the file reads as zero bytes, so a short file never
// leaves a page holding whatever the memory held before. -1 when the read
// fails.
int32_t pager_read(Platform& platform, int handle, void* buffer, uint32_t count);
void pager_init_code(CodePager& p);
void pager_init_literals(LiteralPager& p);
// Makes the page of the instruction counter resident and points the code
// pointer at the instruction.
void page_in_code(Machine& m);
// Pushes the literal named by the current instruction (form 1).
void push_literal(Machine& m, uint8_t opcode, uint16_t operand);
// For a literal that PUSH_NAME takes next: makes its page resident as
// push_literal does; then, for a character literal whose value would fit
// on the stack, stores the key of its first 10 characters, upper-cased, in
// *key and pushes nothing; for any other literal pushes it as push_literal
// does and returns false.
bool literal_as_name(Machine& m, uint8_t opcode, uint16_t operand, NameKey* key);
// For a literal that an operation takes next without it going over the
// stack: makes its page resident as push_literal does, and returns the
// content of the value it was made into when that is kept and would fit on
// the stack (its tag just before it); nullptr otherwise, nothing pushed.
const uint8_t* literal_noted(Machine& m, uint8_t opcode, uint16_t operand);
// Pushes a literal in the literal file's encoding at q. `end` bounds the
// bytes that may be read; a literal with no terminator before it is pushed
// cut at `end`, terminated.
void push_literal_text(Machine& m, const uint8_t* q, const uint8_t* end);
bool pager_check_invariants(const Machine& m);

}  // namespace zev

// The value stack: one fixed block of tagged, zero-terminated values that
// every handler pops its operands from and pushes its results to.
//
// Layout of a value: tag byte (never 0), content bytes (never 0; 0xFF
// stands for a code-0 byte), one 0 terminator. `top` indexes the last byte
// written, which is the terminator of the topmost value; the empty stack is
// the single 0 byte at index 0.
//
// Invariants:
//   1. block[0] == 0 and block[top] == 0.
//   2. top < get_low: the GET list grows down from the block's last byte and
//      a push never reaches it (a push that would is a fatal error).
//   3. Popped bytes stay untouched until the next push; handlers read and
//      change popped operands in place.
#pragma once

#include <cstdint>
#include <cstring>

namespace zev {

struct Machine;

constexpr int kValueStackSize = 3700;

namespace tag {
constexpr uint8_t kChar = 'C';
constexpr uint8_t kNumberText = 'N';
constexpr uint8_t kPacked = 0xCE;
constexpr uint8_t kLogical = 'L';
constexpr uint8_t kUndefined = 'U';
constexpr uint8_t kError = 'X';
}  // namespace tag

struct ValueStack {
  uint8_t block[kValueStackSize];
  int top = 0;
  // Index of the lowest byte in use by the GET list; kValueStackSize - 1
  // while the list is empty (its start is the block's last byte).
  int get_low = kValueStackSize - 1;
  // Operand slots: content pointers of the left (or only) and right
  // operands of the operation in progress.
  uint8_t* slot_a = nullptr;
  uint8_t* slot_b = nullptr;
};

void vs_init(ValueStack& s);
void vs_push_byte(Machine& m, uint8_t b);
// Copies bytes up to and including their 0 terminator.
void vs_push_text(Machine& m, const uint8_t* p);
void vs_push_text(Machine& m, const char* p);
inline void vs_push_terminator(Machine& m) { vs_push_byte(m, 0); }
// Makes room for n bytes above the top (error 20 when they would reach the
// GET list) and moves the top onto the last of them; returns the first. The
// caller writes the n bytes (a whole value: tag, content, 0 last), and may
// have written them there before the call.
uint8_t* vs_push_space(Machine& m, int n);
// Pushes a whole value: tag, content (without its terminator), terminator.
void vs_push_value(Machine& m, uint8_t tag, const uint8_t* content, int length);
// Moves the top down to the previous 0 and returns the popped content.
uint8_t* vs_pop(Machine& m);
// Undoes the pop of the value whose content is at p.
void vs_repush(Machine& m, uint8_t* content);
inline uint8_t vs_tag(const uint8_t* content) { return content[-1]; }
inline uint8_t vs_type(const uint8_t* content) { return content[-1] & 0x7F; }
inline bool vs_packed(const uint8_t* content) { return (content[-1] & 0x80) != 0; }
inline bool vs_undefined_or_error(const uint8_t* content) {
  return vs_type(content) == tag::kUndefined || vs_type(content) == tag::kError;
}
// Error 11 "Must operate on data type : t" unless slot A has type t.
void vs_require_type(Machine& m, uint8_t type);
// Pushes the error value and returns false unless slot A has type t.
bool vs_check_type(Machine& m, uint8_t type);
void vs_push_logical(Machine& m, bool value);
void vs_push_error(Machine& m);
void vs_push_undefined(Machine& m);
// Packed number for a 16-bit unsigned value.
void vs_push_unsigned(Machine& m, uint16_t n);
// Its content into out (at least 8 bytes, 0-terminated); returns the
// content's length.
int vs_pack_unsigned(uint16_t n, uint8_t* out);
// True for a logical whose character is T, t, Y or y.
inline bool logical_true(uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }
// Length of the content at p (bytes up to its terminator).
int vs_content_length(const uint8_t* content);

// n bytes from src to dst, which do not overlap, and no more: up to 16 as
// two overlapping pieces of the widest size that fits, without the call of
// a library routine (values are short).
inline void vs_copy_bytes(uint8_t* dst, const uint8_t* src, int n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(dst, src, static_cast<size_t>(n));
      return;
    }
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(dst, src, 2);
    std::memcpy(dst + n - 2, src + n - 2, 2);
  } else if (n == 1) {
    dst[0] = src[0];
  }
}

// 0x80 in each byte of the result whose byte in w is 0, and nothing
// elsewhere: no carry crosses from one byte into the next, so every byte
// is exact. The word-at-a-time scans for terminators use it.
inline uint64_t vs_zero_bytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

}  // namespace zev

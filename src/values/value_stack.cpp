// Push, pop and the small type helpers of the value stack.
#include "values/value_stack.h"

#include <cstring>

#include "machine/errors.h"
#include "machine/machine.h"
#include "values/decimal.h"

namespace zev {

void vs_init(ValueStack& s) {
  s.block[0] = 0;
  s.top = 0;
  s.get_low = kValueStackSize - 1;
  s.slot_a = s.slot_b = nullptr;
}

void vs_push_byte(Machine& m, uint8_t b) {
  ValueStack& s = m.stack;
  // The byte at get_low belongs to the GET list: a value may never reach it.
  if (s.top + 1 >= s.get_low) report_error(m, err::kEditorStackOverflow);
  s.block[++s.top] = b;
}

void vs_push_text(Machine& m, const uint8_t* p) {
  do {
    vs_push_byte(m, *p);
  } while (*p++ != 0);
}

void vs_push_text(Machine& m, const char* p) { vs_push_text(m, reinterpret_cast<const uint8_t*>(p)); }

uint8_t* vs_push_space(Machine& m, int n) {
  ValueStack& s = m.stack;
  if (s.top + n >= s.get_low) report_error(m, err::kEditorStackOverflow);
  uint8_t* first = s.block + s.top + 1;
  s.top += n;
  return first;
}

void vs_push_value(Machine& m, uint8_t tag, const uint8_t* content, int length) {
  ValueStack& s = m.stack;
  if (s.top + length + 2 >= s.get_low) report_error(m, err::kEditorStackOverflow);
  s.block[++s.top] = tag;
  // memmove: the content may be a popped value lying just above the top.
  if (length > 0) std::memmove(s.block + s.top + 1, content, length);
  s.top += length;
  s.block[++s.top] = 0;
}

uint8_t* vs_pop(Machine& m) {
  ValueStack& s = m.stack;
  // A compiled program never pops an empty stack; code that does is not
  // valid dCode.
  if (s.top == 0) report_error(m, err::kUnrecognizedDcode);
  // The terminator of the value below; block[0] is always 0, so the scan
  // ends inside the block. Byte by byte: the bytes were mostly just
  // written, and wider loads across them would wait for the stores.
  int t = s.top;
  while (s.block[--t] != 0) {
  }
  s.top = t;
  return s.block + t + 2;
}

void vs_repush(Machine& m, uint8_t* content) {
  ValueStack& s = m.stack;
  s.top = static_cast<int>(content - s.block) + vs_content_length(content);
}

int vs_content_length(const uint8_t* content) {
  return static_cast<int>(std::strlen(reinterpret_cast<const char*>(content)));
}

void vs_require_type(Machine& m, uint8_t type) {
  if (vs_type(m.stack.slot_a) != type) {
    char name[2] = {static_cast<char>(type), 0};
    report_error(m, err::kMustBeType, name);
  }
}

bool vs_check_type(Machine& m, uint8_t type) {
  if (vs_type(m.stack.slot_a) == type) return true;
  vs_push_error(m);
  return false;
}

void vs_push_logical(Machine& m, bool value) {
  uint8_t* v = vs_push_space(m, 3);
  v[0] = tag::kLogical;
  v[1] = value ? 'T' : 'F';
  v[2] = 0;
}

void vs_push_error(Machine& m) {
  uint8_t* v = vs_push_space(m, 2);
  v[0] = tag::kError;
  v[1] = 0;
}

void vs_push_undefined(Machine& m) {
  uint8_t* v = vs_push_space(m, 2);
  v[0] = tag::kUndefined;
  v[1] = 0;
}

int vs_pack_unsigned(uint16_t n, uint8_t* out) {
  if (n >= 10) return dec_pack_unsigned(n, out);
  // One digit, or none for 0 (the zero form), as the decimal module packs
  // them: a constant's commonest values, without a division.
  out[0] = 0x80;
  out[1] = n == 0 ? 0xC0 : 0x81;
  out[2] = static_cast<uint8_t>('0' + n);
  out[n == 0 ? 2 : 3] = 0;
  return n == 0 ? 2 : 3;
}

void vs_push_unsigned(Machine& m, uint16_t n) {
  // The packed number is at most 7 bytes and its 0: with room for all of
  // them it is built in place.
  ValueStack& s = m.stack;
  constexpr int kLongest = 1 + 8;  // tag, content, 0
  if (s.get_low - s.top > kLongest) {
    uint8_t* v = s.block + s.top + 1;
    v[0] = tag::kPacked;
    s.top += vs_pack_unsigned(n, v + 1) + 2;
    return;
  }
  dec_push_unsigned(m, n);
}

}  // namespace zev

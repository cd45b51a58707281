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
  // ends inside the block.
  const void* below = memrchr(s.block, 0, static_cast<size_t>(s.top));
  int t = static_cast<int>(static_cast<const uint8_t*>(below) - s.block);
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
  const uint8_t c = value ? 'T' : 'F';
  vs_push_value(m, tag::kLogical, &c, 1);
}

void vs_push_error(Machine& m) { vs_push_value(m, tag::kError, nullptr, 0); }

void vs_push_undefined(Machine& m) { vs_push_value(m, tag::kUndefined, nullptr, 0); }

void vs_push_unsigned(Machine& m, uint16_t n) { dec_push_unsigned(m, n); }

}  // namespace zev

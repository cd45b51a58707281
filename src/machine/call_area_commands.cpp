// LOAD, POKE, PEEK(), SET CALL TO and CALL: the instructions that reach the
// call area.
#include <cstring>

#include "database/file_names.h"
#include "database/work_area.h"
#include "machine/call_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr int kLoadBufferSize = 512;

// A .HEX file read byte by byte through one sector's worth of buffer.
struct HexReader {
  Machine& m;
  const char* name;
  int handle;
  uint8_t buffer[kLoadBufferSize];
  int filled = 0;
  int position = 0;

  // The next byte, or -1 at the file's end (error 51 when a read fails).
  int next() {
    if (position == filled) {
      const int32_t n = m.platform.file_read(handle, buffer, kLoadBufferSize);
      if (n < 0) report_error(m, err::kRead, name);
      filled = n;
      position = 0;
      if (n == 0) return -1;
    }
    return buffer[position++];
  }
  // Passes over everything up to and including the next ':'; false at the
  // file's end.
  bool past_colon() {
    for (int c = next(); c >= 0; c = next())
      if (c == ':') return true;
    return false;
  }
  // The value of `digits` hexadecimal digits of either case; -1 at the
  // file's end or at a byte that is not a hexadecimal digit.
  int32_t hex(int digits) {
    int32_t v = 0;
    for (int i = 0; i < digits; ++i) {
      const int c = next();
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else {
        return -1;
      }
      v = v << 4 | d;
    }
    return v;
  }
};

// The records of a .HEX file from its first one: ':', the data length,
// the load address, the record type (not used), the data bytes, and a
// checksum and line end, which are not checked. A record of length 0 ends
// the load, and so does the file's end or a byte that is not a digit where
// one belongs; the bytes of the records before it stay loaded.
void load_records(HexReader& r, uint8_t* memory) {
  if (!r.past_colon()) return;
  for (;;) {
    const int32_t length = r.hex(2);
    if (length <= 0) return;
    const int32_t address = r.hex(4);
    if (address < 0 || r.hex(2) < 0) return;
    for (int32_t i = 0; i < length; ++i) {
      const int32_t byte = r.hex(2);
      if (byte < 0) return;
      memory[(address + i) & 0xFFFF] = static_cast<uint8_t>(byte);
    }
    if (!r.past_colon()) return;
  }
}

// An address or byte value: the low 16 bits of the number's integer part.
uint16_t pop_word(Machine& m) { return static_cast<uint16_t>(dec_integer(m, DecIntMode::Popped)); }

}  // namespace

void op_load(Machine& m) {
  char name[kFileNameSize];
  file_name_pop(m, ext::kLoad, name);
  HexReader r{m, name, m.platform.file_open(name, FileMode::Read), {}};
  if (r.handle < 0) report_error(m, err::kOpen, name);
  load_records(r, m.call.memory);
  if (m.platform.file_close(r.handle) < 0) report_error(m, err::kClose, name);
}

// The values come off the stack the last first, but the first pushed goes
// to the address: popped values stay where they lay until the next push,
// so they are read afterwards in the order they were pushed.
void op_poke(Machine& m) {
  const int n = m.regs.operand > 0 ? m.regs.operand - 1 : 0;
  uint8_t* first = nullptr;
  for (int i = 0; i < n; ++i) {
    first = vs_pop(m);
    if (vs_type(first) != tag::kNumberText) report_error(m, err::kMustBeType, "N");
  }
  const uint16_t address = pop_word(m);
  const uint8_t* v = first;
  for (int i = 0; i < n; ++i) {
    m.call.memory[(address + i) & 0xFFFF] = static_cast<uint8_t>(dec_integer_of(v, false));
    v += vs_content_length(v) + 2;  // its 0, then the next value's tag
  }
}

void op_peek(Machine& m) {
  const int32_t address = dec_integer(m, DecIntMode::Lenient);
  if (address == -1) {
    vs_push_error(m);
    return;
  }
  vs_push_unsigned(m, m.call.memory[address & 0xFFFF]);
}

void op_set_call_to(Machine& m) { m.call.entry = static_cast<uint16_t>(pop_word(m) - sizeof kCallPrologue); }

void op_call_memory(Machine& m) {
  CallArea& c = m.call;
  uint8_t kind = 0;
  if (m.regs.operand == 0) {
    c.block[0] = kNoArgument;
  } else {
    kind = call_block_fill(m, var_pop_name(m));
  }
  uint8_t saved[sizeof kCallPrologue];
  for (size_t i = 0; i < sizeof saved; ++i) {
    saved[i] = c.memory[(c.entry + i) & 0xFFFF];
    c.memory[(c.entry + i) & 0xFFFF] = kCallPrologue[i];
  }
  std::memcpy(c.memory, c.block, kParameterBlockSize);
  call_run(m);
  std::memcpy(c.block, c.memory, kParameterBlockSize);
  for (size_t i = 0; i < sizeof saved; ++i) c.memory[(c.entry + i) & 0xFFFF] = saved[i];
  if (kind != 0) call_block_take_back(m, kind);
}

}  // namespace zev

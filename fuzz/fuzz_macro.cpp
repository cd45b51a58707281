// libFuzzer target: arbitrary text through a macro, as ? &m does: the text
// is compiled at run time and the code run, then the value printed. The
// compiler must never write past its code buffer or literal pool, and a
// run either leaves exactly one value on the stack or ends through the
// error reporter (a failed compilation gives X, which ends it there).
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/memory_platform.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace {

// Values the text can name: a number, a text and a logical.
void store(zev::Machine& m, const char* name, uint8_t tag, const char* content) {
  char key[zev::kVariableNameLength + 1] = {};
  for (int i = 0; name[i] && i < zev::kVariableNameLength; ++i) key[i] = name[i];
  uint8_t value[64];
  value[0] = tag;
  int n = 0;
  while (content[n]) {
    value[1 + n] = static_cast<uint8_t>(content[n]);
    ++n;
  }
  value[1 + n] = 0;
  zev::var_store(m, value + 1, key, n);
}

int depth(const zev::ValueStack& s) {
  int d = 0;
  for (int i = 1; i <= s.top; ++i) d += s.block[i] == 0;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Files in memory and a fixed clock: what a text does depends on it alone.
  static zev::MemoryPlatform platform;
  platform.reset();
  auto m = std::make_unique<zev::Machine>(platform);
  zev::vs_init(m->stack);
  zev::var_clear_all(m->vars);
  try {
    store(*m, "A", zev::tag::kNumberText, "12.5");
    store(*m, "S", zev::tag::kChar, "hello world");
    store(*m, "L", zev::tag::kLogical, "T");
    // The text as a character value: a 0 byte is held as 0xFF, as on the
    // stack; longer texts than the stack takes are cut.
    const size_t n = size < 3000 ? size : 3000;
    uint8_t* v = zev::vs_push_space(*m, static_cast<int>(n) + 2);
    v[0] = zev::tag::kChar;
    for (size_t i = 0; i < n; ++i) v[1 + i] = data[i] ? data[i] : 0xFF;
    v[1 + n] = 0;
    zev::op_macro_expr(*m);
    if (depth(m->stack) != 1) std::abort();
    zev::op_display_value(*m);
  } catch (const zev::RunEnd&) {
  }
  return 0;
}

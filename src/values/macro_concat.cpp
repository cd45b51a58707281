// Macro expansion of a concatenated text: while the text ends in &name and
// name (at most 10 characters) is a memory variable, the & and the name are
// replaced by the variable's text. A substitution that would make the text
// longer than a variable can hold (254 characters) is error 9 with the
// name: the search goes on over each new result, so a chain of variables
// could otherwise grow the text without bound.
#include "values/macro_concat.h"

#include <cstring>

#include "machine/errors.h"
#include "machine/machine.h"
#include "platform/ascii.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {
// A variable may name itself (X holding '&X'); expansion stops after this
// many replacements instead of running for ever.
constexpr int kMaxExpansions = 256;
constexpr int kMacroNameMax = 10;
constexpr int kMacroResultMax = kStoredValueMax - 1;
}  // namespace

void macro_expand_top(Machine& m) {
  ValueStack& s = m.stack;
  uint8_t* text = s.slot_a;
  for (int round = 0; round < kMaxExpansions; ++round) {
    int n = vs_content_length(text);
    int amp = n - 1;
    while (amp >= 0 && text[amp] != '&') --amp;
    if (amp < 0 || n - amp - 1 > kMacroNameMax) return;
    char name[kMacroNameMax + 1];
    int k = 0;
    for (int i = amp + 1; i < n; ++i, ++k)
      name[k] = static_cast<char>(ascii_upper(text[i]));
    name[k] = 0;
    int entry = var_find(m.vars, name);
    if (entry < 0) return;
    uint8_t value[kStoredValueMax + 1];
    int length = var_read(m.vars, entry, value) - 1;
    if ((value[0] & 0x7F) != tag::kChar) report_error(m, err::kMacroNotCharacter, name);
    if (amp + length > kMacroResultMax) report_error(m, err::kMacroNotCharacter, name);
    int end = static_cast<int>(text - s.block) + amp + length;
    if (end >= s.get_low) report_error(m, err::kEditorStackOverflow);
    std::memcpy(text + amp, value + 1, length);
    text[amp + length] = 0;
    s.top = end;
  }
}

}  // namespace zev

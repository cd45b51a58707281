// Macro expansion after a concatenation: &name at the end of a text is
// replaced by the character variable it names, again and again.
#pragma once

namespace zev {

struct Machine;

// Expands the character value on top of the stack in place.
void macro_expand_top(Machine& m);

}  // namespace zev

// Expressions to code: the grammar, tokens and operator codes of the
// run-time expression compiler, so that a compiled expression and the same
// text run through a macro agree; beyond it only the empty string, '$' in
// @ coordinates, .T./.F. and macro operands.
#pragma once

#include <string_view>

#include "compiler/code.h"
#include "compiler/cursor.h"

namespace zev::compiler {

// Compiles the expression at the cursor and leaves the cursor after it;
// throws CompileError.
Fragment expr_compile(Cursor& cur, Literals& lits);
// An @ coordinate: an expression, or '$' with an optional + or - expression
// (row: the cursor row; column: the cursor column).
Fragment expr_coordinate(Cursor& cur, Literals& lits, bool row);
// Macro-aware text: plain runs as constants joined by +, each &name as its
// substitution (&a&b expanded from the last '&').
void emit_macro_text(Fragment& f, Literals& lits, std::string_view text);
bool has_macro(std::string_view text);

}  // namespace zev::compiler

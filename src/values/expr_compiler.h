// The run-time expression compiler behind & macros and INPUT: a text is
// tokenized and compiled by recursive descent into the same dCode the
// program's own compiler emits, in a private code buffer with its own
// literal pool; expr_run then runs that code through the ordinary handlers.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// At most 255 three-byte instructions, the last of them the end
// instruction; literals in the literal-file encoding, addressed by offset.
constexpr int kExprCodeBytes = 768;
constexpr int kExprMaxInstructions = 255;
constexpr int kExprLiteralBytes = 256;
// The end instruction of compiled code.
constexpr uint8_t kExprEnd = 0x5F;

struct CompiledExpr {
  uint8_t code[kExprCodeBytes];
  uint8_t literals[kExprLiteralBytes];
  int instructions = 0;
  int literal_bytes = 0;
};

// Compiles `length` bytes of text (trailing blanks and tabs are ignored).
// False when the text is not one whole expression or does not fit the
// buffers; `out` is then not to be run.
bool expr_compile(const uint8_t* text, int length, CompiledExpr& out);

// Runs compiled code until its end instruction (or a DISPLAY_VALUE, which
// also ends it), leaving the expression's value on the value stack. The
// machine's registers are as they were afterwards.
void expr_run(Machine& m, const CompiledExpr& code);

// Compiles the text and runs it; pushes the error value X when the text
// does not compile.
void expr_evaluate(Machine& m, const uint8_t* text, int length);

}  // namespace zev

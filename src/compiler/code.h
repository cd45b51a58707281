// Instructions as the compiler builds them before placement: a procedure's
// code with labels, calls and format addresses resolved only once every
// procedure has its address, and the literal file shared by all of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dcode/dcode_internal.h"
#include "machine/opcodes.h"

namespace zev::compiler {

// A fault in the statement being compiled, at a 1-based column of its line.
struct CompileError {
  int column;
  std::string message;
};

// A command a compiled program cannot carry out (it needs the interactive
// system); --stub-unsupported turns it into a message line at run time.
struct UnsupportedError : CompileError {};
// A line that does not start with a command; --lenient compiles it as the
// pause that the interactive system's error prompt made.
struct NotCommandError : CompileError {};

enum class Fix : uint8_t {
  None,     // the operand is final
  Label,    // a jump: target is a label of the same procedure
  Call,     // form 0: target is a procedure number
  Format,   // form 2: target is a procedure number
  Literal,  // form 1: value is the literal's offset
};

struct Ins {
  uint8_t op;
  uint32_t value;  // operand, or literal offset for Fix::Literal
  Fix fix = Fix::None;
  int target = 0;  // label or procedure number
};

using Fragment = std::vector<Ins>;

// The literal file: literals placed in first-use order, identical ones shared.
class Literals {
 public:
  // Offset of a character literal (text not empty, no 0 byte).
  uint32_t chars(std::string_view text);
  // Offset of a numeric literal from unsigned decimal text.
  uint32_t number(std::string_view text);
  const dcode::Bytes& bytes() const { return pool_.bytes(); }

 private:
  dcode::LiteralPool pool_;
};

// Constant text: the short constant for 0 to 2 characters whose last byte is
// below 0x80, else a literal push. A 0 byte stands as 0xFF, as on the value stack.
void emit_text(Fragment& f, Literals& lits, std::string_view text);
// A number constant: the integer constant for 0-65535 written without a
// point, else a numeric literal.
void emit_number(Fragment& f, Literals& lits, std::string_view digits);

inline void emit(Fragment& f, uint8_t op, uint32_t value = 0) { f.push_back({op, value}); }
inline void emit_jump(Fragment& f, uint8_t op, int label) { f.push_back({op, 0, Fix::Label, label}); }
inline void append(Fragment& f, const Fragment& g) { f.insert(f.end(), g.begin(), g.end()); }

}  // namespace zev::compiler

// Parts shared by the assembler and the disassembler: the source-line
// tokens, the literal pool the assembler places literals with, and the
// operand shapes, each with one encoder and one decoder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dcode/dcode_text.h"
#include "machine/opcodes.h"

namespace zev::dcode {

// An error in one source line; the assembler adds the line number.
struct AsmError {
  std::string message;
};

// ---- Source lines -------------------------------------------------------

enum class TokenKind : uint8_t {
  Word,     // name: opcode, label reference (letters, digits, _)
  Label,    // name immediately followed by ':' (text without the ':')
  Number,   // starts with a digit, '-' or '.digit': 12, -3, 0x1F, 12.50
  Dot,      // '.' word, with a closing '.' when present: .raw .T. .F.
  Quote,    // '...'; bytes hold the characters after escapes
  String,   // "..."; bytes hold the characters after escapes
  At,       // @
  Open,     // [
  Close,    // ]
  Comma,    // ,
};

struct Token {
  TokenKind kind;
  std::string text;  // as written (for Quote and String: the decoded bytes)
};

struct LexedLine {
  std::vector<Token> tokens;           // the tokens before any error
  std::optional<std::string> error;    // what stopped the lexer
};

// Splits one line (without its line break) into tokens; a ';' outside
// quotes starts a comment.
LexedLine lex_line(std::string_view line);

// An integer written as decimal, 0x hex, optionally with a leading '-', or
// a one-character quote. nullopt when the token is none of those.
std::optional<int64_t> token_integer(const Token& token);

// ---- Literal placement --------------------------------------------------

// Places literals in the literal file in the order the assembler meets them.
// Invariants:
//   1. owner_[i] is the source line of a literal covering byte i, or 0 where
//      no literal does; bytes no literal covers are 0 (fill).
//   2. bytes_.size() is the highest end of any literal placed so far.
//   3. A literal covers whole bytes it agrees with: two literals may overlap
//      only where their bytes are equal.
class LiteralPool {
 public:
  // Places after the highest end so far, moving to the next window start
  // when the literal would not lie whole in one window; identical literals
  // that already lie whole in a window are shared.
  uint32_t place(const Bytes& literal, int line);
  // Places at an explicit offset, where it need not fit one window.
  void place_at(uint32_t offset, const Bytes& literal, int line);
  const Bytes& bytes() const { return bytes_; }
  // The first invariant that does not hold, or empty when all hold.
  std::string check_invariants() const;

 private:
  void put(uint32_t offset, const Bytes& literal, int line);

  Bytes bytes_;
  std::vector<int> owner_;
  std::map<Bytes, uint32_t> shared_;
};

// ---- Operand shapes -----------------------------------------------------

// The operand forms of the text: the shapes of the opcode table, the 20-bit
// instruction address of CALL and FORMAT, the literal of PUSH and the
// opcode-and-operand pair of .raw.
enum class OperandShape : uint8_t {
  None, Unsigned, Distance, Char, Short, BinaryOp, Function, Flag, Address, Literal, Raw
};

using Labels = std::map<std::string, uint32_t, std::less<>>;

struct EncodeContext {
  uint32_t index;  // address of the instruction being assembled
  const Labels& labels;
  LiteralPool& literals;
  int line;
};

struct DecodeContext {
  uint32_t index;  // address of the instruction being listed
  uint32_t count;  // instructions in the code file
  std::span<const uint8_t> literals;
  std::string note;  // damage found while decoding, empty when none
};

// The value an instruction carries: the operand of a table opcode, the
// 20-bit value of a built-in form, or (opcode << 16 | operand) for .raw.
struct ShapeCodec {
  // Turns the operand tokens into the value; throws AsmError.
  uint32_t (*encode)(std::span<const Token> operand, EncodeContext& context);
  // Turns the value into operand text (empty for no operand).
  std::string (*decode)(uint32_t value, DecodeContext& context);
  // The instruction address the value names, or nullopt for shapes that name none.
  std::optional<int64_t> (*target)(uint32_t value, uint32_t index);
};

const ShapeCodec& shape_codec(OperandShape shape);
OperandShape shape_of(Shape table_shape);

// Name of the label the disassembler gives an instruction address.
std::string label_name(uint32_t address);

// What a mnemonic stands for: a table opcode, a built-in form or .raw.
struct Mnemonic {
  enum class Kind : uint8_t { Table, Form, Raw } kind;
  uint8_t code;  // the opcode (Table) or the form number (Form)
  OperandShape shape;
  const char* name;
};

// Case-insensitive lookup among the table opcodes, CALL, PUSH, FORMAT and .raw.
std::optional<Mnemonic> mnemonic_find(std::string_view name);

// The mnemonic and value of an instruction as stored.
struct Decoded {
  Mnemonic mnemonic;
  uint32_t value;
};
Decoded instruction_decode(uint8_t opcode, uint16_t operand);

}  // namespace zev::dcode

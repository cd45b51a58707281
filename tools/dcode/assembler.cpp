// The assembler: source text to the code file and the literal file. The
// first pass reads every line, numbers the instructions and defines the
// labels; the second encodes each operand through its shape and places the
// literals: those at explicit offsets first, then the others in the order
// they first appear.
#include <algorithm>

#include "dcode/dcode_internal.h"

namespace zev::dcode {
namespace {

// What the first pass keeps of an instruction. Encoding waits until the whole source is read, so
// an operand can name a label defined further down.
struct Instruction {
  int line;
  // Position in the program, counted in instructions and not in bytes.
  uint32_t index;
  Mnemonic mnemonic;
  std::vector<Token> operand;
  bool failed;  // the line already has an error: encode nothing
};

bool all_decimal(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads with zeros on the left: 42 becomes "000042". Longer numbers are kept whole.
std::string six_digits(uint64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 6 ? std::string(6 - s.size(), '0') + s : s;
}

}  // namespace

Assembly asm_assemble(std::string_view source) {
  Assembly out;
  auto error = [&out](int line, std::string message) { out.errors.push_back({line, std::move(message)}); };

  std::vector<Instruction> program;
  Labels labels;
  std::map<std::string, int, std::less<>> label_lines;
  int line = 0;
  for (size_t start = 0; start <= source.size();) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    start = end + 1;
    ++line;
    if (end == source.size() && text.empty() && line > 1) break;

    LexedLine lexed = lex_line(text);
    const std::vector<Token>& tokens = lexed.tokens;
    // Labels on this line take this address, so a label on a line of its own names the next
    // instruction, and one after the last instruction gets the program size.
    const auto index = static_cast<uint32_t>(program.size());
    size_t i = 0;
    for (; i < tokens.size() && tokens[i].kind == TokenKind::Label; ++i) {
      const std::string& name = tokens[i].text;
      // A duplicate is reported and the first definition stays in force.
      if (auto it = label_lines.find(name); it != label_lines.end()) {
        error(line, "label '" + name + "' is already defined on line " + std::to_string(it->second));
      } else {
        label_lines.emplace(name, line);
        labels.emplace(name, index);
      }
    }
    std::optional<std::string> address;
    // A written address is only checked against the count and never moves the instruction. With
    // five instructions before it, "0005" passes, "0006" is a mismatch and "005" is too short. The
    // length limit is tested before stoull, which throws on numbers beyond its range.
    if (i < tokens.size() && tokens[i].kind == TokenKind::Number && all_decimal(tokens[i].text)) {
      address = tokens[i].text;
      ++i;
      if (address->size() < 4)
        error(line, "instruction address '" + *address + "' needs at least 4 digits");
      else if (address->size() > 10 || std::stoull(*address) != index)
        error(line, "instruction address " + *address + " does not match the actual address " + six_digits(index));
    }
    if (lexed.error) {
      error(line, *lexed.error);
    }
    if (i >= tokens.size()) {
      if (address && !lexed.error) error(line, "an instruction address needs an instruction after it");
      continue;
    }
    const Token& name = tokens[i];
    std::optional<Mnemonic> mnemonic;
    if (name.kind == TokenKind::Word || name.kind == TokenKind::Dot) mnemonic = mnemonic_find(name.text);
    if (!mnemonic) {
      error(line, (name.kind == TokenKind::Word || name.kind == TokenKind::Dot ? "unknown instruction '"
                                                                             : "expected an instruction name, not '") +
                      name.text + "'");
      // Still an instruction: the addresses of the ones after it stay right.
      program.push_back({line, index, {Mnemonic::Kind::Raw, 0, OperandShape::Raw, ".raw"}, {}, true});
      continue;
    }
    // An instruction cut short by a lexer error still takes up its address, so later labels do not
    // shift.
    program.push_back({line, index, *mnemonic,
                       std::vector<Token>(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end()),
                       lexed.error.has_value()});
  }

  // Literals at explicit offsets are placed first, so that the automatic
  // ones, placed after the highest end so far, never run into them.
  LiteralPool literals;
  std::vector<uint32_t> values(program.size(), 0);
  // Stores the result by program position, so instructions can be encoded out of order. After an
  // error the value stays 0, which never reaches the caller because the output is then cleared.
  auto encode = [&](size_t n) {
    const Instruction& ins = program[n];
    EncodeContext context{ins.index, labels, literals, ins.line};
    try {
      values[n] = shape_codec(ins.mnemonic.shape).encode(ins.operand, context);
    } catch (const AsmError& e) {
      error(ins.line, std::string(ins.mnemonic.name) + ": " + e.message);
    }
  };
  auto explicit_literal = [](const Instruction& ins) {
    return ins.mnemonic.shape == OperandShape::Literal && !ins.operand.empty() &&
           ins.operand[0].kind == TokenKind::At;
  };
  for (size_t n = 0; n < program.size(); ++n)
    if (!program[n].failed && explicit_literal(program[n])) encode(n);
  for (size_t n = 0; n < program.size(); ++n)
    if (!program[n].failed && !explicit_literal(program[n])) encode(n);

  out.code.reserve(program.size() * kInstructionSize);
  for (size_t n = 0; n < program.size(); ++n) {
    const Mnemonic& m = program[n].mnemonic;
    const uint32_t value = values[n];
    uint8_t opcode = 0;
    // For .raw the value 0x123456 gives opcode 0x12, then the bytes 0x56 and 0x34, low byte first.
    // A form's 20-bit value is too wide for the two operand bytes, so form_opcode is given the
    // value as well.
    switch (m.kind) {
      case Mnemonic::Kind::Table: opcode = m.code; break;
      case Mnemonic::Kind::Form: opcode = form_opcode(static_cast<Form>(m.code), value); break;
      case Mnemonic::Kind::Raw: opcode = static_cast<uint8_t>(value >> 16); break;
    }
    out.code.push_back(opcode);
    out.code.push_back(static_cast<uint8_t>(value & 0xFF));
    out.code.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
  }
  out.literals = literals.bytes();
  if (!out.errors.empty()) {
    // Errors were added pass by pass, with those of explicit literals ahead of other operands.
    // Sorting puts them in source order, and a stable sort keeps errors of one line in the order
    // they were found.
    std::stable_sort(out.errors.begin(), out.errors.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    out.code.clear();
    out.literals.clear();
  }
  return out;
}

}  // namespace zev::dcode

// Compiling source programs from a table of files and running the result.
#include "compiler_fixture.h"

#include <cstdio>

#include "machine/opcodes.h"

namespace zev::testing {

// Feeds an in-memory table of source texts to the compiler and either runs the result on the
// headless machine or prints it as text for comparison. A run goes from compile through unpacking
// of the code bytes to the program files, then the keys, then the machine, and leaves the
// compiler's output in out_. code_layout needs no machine: it reads only the code and literal
// bytes.
void CompilerTest::SetUp() {
  MachineTest::SetUp();
  headless_.settings().drive_dir['C' - 'A'] = dir_.c_str();
}

void CompilerTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The name is appended to dir_ as it is, with no separator added; binary mode keeps bytes such
  // as 0x0A unchanged.
  FILE* f = std::fopen((dir_ + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

compiler::Output CompilerTest::compile(const std::map<std::string, std::string>& files, compiler::Options options) {
  // Names match without regard to case, so DO sub finds "sub.prg"; the file is returned under its
  // spelling in the table.
  auto find = [&files](const std::string& name) -> std::optional<compiler::SourceFile> {
    for (const auto& [n, bytes] : files)
      if (compiler::upper(n) == compiler::upper(name)) return compiler::SourceFile{n, bytes};
    return std::nullopt;
  };
  // A caller's own source_files is kept. The default captures the table by reference, which holds
  // because the compile ends before this call returns.
  if (!options.source_files)
    options.source_files = [&files] {
      std::vector<std::string> names;
      for (const auto& [n, bytes] : files) {
        const std::string u = compiler::upper(n);
        if (u.ends_with(".PRG") || u.ends_with(".CMD") || u.ends_with(".FMT") || u.ends_with(".FRM")) names.push_back(n);
      }
      return names;
    };
  return compiler::compile_program("MAIN.PRG", find, options);
}

int CompilerTest::run_source(const std::map<std::string, std::string>& files, const char* keys,
                             compiler::Options options) {
  out_ = compile(files, options);
  EXPECT_TRUE(out_.ok) << out_.diags.format();
  if (!out_.ok) return -1;
  std::vector<Ins> code;
  // Each instruction is three bytes, the opcode and then the operand with its low byte first: 05
  // 34 12 gives operand 0x1234.
  for (size_t i = 0; i + 2 < out_.code.size(); i += 3)
    code.push_back({out_.code[i], static_cast<uint16_t>(out_.code[i + 1] | out_.code[i + 2] << 8)});
  write_program(code, out_.literals);
  char error[128];
  EXPECT_TRUE(headless_.load_keys_text(keys, error, sizeof error)) << error;
  return run(2000000);
}

std::string CompilerTest::shown() const {
  std::string s = screen();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The literal at offset o as K"text" or N"digits".
static std::string literal_at(const std::vector<uint8_t>& lits, size_t o) {
  if (o >= lits.size()) return "K?";
  if (lits[o] >= 0x80) {
    std::string s;
    size_t i = o;
    // Bit 7 marks the first character, so C1 42 00 reads as K"AB"; after 0xFF the first character
    // is the whole next byte.
    if (lits[i] == 0xFF) s += static_cast<char>(lits[++i]);
    else s += static_cast<char>(lits[i] & 0x7F);
    for (++i; i < lits.size() && lits[i] != 0; ++i) s += static_cast<char>(lits[i]);
    return "K\"" + s + "\"";
  }
  // Decimals, then 0x80 | integer digits (0xC0 for a zero integer part), the digits.
  const size_t decimals = lits[o];
  // For example 02 83 and the digits 12345 give three integer digits and two decimals, N"123.45".
  const size_t integers = (lits[o + 1] & 0x40) ? 0 : (lits[o + 1] & 0x3F);
  std::string digits;
  for (size_t i = o + 2; i < lits.size() && lits[i] != 0; ++i) digits += static_cast<char>(lits[i]);
  std::string s = integers ? digits.substr(0, integers) : "0";
  if (decimals) s += "." + digits.substr(integers);
  return "N\"" + s + "\"";
}

std::string code_layout(const compiler::Output& out) {
  std::string s;
  const size_t n = out.code.size() / 3;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t op = out.code[3 * k];
    const uint32_t operand = out.code[3 * k + 1] | out.code[3 * k + 2] << 8;
    // Opcode bits 3 to 6 extend the operand to 20 bits: opcode 0x89 with operand 0x0010 is literal
    // offset 65552.
    const uint32_t form = operand | ((op >> 3) & 15u) << 16;
    char buf[64];
    if (op >= 0x80) {
      const int kind = op & 7;
      if (kind == 1) s += literal_at(out.literals, form);
      else std::snprintf(buf, sizeof buf, "%s:%u", kind == 0 ? "call" : "format", form), s += buf;
    } else if (op == OP_SHORT_CONST) {
      // A low byte with bit 7 set is no text, so 0x180 stays in hex; otherwise the high byte comes
      // first, 0x4142 being K"AB".
      if (operand & 0x80) {
        std::snprintf(buf, sizeof buf, "7E:0x%X", operand);
        s += buf;
      } else {
        std::string t;
        if (operand >> 8) t += static_cast<char>(operand >> 8);
        if (operand & 0xFF) t += static_cast<char>(operand & 0xFF);
        s += "K\"" + t + "\"";
      }
    } else if (op == OP_INT_CONST) {
      s += "N\"" + std::to_string(operand) + "\"";
    } else {
      const Shape shape = kOpTable[op].shape;
      // A nonzero operand on an opcode that takes none falls through to the last case and is still
      // printed.
      if (shape == Shape::None && operand == 0) std::snprintf(buf, sizeof buf, "%02X", op);
      else if (shape == Shape::Distance) std::snprintf(buf, sizeof buf, "%02X%+d", op, static_cast<int16_t>(operand));
      else if (shape == Shape::BinaryOp) std::snprintf(buf, sizeof buf, "%02X:%X", op, operand);
      else std::snprintf(buf, sizeof buf, "%02X:%u", op, operand);
      s += buf;
    }
    s += ' ';
  }
  // Only one RETURN is dropped, and before the trimming below, since the match needs its trailing
  // space.
  if (s.ends_with("5F ")) s.resize(s.size() - 3);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace zev::testing

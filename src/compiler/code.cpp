// Constants and literals as instructions.
#include "compiler/code.h"

namespace zev::compiler {

namespace {
// The pool names the source line of each literal for clashes of explicitly
// placed ones; the compiler places none, so any non-zero line serves.
constexpr int kOwner = 1;
}  // namespace

uint32_t Literals::chars(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\0') c = '\xFF';
  try {
    return pool_.place(*dcode::lit_encode_chars(s), kOwner);
  } catch (const dcode::AsmError& e) {
    throw CompileError{0, e.message};
  }
}

uint32_t Literals::number(std::string_view text) {
  std::string why;
  const auto bytes = dcode::lit_encode_number(text, &why);
  if (!bytes) throw CompileError{0, why};
  try {
    return pool_.place(*bytes, kOwner);
  } catch (const dcode::AsmError& e) {
    throw CompileError{0, e.message};
  }
}

void emit_text(Fragment& f, Literals& lits, std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\0') c = '\xFF';
  if (s.size() <= 2 && (s.empty() || static_cast<uint8_t>(s.back()) < 0x80)) {
    uint32_t v = 0;
    for (char c : s) v = v * 256 + static_cast<uint8_t>(c);
    emit(f, OP_SHORT_CONST, v);
    return;
  }
  f.push_back({0x81, lits.chars(s), Fix::Literal});
}

void emit_number(Fragment& f, Literals& lits, std::string_view digits) {
  if (digits.find('.') == std::string_view::npos && digits.size() <= 5) {
    uint32_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v <= 65535) {
      emit(f, OP_INT_CONST, v);
      return;
    }
  }
  f.push_back({0x81, lits.number(digits), Fix::Literal});
}

}  // namespace zev::compiler

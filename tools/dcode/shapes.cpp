// Operand shapes: for each, the encoder the assembler calls on the operand
// tokens and the decoder the disassembler calls on the stored value, so the
// two tools read and write every operand the same way. Also the mnemonics,
// taken from the one opcode table.
#include <array>
#include <cctype>
#include <cstdio>

#include "dcode/dcode_internal.h"
#include "machine/set_flags.h"
#include "values/binary_ops.h"
#include "values/unary_ops.h"

namespace zev::dcode {
namespace {

// Checked at compile time because mnemonic_find searches the opcode table before the built-in
// forms: a form with a table opcode's name could never be reached by name, and its listed line
// would assemble to the table opcode instead.
constexpr bool form_names_distinct() {
  for (const OpInfo& op : kOpTable)
    for (const char* form : kFormNames)
      if (std::string_view(op.name) == std::string_view(form)) return false;
  return true;
}
static_assert(form_names_distinct(), "a built-in form is named like a table opcode");

std::string decimal(int64_t v) { return std::to_string(v); }

// The digit count is a minimum width, so hex(0x1F, 4) gives 0x001F while a larger value still
// prints in full. The longest result, 0x and eight digits, fits the buffer.
std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// The quote and the backslash are excluded because they would need an escape between single
// quotes; the decoders print such values as numbers instead. Values above 0xFF fail the range test
// too, so a caller may pass a whole operand.
bool plain_char(uint32_t c) { return c >= 0x20 && c < 0x7F && c != '\'' && c != '\\'; }

// Returns a reference into the caller's tokens, so it is valid only as long as they are. Shapes
// whose operand may be left out test for an empty span before calling this.
const Token& single(std::span<const Token> operand, const char* what) {
  if (operand.size() != 1)
    throw AsmError{std::string(operand.empty() ? "missing operand: expected " : "one operand expected: ") + what};
  return operand[0];
}

// Both bounds are inclusive and are tested in 64 bits, before a caller narrows the result to
// uint32_t; a negative number is therefore rejected here rather than wrapping to a large operand.
int64_t integer_in(const Token& token, int64_t low, int64_t high, const char* what) {
  std::optional<int64_t> v = token_integer(token);
  if (!v) throw AsmError{"'" + token.text + "' is not " + what};
  if (*v < low || *v > high)
    throw AsmError{token.text + " is out of range " + decimal(low) + ".." + decimal(high)};
  return *v;
}

// The label map must already hold labels defined further down the source when operands are
// encoded, or a forward jump would be reported as undefined. Unlike operator and flag names,
// labels are matched with their case.
uint32_t label_address(const Token& token, const EncodeContext& context) {
  auto it = context.labels.find(token.text);
  if (it == context.labels.end()) throw AsmError{"undefined label '" + token.text + "'"};
  return it->second;
}

// Instruction addresses inside the program are shown as the labels the
// disassembler prints before them; others as numbers.
std::optional<std::string> target_label(int64_t target, const DecodeContext& context) {
  // These are the same bounds dis_listing uses when it marks targets, so a label printed in an
  // operand also has its definition line. With 10 instructions, target 9 becomes L000009 and
  // target 10 stays a number.
  if (target < 0 || target >= context.count) return std::nullopt;
  return label_name(static_cast<uint32_t>(target));
}

// ---- None: the operand is ignored; 0 is left out -------------------------

uint32_t none_encode(std::span<const Token> operand, EncodeContext&) {
  // A missing operand and a stored 0 stand for each other in both directions. A non-zero operand
  // is still accepted and listed, since dropping it would change the code file on reassembly.
  if (operand.empty()) return 0;
  return static_cast<uint32_t>(integer_in(single(operand, "a number"), 0, 0xFFFF, "a number"));
}
std::string none_decode(uint32_t value, DecodeContext&) { return value == 0 ? "" : decimal(value); }

// ---- Unsigned: 0-65535; when left out, 0 ----------------------------------

uint32_t unsigned_encode(std::span<const Token> operand, EncodeContext&) {
  if (operand.empty()) return 0;
  return static_cast<uint32_t>(integer_in(single(operand, "a number"), 0, 0xFFFF, "a number"));
}
std::string unsigned_decode(uint32_t value, DecodeContext&) { return decimal(value); }

// ---- Distance: signed count of instructions from this one ----------------

uint32_t distance_encode(std::span<const Token> operand, EncodeContext& context) {
  const Token& token = single(operand, "a label or a signed distance");
  int64_t distance;
  if (token.kind == TokenKind::Word) {
    // The count starts at this instruction, not at the next one. Widening to 64 bits first keeps a
    // backward jump negative: label 10 seen from instruction 12 gives -2, where unsigned
    // subtraction would wrap.
    distance = static_cast<int64_t>(label_address(token, context)) - context.index;
    if (distance < -32768 || distance > 32767)
      throw AsmError{"label '" + token.text + "' is " + decimal(distance) +
                     " instructions away; a distance reaches -32768..32767"};
  } else {
    distance = integer_in(token, -32768, 32767, "a label or a signed distance");
  }
  // Keeps the low 16 bits in two's complement, so -2 is stored as 0xFFFE; distance_target gets -2
  // back through its int16_t cast.
  return static_cast<uint32_t>(distance) & 0xFFFF;
}
// The result may be negative or lie past the last instruction. It is returned unclamped in 64 bits
// so that callers can test it against the program's bounds before using it as an index.
std::optional<int64_t> distance_target(uint32_t value, uint32_t index) {
  return static_cast<int64_t>(index) + static_cast<int16_t>(value);
}
std::string distance_decode(uint32_t value, DecodeContext& context) {
  int64_t target = *distance_target(value, context.index);
  if (auto label = target_label(target, context)) return *label;
  // A target outside the program has no label line, so the signed distance itself is printed, in
  // the form distance_encode reads back.
  return decimal(static_cast<int16_t>(value));
}

// ---- Char: a character code ----------------------------------------------

uint32_t char_encode(std::span<const Token> operand, EncodeContext&) {
  return static_cast<uint32_t>(
      integer_in(single(operand, "a character or a number"), 0, 0xFFFF, "a character or a number"));
}
std::string char_decode(uint32_t value, DecodeContext&) {
  // 65 is listed as 'A', but 39, the single quote, as the number 39; char_encode turns either form
  // back into the same code.
  if (plain_char(value)) return std::string("'") + static_cast<char>(value) + "'";
  return decimal(value);
}

// ---- Short: '' 'A' 'AB' .T. .F. or a number ---------------------------------

constexpr uint32_t kShortTrue = 0x180, kShortFalse = 0x80;

uint32_t short_encode(std::span<const Token> operand, EncodeContext&) {
  const Token& token = single(operand, "'', 'A', 'AB', .T., .F. or a number");
  if (token.kind == TokenKind::Quote) {
    if (token.text.size() > 2) throw AsmError{"a short constant holds at most two characters"};
    uint32_t v = 0;
    // The first character ends up in the high byte: 'AB' gives 0x4142, 'A' gives 0x0041 and ''
    // gives 0. The unsigned char cast stops characters from 0x80 up from being sign-extended over
    // the other byte.
    for (char c : token.text) v = v << 8 | static_cast<unsigned char>(c);
    return v;
  }
  if (token.kind == TokenKind::Dot) {
    std::string upper;
    for (char c : token.text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A dot word other than these two falls through to integer_in, which reports it with the list
    // of accepted forms.
    if (upper == ".T.") return kShortTrue;
    if (upper == ".F.") return kShortFalse;
  }
  return static_cast<uint32_t>(integer_in(token, 0, 0xFFFF, "'', 'A', 'AB', .T., .F. or a number"));
}
std::string short_decode(uint32_t value, DecodeContext&) {
  if (value == 0) return "''";
  if (value == kShortTrue) return ".T.";
  if (value == kShortFalse) return ".F.";
  // One character is shown only when the high byte is 0, and two only when both bytes are plain.
  // Mixed values such as 0x4100 or 0x0141 go out as four hex digits, because a quoted form would
  // lose or misstate a byte.
  const uint32_t high = value >> 8, low = value & 0xFF;
  if (high == 0 && plain_char(low)) return std::string("'") + static_cast<char>(low) + "'";
  if (plain_char(high) && plain_char(low))
    return std::string("'") + static_cast<char>(high) + static_cast<char>(low) + "'";
  return hex(value, 4);
}

// ---- BinaryOp, Function, Flag: a name from their list, or a number --------

struct OperandName {
  uint16_t value;
  const char* name;
};

// The three name lists are built at compile time from the operator, function and flag tables, so
// an entry added to one of those becomes known to the encoder and the decoder together.
constexpr auto kBinaryNames = [] {
  std::array<OperandName, std::size(kBinaryOps)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = {kBinaryOps[i].code, kBinaryOps[i].name};
  return names;
}();
constexpr auto kFunctionNames = [] {
  std::array<OperandName, std::size(kUnaryOps)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = {kUnaryOps[i].number, kUnaryOps[i].name};
  return names;
}();
constexpr auto kFlagNames = [] {
  std::array<OperandName, std::size(kSetFlags)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = {kSetFlags[i].number, kSetFlags[i].name};
  return names;
}();

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter because std::toupper is undefined for negative arguments other than EOF,
  // which a plain char above 0x7F can be.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A name (any case) stands for its value; a number for itself. A value
// with a name is printed as the name, any other as its number, so that the
// listing assembles to the same operand.
uint32_t named_encode(std::span<const Token> operand, std::span<const OperandName> names, const char* what) {
  if (operand.empty()) return 0;
  const Token& token = single(operand, what);
  if (token.kind == TokenKind::Word) {
    for (const OperandName& n : names)
      if (same_name(token.text, n.name)) return n.value;
    throw AsmError{"'" + token.text + "' is not " + what};
  }
  return static_cast<uint32_t>(integer_in(token, 0, 0xFFFF, what));
}
std::string named_decode(uint32_t value, std::span<const OperandName> names) {
  // The first match wins. Should two names share a value, the listing shows the earlier one, which
  // still encodes to the same operand.
  for (const OperandName& n : names)
    if (n.value == value) return n.name;
  return decimal(value);
}

uint32_t binary_encode(std::span<const Token> operand, EncodeContext&) {
  return named_encode(operand, kBinaryNames, "an operator name (LE, ADD ...) or a number");
}
std::string binary_decode(uint32_t value, DecodeContext&) { return named_decode(value, kBinaryNames); }
uint32_t function_encode(std::span<const Token> operand, EncodeContext&) {
  return named_encode(operand, kFunctionNames, "a function name (NOT, LEN ...) or a number");
}
std::string function_decode(uint32_t value, DecodeContext&) { return named_decode(value, kFunctionNames); }
uint32_t flag_encode(std::span<const Token> operand, EncodeContext&) {
  return named_encode(operand, kFlagNames, "a set flag name (EXACT, PRINT ...) or a number");
}
std::string flag_decode(uint32_t value, DecodeContext&) { return named_decode(value, kFlagNames); }

// ---- Address: 20-bit instruction address of CALL and FORMAT ---------------

uint32_t address_encode(std::span<const Token> operand, EncodeContext& context) {
  const Token& token = single(operand, "a label or an instruction address");
  if (token.kind != TokenKind::Word)
    return static_cast<uint32_t>(integer_in(token, 0, kFormValueLimit - 1, "a label or an instruction address"));
  uint32_t address = label_address(token, context);
  // Only the label path needs this test, since integer_in has already bounded a written number. A
  // label at 1048576 is the first one out of reach.
  if (address >= kFormValueLimit)
    throw AsmError{"label '" + token.text + "' is at " + decimal(address) +
                   ", past the 20-bit reach of an instruction address"};
  return address;
}
// The value is already an absolute address, so the instruction's own index plays no part, unlike
// in distance_target.
std::optional<int64_t> address_target(uint32_t value, uint32_t) { return value; }
std::string address_decode(uint32_t value, DecodeContext& context) {
  if (auto label = target_label(value, context)) return *label;
  return decimal(value);
}

// ---- Literal: [@offset] "text" | number | [bytes] --------------------------

Bytes literal_bytes(std::span<const Token> body, bool explicit_offset) {
  const char* what = "a \"string\", a number or [bytes]";
  if (body.empty()) throw AsmError{std::string("missing literal: expected ") + what};
  const Token& first = body[0];
  if (first.kind == TokenKind::Open) {
    Bytes out;
    // Index 0 is the opening bracket. For [1, 2] the loop stores the byte at 1, steps over the
    // comma at 2, stores the byte at 3 and stops at the closing bracket at 4.
    size_t i = 1;
    while (i < body.size() && body[i].kind != TokenKind::Close) {
      if (i > 1) {
        if (body[i].kind != TokenKind::Comma) throw AsmError{"bytes of a literal are separated by commas"};
        // A line that ends after a comma leaves the loop here, before body[i] is read past the
        // end, and is then reported as a missing bracket. In [1,] the closing bracket itself is
        // refused as a byte.
        if (++i >= body.size()) break;
      }
      // Bracketed bytes are taken exactly as written, with no 0 byte added. That lets the listing
      // reproduce unterminated data, whereas the string and number encoders append the terminator
      // themselves.
      out.push_back(static_cast<uint8_t>(integer_in(body[i], 0, 0xFF, "a byte")));
      ++i;
    }
    if (i >= body.size()) throw AsmError{"missing ']' after the literal bytes"};
    if (i + 1 != body.size()) throw AsmError{"unexpected '" + body[i + 1].text + "' after the literal"};
    // The explicit form must allow no bytes because literal_decode writes @offset [] for an offset
    // past the end of the file, and that line has to assemble.
    if (out.empty() && !explicit_offset) throw AsmError{"an empty literal needs an explicit @offset"};
    return out;
  }
  if (body.size() != 1) throw AsmError{"unexpected '" + body[1].text + "' after the literal"};
  if (first.kind == TokenKind::String) {
    std::optional<Bytes> out = lit_encode_chars(first.text);
    if (!out) throw AsmError{"a character literal must hold at least one character and no 0 byte"};
    return *out;
  }
  if (first.kind == TokenKind::Number) {
    std::string why;
    std::optional<Bytes> out = lit_encode_number(first.text, &why);
    if (!out) throw AsmError{why};
    return *out;
  }
  throw AsmError{"'" + first.text + "' is not " + what};
}

uint32_t literal_encode(std::span<const Token> operand, EncodeContext& context) {
  if (!operand.empty() && operand[0].kind == TokenKind::At) {
    if (operand.size() < 2) throw AsmError{"missing literal offset after @"};
    // The written offset becomes the operand unchanged. The listing puts @ before each literal, so
    // reassembly does not depend on where the pool would have placed it.
    auto offset = static_cast<uint32_t>(integer_in(operand[1], 0, kFormValueLimit - 1, "a literal offset"));
    context.literals.place_at(offset, literal_bytes(operand.subspan(2), true), context.line);
    return offset;
  }
  // Each call adds to the shared pool, so the order in which instructions are encoded decides the
  // offsets. The literal is parsed before place runs, so a bad one throws without placing
  // anything.
  return context.literals.place(literal_bytes(operand, false), context.line);
}

std::string raw_list(std::span<const uint8_t> bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) out += (i ? ", " : "") + hex(bytes[i], 2);
  return out + "]";
}

// The literal is read as the run-time reads it: up to its 0 byte, inside
// the window that starts at or below it.
std::string literal_decode(uint32_t offset, DecodeContext& context) {
  const std::span<const uint8_t> file = context.literals;
  const std::string at = "@" + hex(offset, 5) + " ";
  if (offset >= file.size()) {
    // The note reaches both the listing and standard error, while the returned text still carries
    // the offset, so the instruction itself survives a missing literal.
    context.note = "literal offset " + hex(offset, 5) + " is past the end of the literal file (" +
                   decimal(file.size()) + " bytes)";
    return at + "[]";
  }
  // Rounds down to the window start and adds the window size: offset 2000 gives 2304, and offset
  // 2100 gives 2048 + 2304 = 4352. At least 257 bytes are thus in reach from the offset, file
  // length permitting.
  const size_t window_end = offset - offset % kWindowStep + kWindowSize;
  const size_t limit = std::min<size_t>(file.size(), window_end);
  // The first byte (a numeric literal's decimal count may be 0) and the
  // character after a 0xFF escape are content, whatever their value.
  size_t end = std::min<size_t>(limit, offset + (file[offset] == 0xFF ? 2u : 1u));
  while (end < limit && file[end] != 0) ++end;
  // No terminator was found before the limit. The bytes go out as a raw list because a quoted
  // string or number would gain a 0 byte the file does not have there.
  if (end == limit) {
    context.note = "literal at " + hex(offset, 5) +
                   (limit == file.size() ? " runs past the end of the literal file"
                                         : " crosses the end of its 2304-byte window");
    return at + raw_list(file.subspan(offset, end - offset));
  }
  // The + 1 takes in the terminator, which lit_source_text needs because it compares complete
  // encodings. Bytes that no string or number encodes to exactly are listed in brackets.
  const std::span<const uint8_t> bytes = file.subspan(offset, end + 1 - offset);
  if (auto text = lit_source_text(bytes)) return at + *text;
  return at + raw_list(bytes);
}

// ---- Raw: any opcode byte and 16-bit operand ------------------------------

uint32_t raw_encode(std::span<const Token> operand, EncodeContext&) {
  if (operand.size() != 2) throw AsmError{"expected an opcode byte and an operand"};
  auto opcode = static_cast<uint32_t>(integer_in(operand[0], 0, 0xFF, "an opcode byte"));
  // Negative operands are accepted as a 16-bit pattern: opcode 0x85 with -1 packs to 0x85FFFF,
  // which raw_decode prints as 0x85 0xFFFF.
  auto value = static_cast<uint32_t>(integer_in(operand[1], -32768, 0xFFFF, "a 16-bit operand"));
  return opcode << 16 | (value & 0xFFFF);
}
std::string raw_decode(uint32_t value, DecodeContext&) {
  return hex(value >> 16, 2) + " " + hex(value & 0xFFFF, 4);
}

// Indexed by the numeric value of OperandShape, so the rows must stay in the enum's order; a new
// shape needs its row at the same position. A null third entry tells dis_listing that the operand
// names no instruction.
constexpr ShapeCodec kCodecs[] = {
    {none_encode, none_decode, nullptr},
    {unsigned_encode, unsigned_decode, nullptr},
    {distance_encode, distance_decode, distance_target},
    {char_encode, char_decode, nullptr},
    {short_encode, short_decode, nullptr},
    {binary_encode, binary_decode, nullptr},
    {function_encode, function_decode, nullptr},
    {flag_encode, flag_decode, nullptr},
    {address_encode, address_decode, address_target},
    {literal_encode, literal_decode, nullptr},
    {raw_encode, raw_decode, nullptr},
};

// Indexed by form number, in step with kFormNames.
constexpr OperandShape kFormShapes[3] = {OperandShape::Address, OperandShape::Literal, OperandShape::Address};

}  // namespace

const ShapeCodec& shape_codec(OperandShape shape) { return kCodecs[static_cast<int>(shape)]; }

OperandShape shape_of(Shape table_shape) {
  switch (table_shape) {
    case Shape::None: return OperandShape::None;
    case Shape::Unsigned: return OperandShape::Unsigned;
    case Shape::Distance: return OperandShape::Distance;
    case Shape::Char: return OperandShape::Char;
    case Shape::Short: return OperandShape::Short;
    case Shape::BinaryOp: return OperandShape::BinaryOp;
    case Shape::Function: return OperandShape::Function;
    case Shape::Flag: return OperandShape::Flag;
  }
  // Reached only by a value outside the listed shapes. Without a default label in the switch,
  // compilers that warn about unhandled enumerators can point out a newly added one.
  return OperandShape::None;
}

// Definitions and references both get their text here, so they match. Six digits is a minimum:
// address 10 gives L000010, and 1234567 prints all seven.
std::string label_name(uint32_t address) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "L%06u", address);
  return buf;
}

// The returned name points at the table's own spelling, not at the caller's text, so the result
// does not depend on how long the argument lives.
std::optional<Mnemonic> mnemonic_find(std::string_view name) {
  auto same = [name](std::string_view known) { return same_name(name, known); };
  for (const OpInfo& op : kOpTable)
    if (same(op.name)) return Mnemonic{Mnemonic::Kind::Table, op.value, shape_of(op.shape), op.name};
  for (uint8_t form = 0; form < 3; ++form)
    if (same(kFormNames[form])) return Mnemonic{Mnemonic::Kind::Form, form, kFormShapes[form], kFormNames[form]};
  if (same(".raw")) return Mnemonic{Mnemonic::Kind::Raw, 0, OperandShape::Raw, ".raw"};
  return std::nullopt;
}

Decoded instruction_decode(uint8_t opcode, uint16_t operand) {
  if (opcode < 0x80) {
    // The opcode is used directly as the index, so kOpTable must have an entry for each value
    // below 0x80, in opcode order.
    const OpInfo& op = kOpTable[opcode];
    return {{Mnemonic::Kind::Table, opcode, shape_of(op.shape), op.name}, operand};
  }
  const uint8_t form = opcode & 0x07;
  // form_value gets the opcode byte as well as the operand because a 20-bit value does not fit in
  // 16 bits.
  if (form <= static_cast<uint8_t>(Form::SetFormat))
    return {{Mnemonic::Kind::Form, form, kFormShapes[form], kFormNames[form]}, form_value(opcode, operand)};
  // Form numbers past the last built-in form keep their whole opcode byte above the operand, the
  // same packing raw_encode produces, so unknown instructions also survive a round trip.
  return {{Mnemonic::Kind::Raw, 0, OperandShape::Raw, ".raw"}, static_cast<uint32_t>(opcode) << 16 | operand};
}

}  // namespace zev::dcode

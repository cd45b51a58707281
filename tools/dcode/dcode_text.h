// The text form of dCode programs: the assembler that turns source text into
// the code file and the literal file, the disassembler that lists those two
// files back as source, and the literal encodings both of them share.
// tools/FORMAT.md describes the source language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zev::dcode {

using Bytes = std::vector<uint8_t>;

// Literal windows: a window starts every 2048 bytes of the literal file and
// holds 2304, so a literal is read whole only when
// (offset mod 2048) + length <= 2304.
constexpr uint32_t kWindowStep = 2048;
constexpr uint32_t kWindowSize = 2304;
// Built-in forms carry 20-bit values: instruction addresses and literal offsets.
constexpr uint32_t kFormValueLimit = 1u << 20;
// A numeric literal holds at most this many integer and decimal digits each.
constexpr int kMaxLiteralDigits = 63;

constexpr bool lit_fits_window(uint32_t offset, size_t length) {
  return offset % kWindowStep + length <= kWindowSize;
}

// A character literal: the first character | 0x80 when it is below 0x7F,
// else 0xFF and the first character; the other characters; a 0 byte.
// nullopt when the text is empty or holds a 0 byte.
std::optional<Bytes> lit_encode_chars(std::string_view text);

// A numeric literal from unsigned decimal text ("12.50", "7", ".5"): the
// decimal count, 0x80 | integer-digit count (| 0x40 for zero), the integer
// digits without leading zeros, the decimal digits, a 0 byte. On bad text
// returns nullopt and says why in *why.
std::optional<Bytes> lit_encode_number(std::string_view text, std::string* why);

// The source text of a literal ("..." or a number) when encoding that text
// gives exactly these bytes (terminator included); nullopt otherwise.
std::optional<std::string> lit_source_text(std::span<const uint8_t> bytes);

// Text between double quotes, with \\, \" and \xNN for every byte outside
// 0x20-0x7E.
std::string lit_quote(std::string_view text);

struct Diagnostic {
  int line;  // 1-based source line
  std::string message;
};

struct Assembly {
  Bytes code;      // contents of ZEV.OV1: 3 bytes an instruction
  Bytes literals;  // contents of ZEV.OV2
  std::vector<Diagnostic> errors;  // in line order; when not empty the files are not to be written
};

Assembly asm_assemble(std::string_view source);

struct ListingNote {
  uint32_t instruction;  // address of the instruction the note is about
  std::string message;
};

struct Listing {
  std::string text;                // source text that assembles to the same code file
  std::vector<ListingNote> notes;  // damage found in the files (also comments in the text)
};

// Never fails: a damaged pair of files is listed as far as it goes, with
// notes saying what is wrong.
Listing dis_listing(std::span<const uint8_t> code, std::span<const uint8_t> literals);

}  // namespace zev::dcode

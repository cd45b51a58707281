// The assembler and disassembler of the dCode text form: the bytes each
// operand shape and built-in form assembles to, the literal encodings and
// their placement in windows, the error messages, and listings of damaged
// files, which must list and assemble back without crashing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dcode/dcode_internal.h"
#include "dcode/dcode_text.h"
#include "machine/set_flags.h"
#include "values/binary_ops.h"
#include "values/unary_ops.h"

namespace zev::dcode {
namespace {

// Each diagnostic becomes a non-fatal failure that quotes the source, and the assembly is still
// returned, so the caller's own comparisons run as well. Since an error empties both outputs, a
// bad line usually shows up a second time as a code mismatch.
Assembly assemble_ok(const std::string& source) {
  Assembly a = asm_assemble(source);
  for (const Diagnostic& e : a.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message << "\n in: " << source;
  return a;
}

std::string errors_of(const Assembly& a) {
  std::string out;
  for (const Diagnostic& e : a.errors) out += std::to_string(e.line) + ": " + e.message + "\n";
  return out;
}

// The instruction lines of a listing, address dropped and blanks collapsed.
std::vector<std::string> instruction_lines(const std::string& listing) {
  // Lines that are empty, start with ';' or end with ':' are dropped, which leaves the
  // instructions without notes and labels. The emptiness test has to come first, because line[0]
  // and back() need at least one character.
  std::vector<std::string> out;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line.back() == ':') continue;
    // Cuts off the address by starting at the first blank. A line without a blank would make find
    // return npos and substr throw, so this helper only suits listings whose instruction lines
    // begin with an address.
    std::istringstream words(line.substr(line.find(' ')));
    // Splitting on blanks also collapses runs of blanks inside a quoted literal, so an expected
    // line must not contain two blanks in a row.
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    out.push_back(joined);
  }
  return out;
}

// ---- One instruction each ----------------------------------------------

struct LineCase {
  const char* source;
  // Three bytes per instruction: the opcode, then the operand with its low byte first.
  Bytes code;
};

TEST(DcodeAssemble, EachShapeAndForm) {
  // INT_CONST 1234 is 0x04D2 and so gives D2 04. In SHORT_CONST 'AB' the first character takes the
  // high byte, hence 42 41. CALL 0x12345 puts value bits 16-19, here 1, into the opcode as 0x80 |
  // 1 << 3 = 0x88 and keeps 0x2345 as the operand.
  const LineCase cases[] = {
      // Char
      {"OUT_CHAR 'A'", {0x0F, 0x41, 0x00}},
      {"out_char 13", {0x0F, 0x0D, 0x00}},
      {"Out_Char '\\''", {0x0F, 0x27, 0x00}},
      {"OUT_CHAR '\\xB3'", {0x0F, 0xB3, 0x00}},
      // Unsigned, operand left out means 0
      {"INT_CONST 1234", {0x7F, 0xD2, 0x04}},
      {"INT_CONST 0xFFFF", {0x7F, 0xFF, 0xFF}},
      {"INT_CONST 'c'", {0x7F, 0x63, 0x00}},
      {"QUIT", {0x5D, 0x00, 0x00}},
      {"SET_ON 0x0A", {0x4F, 0x0A, 0x00}},
      // Operators, functions and set flags by name (any case) or number
      {"BINARY_OP LE", {0x10, 0x19, 0x00}},
      {"binary_op add_macro", {0x10, 0x61, 0x00}},
      {"BINARY_OP 0x1B", {0x10, 0x1B, 0x00}},
      {"BINARY_OP 0x0109", {0x10, 0x09, 0x01}},
      {"UNARY_OP TRIM", {0x11, 0x09, 0x00}},
      {"UNARY_OP Not", {0x11, 0x00, 0x00}},
      {"UNARY_OP 12", {0x11, 0x0C, 0x00}},
      {"SET_ON EXACT", {0x4F, 0x0D, 0x00}},
      {"SET_OFF console", {0x50, 0x04, 0x00}},
      {"SET_OFF 29", {0x50, 0x1D, 0x00}},
      // Short
      {"SHORT_CONST ''", {0x7E, 0x00, 0x00}},
      {"SHORT_CONST 'A'", {0x7E, 0x41, 0x00}},
      {"SHORT_CONST 'AB'", {0x7E, 0x42, 0x41}},
      {"SHORT_CONST .T.", {0x7E, 0x80, 0x01}},
      {"SHORT_CONST .f.", {0x7E, 0x80, 0x00}},
      {"SHORT_CONST 0x1234", {0x7E, 0x34, 0x12}},
      // None
      {"RETURN", {0x5F, 0x00, 0x00}},
      {"RETURN 7", {0x5F, 0x07, 0x00}},
      // Distance as a number
      {"JUMP -1", {0x05, 0xFF, 0xFF}},
      {"JUMP 1", {0x05, 0x01, 0x00}},
      {"JUMP -32768", {0x05, 0x00, 0x80}},
      {"SCOPE_STEP 32767", {0x58, 0xFF, 0x7F}},
      // Built-in forms: opcode bits 3-6 hold value bits 16-19
      {"CALL 0x12345", {0x88, 0x45, 0x23}},
      {"CALL 0xFFFFF", {0xF8, 0xFF, 0xFF}},
      {"FORMAT 0x30010", {0x9A, 0x10, 0x00}},
      {"format 7", {0x82, 0x07, 0x00}},
      // Anything at all
      {".raw 0x83 0x1234", {0x83, 0x34, 0x12}},
      {".RAW 0xFF -1", {0xFF, 0xFF, 0xFF}},
      {".raw 0x01 0", {0x01, 0x00, 0x00}},
      // Leading address, comment
      {"0000 EOF ; end of file?", {0x75, 0x00, 0x00}},
      {"000000\tINT_CONST\t5", {0x7F, 0x05, 0x00}},
  };
  for (const LineCase& c : cases) {
    Assembly a = assemble_ok(c.source);
    EXPECT_EQ(a.code, c.code) << c.source;
    EXPECT_TRUE(a.literals.empty()) << c.source;
  }
}

TEST(DcodeAssemble, EmptyProgramGivesEmptyFiles) {
  // A label takes no space of its own, so a program with just a label is as empty as one with just
  // comments.
  for (const char* source : {"", "\n", "; nothing\n\n   \n", "only_a_label:\n"}) {
    Assembly a = assemble_ok(source);
    EXPECT_TRUE(a.code.empty()) << source;
    EXPECT_TRUE(a.literals.empty()) << source;
  }
}

TEST(DcodeAssemble, LabelsGiveDistancesAndAddresses) {
  // Jumps store the distance in instructions counted from the jump itself: from 1 to "done" at 4
  // is 3, and from 3 back to "top" is -3, or 0xFFFD. CALL and FORMAT store the target's address,
  // here 5. "sub" stands on its own line and binds to the next instruction, so it shares address 5
  // with "other" and the last jump has distance 0.
  const std::string source =
      "top:  NOP_04\n"
      "      JUMP_IF_FALSE done   ; 1 -> 4\n"
      "      CALL sub             ; 2 -> 5\n"
      "      JUMP top             ; 3 -> 0\n"
      "done: FORMAT sub\n"
      "sub:\n"
      "other: JUMP sub\n";
  Assembly a = assemble_ok(source);
  EXPECT_EQ(a.code, (Bytes{0x04, 0x00, 0x00, 0x02, 0x03, 0x00, 0x80, 0x05, 0x00,
                           0x05, 0xFD, 0xFF, 0x82, 0x05, 0x00, 0x05, 0x00, 0x00}));
}

TEST(DcodeAssemble, LabelsAreCaseSensitiveNamesAreNot) {
  // If label case were folded, the second line would define the same label twice. Kept apart, the
  // two jumps cross over with distances +1 and -1.
  Assembly a = assemble_ok("Loop: jump loop\nloop: JuMp Loop\n");
  EXPECT_EQ(a.code, (Bytes{0x05, 0x01, 0x00, 0x05, 0xFF, 0xFF}));
}

// ---- Literals -----------------------------------------------------------

struct LiteralCase {
  const char* source;
  Bytes file;
};

TEST(DcodeLiteral, Encodings) {
  // A string folds its first character into the lead byte with bit 7 set: 'H' is 0x48 and becomes
  // 0xC8. From 0x7F upwards the lead byte is 0xFF and the character follows whole. A number starts
  // with its count of decimals, then 0x80 plus its count of integer digits, with 0x40 added for
  // zero; 12.50 gives 02 82 and the digits 1250. Both kinds end in a 0 byte, while a bracketed
  // list is taken as it stands.
  const LiteralCase cases[] = {
      {"PUSH \"Hello\"", {0xC8, 'e', 'l', 'l', 'o', 0}},
      {"PUSH \"A\"", {0xC1, 0}},
      {"PUSH \"a\\\\b\\\"c\"", {0xE1, '\\', 'b', '"', 'c', 0}},
      {"PUSH \"\\x7E!\"", {0xFE, '!', 0}},
      {"PUSH \"\\x7F\"", {0xFF, 0x7F, 0}},
      {"PUSH \"\\xB0AB\"", {0xFF, 0xB0, 'A', 'B', 0}},
      {"PUSH \"x\\xFF\"", {0xF8, 0xFF, 0}},
      {"PUSH 12.50", {0x02, 0x82, '1', '2', '5', '0', 0}},
      {"PUSH 0.05", {0x02, 0x80, '0', '5', 0}},
      {"PUSH .5", {0x01, 0x80, '5', 0}},
      {"PUSH 0", {0x00, 0xC0, 0}},
      {"PUSH 0.00", {0x02, 0xC0, '0', '0', 0}},
      {"PUSH 007", {0x00, 0x81, '7', 0}},
      {"PUSH 65536", {0x00, 0x85, '6', '5', '5', '3', '6', 0}},
      {"PUSH [0x02, 0x82, 0x31, 0x32, 0x35, 0x30, 0x00]", {0x02, 0x82, '1', '2', '5', '0', 0}},
      {"PUSH ['A', 0x42]", {'A', 'B'}},
  };
  for (const LiteralCase& c : cases) {
    Assembly a = assemble_ok(c.source);
    // The only literal of a program lands at offset 0, so the code is the same for every case and
    // just the literal file differs.
    EXPECT_EQ(a.code, (Bytes{0x81, 0x00, 0x00})) << c.source;
    EXPECT_EQ(a.literals, c.file) << c.source;
  }
}

TEST(DcodeLiteral, SixtyThreeDigitsEachSideAndNoMore) {
  const std::string digits63(63, '9');
  Assembly a = assemble_ok("PUSH " + digits63 + "." + digits63);
  // Two count bytes, 126 digits and the terminator.
  ASSERT_EQ(a.literals.size(), 2u + 126u + 1u);
  EXPECT_EQ(a.literals[0], 63);
  EXPECT_EQ(a.literals[1], 0x80 | 63);
  // One source has 64 integer digits and the other 64 decimals, so each side's limit is tested one
  // past its end.
  for (const std::string& bad : {"PUSH 1" + digits63, "PUSH 1." + digits63 + "0"}) {
    Assembly b = asm_assemble(bad);
    ASSERT_EQ(b.errors.size(), 1u) << bad;
    EXPECT_NE(b.errors[0].message.find("63"), std::string::npos) << errors_of(b);
  }
}

TEST(DcodeLiteral, ExplicitOffsetUsesAllTwentyBits) {
  Assembly a = assemble_ok("PUSH @0x12345 \"x\"");
  // Offset bits 16-19 are 1, which turns the push opcode 0x81 into 0x81 | 1 << 3 = 0x89; the low
  // sixteen bits 0x2345 follow as 45 23.
  EXPECT_EQ(a.code, (Bytes{0x89, 0x45, 0x23}));
  ASSERT_EQ(a.literals.size(), 0x12347u);
  EXPECT_EQ(a.literals[0x12345], 0xF8);
  EXPECT_EQ(a.literals[0x12346], 0x00);
  // The gap in front of an explicit offset is filled with 0 bytes.
  EXPECT_EQ(a.literals[0x12344], 0x00);
}

TEST(DcodeLiteral, IdenticalLiteralsAreShared) {
  Assembly a = assemble_ok("PUSH \"abc\"\nPUSH 1.5\nPUSH \"abc\"\nPUSH 1.5\nPUSH [0xE1, 0x62, 0x63, 0x00]\n");
  // Sharing goes by encoded bytes and not by spelling: the bracketed list equals the encoding of
  // "abc" and reuses offset 0. "abc" takes four bytes, so 1.5 starts at 4.
  EXPECT_EQ(a.code, (Bytes{0x81, 0, 0, 0x81, 4, 0, 0x81, 0, 0, 0x81, 4, 0, 0x81, 0, 0}));
  EXPECT_EQ(a.literals, (Bytes{0xE1, 'b', 'c', 0, 0x01, 0x81, '1', '5', 0}));
}

TEST(DcodeLiteral, ExplicitOffsetsComeFirstAutomaticOnesAfterTheHighestEnd) {
  Assembly a = assemble_ok("PUSH \"ab\"\nPUSH @0x00010 \"xy\"\nPUSH \"ab\"\nPUSH \"xy\"\nPUSH @0x00004 \"q\"\n");
  // "ab" goes after 0x10 + 3; "xy" is shared with the explicit one.
  EXPECT_EQ(a.code, (Bytes{0x81, 0x13, 0, 0x81, 0x10, 0, 0x81, 0x13, 0, 0x81, 0x10, 0, 0x81, 0x04, 0}));
  // The size is 0x13 plus the three bytes of "ab". Starting from zeros covers the gaps and the
  // terminators, so only the other bytes are set below.
  Bytes expected(0x16, 0);
  expected[0x04] = 0xF1;
  expected[0x10] = 0xF8, expected[0x11] = 'y';
  expected[0x13] = 0xE1, expected[0x14] = 'b';
  EXPECT_EQ(a.literals, expected);
}

TEST(DcodeLiteral, OverlapsThatAgreeAreAllowed) {
  // The second literal is the tail of the first: the bytes agree.
  Assembly a = assemble_ok("PUSH @0x00000 \"Hello\"\nPUSH @0x00003 [0x6C, 0x6F, 0x00]\n");
  // Offsets 3 to 5 already hold 'l', 'o' and the terminator, so the second literal adds nothing to
  // the file. Bytes that disagree are an error instead; the error table has "cd" placed over "ab".
  EXPECT_EQ(a.literals, (Bytes{0xC8, 'e', 'l', 'l', 'o', 0}));
  EXPECT_EQ(a.code, (Bytes{0x81, 0, 0, 0x81, 3, 0}));
}

struct WindowCase {
  uint32_t end_before;  // highest end before the literal
  size_t length;        // encoded length, terminator included
  uint32_t offset;      // where it lands
};

TEST(DcodeLiteral, AutomaticPlacementKeepsEachLiteralInOneWindow) {
  // Windows start at multiples of 2048 and are 2304 bytes long, so neighbours overlap by 256
  // bytes. A literal may stay at the highest end if offset mod 2048 plus length is at most 2304;
  // otherwise it moves to the next multiple of 2048. For 6101 and 300 that is 2005 + 300 = 2305,
  // one too many, so it goes to 6144.
  const WindowCase cases[] = {
      {2047, 257, 2047},  // ends exactly at the window's last byte
      {2047, 258, 2048},  // one byte more: next window
      {0, 2304, 0},
      {1, 2304, 2048},
      {2048, 2304, 2048},
      {4300, 300, 4300},
      {6100, 300, 6100},  // 6100 mod 2048 = 2004; 2004 + 300 = 2304
      {6101, 300, 6144},
      {6143, 2, 6143},
  };
  for (const WindowCase& c : cases) {
    std::string source;
    if (c.end_before > 0) {
      // A one-byte literal that ends at end_before.
      char line[64];
      // Brackets add no terminator, so this single byte at end_before - 1 makes the highest end
      // exactly end_before. A quoted filler would end one byte later and shift every boundary
      // case.
      std::snprintf(line, sizeof line, "PUSH @0x%05X [0x01]\n", c.end_before - 1);
      source += line;
    }
    // The first character shares its byte with the marker bit and the terminator adds one, so
    // length - 1 characters encode to exactly length bytes.
    source += "PUSH \"" + std::string(c.length - 1, 'z') + "\"\n";
    Assembly a = assemble_ok(source);
    ASSERT_EQ(a.code.size(), c.end_before > 0 ? 6u : 3u);
    // The push under test is the last instruction, whether or not a filler push comes before it.
    const uint8_t* push = &a.code[a.code.size() - 3];
    const uint32_t offset = form_value(push[0], static_cast<uint16_t>(push[1] | push[2] << 8));
    EXPECT_EQ(offset, c.offset) << c.end_before << " + " << c.length;
    EXPECT_EQ(a.literals.size(), offset + c.length);
    EXPECT_EQ(a.literals[offset], 0xFA);
    EXPECT_EQ(a.literals.back(), 0);
  }
}

TEST(DcodeLiteral, LongerThanAWindowIsAnError) {
  // 2304 characters plus the terminator make 2305 bytes, which cannot fit even from the start of a
  // window. An explicit offset of 0 does not lift the limit.
  for (const std::string& source : {"PUSH \"" + std::string(2304, 'z') + "\"",
                                    "PUSH @0x00000 \"" + std::string(2304, 'z') + "\""}) {
    Assembly a = asm_assemble(source);
    ASSERT_EQ(a.errors.size(), 1u);
    EXPECT_EQ(a.errors[0].line, 1);
    EXPECT_NE(a.errors[0].message.find("2305 bytes"), std::string::npos) << errors_of(a);
  }
}

TEST(DcodeLiteral, SourceTextOnlyForCanonicalBytes) {
  struct Case {
    Bytes bytes;
    const char* text;  // nullptr: no source text gives these bytes
  };
  // A text is given only if assembling it yields the same bytes again. FF 41 00 would read as "A",
  // but "A" assembles to C1 00, so the answer there is no text.
  const Case cases[] = {
      {{0xC8, 'i', 0}, "\"Hi\""},
      {{0xFF, 0xB0, 'A', 0}, "\"\\xB0A\""},
      {{0xDC, '"', 0x0D, 0}, "\"\\\\\\\"\\x0D\""},
      {{0x02, 0x82, '1', '2', '5', '0', 0}, "12.50"},
      {{0x00, 0xC0, 0}, "0"},
      {{0x02, 0x80, '0', '5', 0}, "0.05"},
      {{0xFF, 'A', 0}, nullptr},              // 'A' needs no escape
      {{0x80, 0}, nullptr},                   // first character 0
      {{0x42, 0x82, '1', '2', 0}, nullptr},   // bit 6 of the decimal count
      {{0x00, 0x82, '0', '7', 0}, nullptr},   // leading zero
      {{0x00, 0x81, '1', '2', 0}, nullptr},   // digit count disagrees
      {{0x00, 0x81, 'x', 0}, nullptr},        // not a digit
      {{0x00, 0x80, 0}, nullptr},             // zero without its zero bit
      {{0xC1}, nullptr},                      // no terminator
  };
  for (const Case& c : cases) {
    std::optional<std::string> text = lit_source_text(c.bytes);
    if (c.text) {
      ASSERT_TRUE(text.has_value()) << c.text;
      EXPECT_EQ(*text, c.text);
    } else {
      EXPECT_FALSE(text.has_value()) << text.value_or("");
    }
  }
}

// Literals placed in random order, sizes and offsets, checked against a
// plain model: every literal's bytes at its offset, automatic ones whole in
// one window, and the pool's own invariants.
TEST(DcodeLiteral, PoolAgreesWithModel) {
  // The fixed seed makes the engine repeat the same numbers in each run, although
  // uniform_int_distribution may map them differently in another standard library.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    LiteralPool pool;
    std::vector<std::pair<uint32_t, Bytes>> placed;
    Bytes model;
    for (int n = 0; n < 60; ++n) {
      // About one literal in four may be up to a full window long; the rest stay at 40 bytes or
      // less, so that both window moves and dense packing occur.
      const size_t length = std::uniform_int_distribution<size_t>(1, rng() % 4 == 0 ? 2304 : 40)(rng);
      Bytes literal(length);
      for (auto& b : literal) b = static_cast<uint8_t>(1 + rng() % 3);  // few values: many repeats
      if (!placed.empty() && rng() % 5 == 0) literal = placed[rng() % placed.size()].second;
      uint32_t offset;
      if (rng() % 3 == 0) {
        // Explicit literals start at or after the current end, so they never conflict with bytes
        // already placed. Gaps stay below 3000 bytes, which keeps sixty literals well inside
        // twenty-bit offsets.
        offset = static_cast<uint32_t>(model.size() + rng() % 3000);
        pool.place_at(offset, literal, n + 1);
      } else {
        // The pool may answer with the offset of bytes it already holds, so the result can lie
        // anywhere up to or beyond the current end.
        offset = pool.place(literal, n + 1);
        EXPECT_TRUE(lit_fits_window(offset, literal.size())) << offset << " + " << literal.size();
      }
      // A shared literal lies within the model and must not shrink it, so the model only grows.
      // The copy then rewrites equal bytes; a wrongly shared offset would change the model and
      // make the comparison after the loop fail.
      if (model.size() < offset + literal.size()) model.resize(offset + literal.size(), 0);
      std::copy(literal.begin(), literal.end(), model.begin() + offset);
      placed.emplace_back(offset, literal);
      // An empty string means that the invariants hold. Checking after each placement stops the
      // test at the first step that breaks one.
      ASSERT_EQ(pool.check_invariants(), "");
    }
    EXPECT_EQ(pool.bytes(), model);
    for (const auto& [offset, literal] : placed)
      EXPECT_TRUE(std::equal(literal.begin(), literal.end(), pool.bytes().begin() + offset));
  }
}

// ---- Errors -------------------------------------------------------------

struct ErrorCase {
  std::string source;
  int line;
  const char* message;  // a part of the message
};

TEST(DcodeAssemble, ErrorsNameTheLine) {
  // Each source is built to give exactly one diagnostic, so a case also fails if its error sets
  // off a second message. In the overlap case "ab" fills 0x10 to 0x12 and "cd" disagrees with it
  // at 0x11.
  const ErrorCase cases[] = {
      {"JUMP nowhere", 1, "JUMP: undefined label 'nowhere'"},
      {"\n\nFOO 1", 3, "unknown instruction 'FOO'"},
      {"NOP_04\n5 NOP_04", 2, "needs at least 4 digits"},
      {"INT_CONST 70000", 1, "70000 is out of range 0..65535"},
      {"INT_CONST -1", 1, "out of range 0..65535"},
      {"INT_CONST 123456789012345678901234567890", 1, "out of range 0..65535"},
      {"INT_CONST loop", 1, "'loop' is not a number"},
      {"OUT_CHAR 'AB'", 1, "'AB' is not a character or a number"},
      {"JUMP 40000", 1, "out of range -32768..32767"},
      {"CALL 0x100000", 1, "out of range 0..1048575"},
      {".raw 0x100 0", 1, "out of range 0..255"},
      {".raw 0x83", 1, "expected an opcode byte and an operand"},
      {"RETURN 1 2", 1, "one operand expected"},
      {"SHORT_CONST 'ABC'", 1, "at most two characters"},
      {"SHORT_CONST", 1, "missing operand"},
      {"PUSH \"\"", 1, "at least one character and no 0 byte"},
      {"PUSH \"a\\x00b\"", 1, "at least one character and no 0 byte"},
      {"PUSH 1.2.3", 1, "unsigned decimal digits"},
      {"PUSH -5", 1, "unsigned decimal digits"},
      {"PUSH 0x10", 1, "unsigned decimal digits"},
      {"PUSH", 1, "missing literal"},
      {"PUSH @", 1, "missing literal offset"},
      {"PUSH [0x41 0x42]", 1, "separated by commas"},
      {"PUSH [0x41, 0x42", 1, "missing ']'"},
      {"PUSH [0x141]", 1, "out of range 0..255"},
      {"PUSH []", 1, "empty literal needs an explicit @offset"},
      {"PUSH \"a\" \"b\"", 1, "unexpected '"},
      {"PUSH @0x10 \"ab\"\nPUSH @0x11 \"cd\"", 2, "overlaps the literal of line 1 at 0x00011"},
      {"x: NOP_04\nx: NOP_04", 2, "label 'x' is already defined on line 1"},
      {"NOP_04\n0000 NOP_04", 2, "address 0000 does not match the actual address 000001"},
      {"0000", 1, "needs an instruction after it"},
      {"OUT_CHAR \"abc", 1, "missing closing \""},
      {"OUT_CHAR 'a", 1, "missing closing '"},
      {"OUT_CHAR '\\q'", 1, "unknown escape '\\q'"},
      {"1abc: NOP_04", 1, "must start with a letter or _"},
      {"OUT_CHAR 'A' # x", 1, "unexpected character '#'"},
      {std::string("NOP_04 \x01"), 1, "unexpected byte 0x01"},
      {"'A'", 1, "expected an instruction name"},
      {"BINARY_OP LESS", 1, "'LESS' is not an operator name"},
      {"UNARY_OP UPPER 1", 1, "one operand expected"},
      {"SET_ON NOSUCH", 1, "'NOSUCH' is not a set flag name"},
      {"SET_ON 0x10000", 1, "out of range 0..65535"},
  };
  for (const ErrorCase& c : cases) {
    Assembly a = asm_assemble(c.source);
    ASSERT_EQ(a.errors.size(), 1u) << c.source << "\n" << errors_of(a);
    EXPECT_EQ(a.errors[0].line, c.line) << c.source;
    EXPECT_NE(a.errors[0].message.find(c.message), std::string::npos)
        << c.source << "\n got: " << a.errors[0].message << "\n want: " << c.message;
    // One error discards everything, including lines that assembled well, as with the first of the
    // two NOP_04 lines under a repeated label.
    EXPECT_TRUE(a.code.empty() && a.literals.empty()) << c.source;
  }
}

TEST(DcodeAssemble, EveryErrorIsReportedInLineOrder) {
  Assembly a = asm_assemble("JUMP later\nBAD\nINT_CONST 1\nlater: PUSH \"\"\nJUMP gone\n");
  ASSERT_EQ(a.errors.size(), 3u) << errors_of(a);
  EXPECT_EQ(a.errors[0].line, 2);
  EXPECT_EQ(a.errors[1].line, 4);
  EXPECT_EQ(a.errors[2].line, 5);
  // The unknown instruction still takes its address: "later" is 3.
  Assembly b = asm_assemble("BAD\nJUMP x\nx: NOP_04\n0003 NOP_04\n");
  // BAD counts as instruction 0, which puts the last line at 3 as written. If it took no address,
  // the address check would report a second error.
  EXPECT_EQ(b.errors.size(), 1u) << errors_of(b);
}

TEST(DcodeAssemble, DistanceReachIsSixteenBitsSigned) {
  std::string source = "a: NOP_04\n";
  // With the line for "a" this makes 32768 instructions, at addresses 0 to 32767, so an appended
  // jump sits at 32768.
  for (int i = 0; i < 32767; ++i) source += "NOP_04\n";
  // The jump is 32768 instructions after a: -32768 reaches, +32768 does not.
  Assembly near = asm_assemble(source + "JUMP a\n");
  EXPECT_TRUE(near.errors.empty()) << errors_of(near);
  Assembly far = asm_assemble(source + "NOP_04\nJUMP a\n");
  ASSERT_EQ(far.errors.size(), 1u);
  EXPECT_EQ(far.errors[0].line, 32770);
  EXPECT_NE(far.errors[0].message.find("-32769 instructions away"), std::string::npos) << errors_of(far);
}

// ---- Listings -----------------------------------------------------------

struct ListCase {
  Bytes code;
  Bytes literals;
  const char* line;  // the one instruction line, blanks collapsed
};

TEST(DcodeList, OperandsInTheirShapesForm) {
  // An operand is written symbolically only if that form assembles back to the same value. 0x4100
  // stays a number because 'A' would give 0x0041. JUMP -5 from instruction 0 has no target in the
  // file and stays a distance, while JUMP 0 points at itself and gets a label. CALL 74565 is
  // 0x12345, far outside a file of one instruction.
  const ListCase cases[] = {
      {{0x0F, 0x41, 0x00}, {}, "OUT_CHAR 'A'"},
      {{0x0F, 0x0D, 0x00}, {}, "OUT_CHAR 13"},
      {{0x0F, 0x27, 0x00}, {}, "OUT_CHAR 39"},
      {{0x7F, 0xD2, 0x04}, {}, "INT_CONST 1234"},
      {{0x10, 0x1C, 0x00}, {}, "BINARY_OP LT"},
      {{0x10, 0x61, 0x00}, {}, "BINARY_OP ADD_MACRO"},
      {{0x10, 0x09, 0x00}, {}, "BINARY_OP 9"},
      {{0x10, 0x1B, 0x01}, {}, "BINARY_OP 283"},
      {{0x11, 0x06, 0x00}, {}, "UNARY_OP LEN"},
      {{0x11, 0x0C, 0x00}, {}, "UNARY_OP 12"},
      {{0x4F, 0x0F, 0x00}, {}, "SET_ON RAW"},
      {{0x50, 0x1D, 0x00}, {}, "SET_OFF 29"},
      {{0x7E, 0x00, 0x00}, {}, "SHORT_CONST ''"},
      {{0x7E, 0x42, 0x41}, {}, "SHORT_CONST 'AB'"},
      {{0x7E, 0x80, 0x01}, {}, "SHORT_CONST .T."},
      {{0x7E, 0x80, 0x00}, {}, "SHORT_CONST .F."},
      {{0x7E, 0x00, 0x41}, {}, "SHORT_CONST 0x4100"},
      {{0x5F, 0x00, 0x00}, {}, "RETURN"},
      {{0x5F, 0x09, 0x00}, {}, "RETURN 9"},
      {{0x05, 0xFB, 0xFF}, {}, "JUMP -5"},
      {{0x05, 0x00, 0x00}, {}, "JUMP L000000"},
      {{0x88, 0x45, 0x23}, {}, "CALL 74565"},
      {{0x9A, 0x10, 0x00}, {}, "FORMAT 196624"},
      {{0x84, 0x34, 0x12}, {}, ".raw 0x84 0x1234"},
      {{0xFF, 0xFF, 0xFF}, {}, ".raw 0xFF 0xFFFF"},
      {{0x81, 0x00, 0x00}, {0xC8, 'i', 0}, "PUSH @0x00000 \"Hi\""},
      {{0x81, 0x01, 0x00}, {0, 0x00, 0xC0, 0}, "PUSH @0x00001 0"},
      {{0x81, 0x00, 0x00}, {0xFF, 'A', 0}, "PUSH @0x00000 [0xFF, 0x41, 0x00]"},
  };
  for (const ListCase& c : cases) {
    Listing l = dis_listing(c.code, c.literals);
    const std::vector<std::string> lines = instruction_lines(l.text);
    ASSERT_EQ(lines.size(), 1u) << l.text;
    EXPECT_EQ(lines[0], c.line);
    // The streamed part is evaluated only when the expectation fails, which means there is at
    // least one note to index.
    EXPECT_TRUE(l.notes.empty()) << l.notes[0].message;
    Assembly back = assemble_ok(l.text);
    EXPECT_EQ(back.code, c.code) << l.text;
  }
}

TEST(DcodeList, LabelsBeforeTargetsOnly) {
  Assembly a = assemble_ok(
      "start: JUMP_IF_FALSE end\n"
      "       CALL sub\n"
      "end:   QUIT\n"
      "sub:   FORMAT sub\n"
      "       RETURN\n");
  Listing l = dis_listing(a.code, a.literals);
  // The whole text is compared, so address width and column padding are pinned too. "start" leaves
  // no trace because nothing refers to it. QUIT shows its 0 operand, whereas RETURN leaves a 0
  // out.
  EXPECT_EQ(l.text,
            "000000  JUMP_IF_FALSE L000002\n"
            "000001  CALL          L000003\n"
            "L000002:\n"
            "000002  QUIT          0\n"
            "L000003:\n"
            "000003  FORMAT        L000003\n"
            "000004  RETURN\n");
}

TEST(DcodeList, AssembledProgramListsBackToTheSameFiles) {
  std::string source =
      "       PUSH \"Hello, world\"\n"
      "       PUSH 12.50\n"
      "       PUSH @0x01234 \"x\"\n"
      "       PUSH 0\n"
      "       PUSH \"\\xB0 degrees\"\n"
      "       PUSH [0x41, 0x42]\n";  // no terminator: reads on into what follows
  // Twelve different strings of 200 to 607 bytes, about 4800 in all, come after the explicit
  // literal at 0x1234 and so run past the window starts at 6144 and 8192.
  for (int i = 0; i < 12; ++i) source += "PUSH \"" + std::string(200 + 37 * i, static_cast<char>('a' + i)) + "\"\n";
  // Adds a literal to be shared, a jump to a label, a call target outside the program and a raw
  // instruction, so that each must survive the round trip.
  source += "PUSH \"Hello, world\"\nloop: OUT_CHAR 13\nJUMP loop\nCALL 0x54321\n.raw 0x9B 7\n";
  Assembly a = assemble_ok(source);
  Listing l = dis_listing(a.code, a.literals);
  EXPECT_TRUE(l.notes.empty()) << l.notes[0].message;
  Assembly back = assemble_ok(l.text);
  EXPECT_EQ(back.code, a.code);
  // The listing gives each push its explicit offset, so nothing is placed anew. The unterminated
  // pair 41 42 comes back longer, running into the next string, and is accepted because the
  // overlapping bytes agree.
  EXPECT_EQ(back.literals, a.literals);
  // Listing the listing changes nothing.
  EXPECT_EQ(dis_listing(back.code, back.literals).text, l.text);
}

// ---- Damaged files ------------------------------------------------------

TEST(DcodeList, TruncatedCodeFile) {
  const Bytes code = {0x0F, 0x41, 0x00, 0x5D, 0x00, 0x00, 0x05, 0x01};
  Listing l = dis_listing(code, {});
  EXPECT_EQ(instruction_lines(l.text), (std::vector<std::string>{"OUT_CHAR 'A'", "QUIT 0"}));
  ASSERT_EQ(l.notes.size(), 1u);
  // The note carries the index the incomplete instruction would have had: two whole ones, 0 and 1,
  // come before it.
  EXPECT_EQ(l.notes[0].instruction, 2u);
  EXPECT_NE(l.notes[0].message.find("2 bytes after the last whole instruction: 0x05 0x01"), std::string::npos);
  EXPECT_NE(l.text.find("; 2 bytes after"), std::string::npos);
  // The leftover bytes appear only in a comment, so assembling the listing gives back the six
  // whole bytes and not all eight.
  EXPECT_EQ(assemble_ok(l.text).code, Bytes(code.begin(), code.begin() + 6));
}

struct DamageCase {
  Bytes code;
  Bytes literals;
  const char* line;
  const char* note;
};

TEST(DcodeList, DamagedLiterals) {
  Bytes window(4096, 'w');  // no 0 byte anywhere
  // An offset past the end lists as an empty literal, which is legal only with an explicit offset
  // and still keeps the operand. In the last case offset 0x7FF lies in the window that ends at
  // 2304, and no 0 byte is met before that end.
  const DamageCase cases[] = {
      {{0x81, 0x10, 0x00}, {0xC1, 0}, "PUSH @0x00010 []", "past the end of the literal file (2 bytes)"},
      {{0xF9, 0xFF, 0xFF}, {}, "PUSH @0xFFFFF []", "past the end of the literal file (0 bytes)"},
      {{0x81, 0x01, 0x00}, {0xC1, 0, 0xC2, 'x'}, "PUSH @0x00001 [0x00, 0xC2, 0x78]", "runs past the end"},
      {{0x81, 0x00, 0x00}, {0xFF}, "PUSH @0x00000 [0xFF]", "runs past the end"},
      {{0x81, 0xFF, 0x07}, window, nullptr, "crosses the end of its 2304-byte window"},
  };
  for (const DamageCase& c : cases) {
    Listing l = dis_listing(c.code, c.literals);
    const std::vector<std::string> lines = instruction_lines(l.text);
    ASSERT_EQ(lines.size(), 1u) << l.text;
    if (c.line) {
      // Only the start of the line is compared, because further text may follow the literal.
      EXPECT_EQ(lines[0].substr(0, std::strlen(c.line)), c.line);
    }
    ASSERT_EQ(l.notes.size(), 1u) << l.text;
    EXPECT_EQ(l.notes[0].instruction, 0u);
    EXPECT_NE(l.notes[0].message.find(c.note), std::string::npos) << l.notes[0].message;
    // Each note also stands in the listing behind a ';', so the assembler skips it and the text
    // still assembles.
    EXPECT_NE(l.text.find(std::string("; ") + l.notes[0].message), std::string::npos) << l.text;
    Assembly back = assemble_ok(l.text);
    EXPECT_EQ(back.code, c.code) << l.text;
  }
  // The window case lists the 257 bytes from 0x7FF to the window's end.
  Listing l = dis_listing(Bytes{0x81, 0xFF, 0x07}, window);
  Assembly back = assemble_ok(l.text);
  // 2047 + 257 = 2304, less than the 4096 bytes put in: just the code file comes back whole, while
  // the literal file ends with the last byte listed.
  EXPECT_EQ(back.literals.size(), 0x7FFu + 257u);
}

// Any bytes at all list without a crash and assemble back to the same code
// file, whatever the literal file holds.
TEST(DcodeList, ArbitraryFilesRoundTripTheCodeFile) {
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    const size_t instructions = rng() % 60;
    // Every seventh round may add one or two stray bytes, so incomplete last instructions are met
    // as well.
    Bytes code(instructions * 3 + (round % 7 == 0 ? rng() % 3 : 0));
    for (auto& b : code) b = static_cast<uint8_t>(rng());
    // Keep literal pushes mostly inside a small literal file so that they
    // meet real and broken literals rather than only the end of the file.
    for (size_t i = 0; i + 2 < code.size(); i += 3)
      if (rng() % 2 == 0) {
        // One push in four gets random high offset bits, most of which point far past the end of
        // the literal file.
        code[i] = static_cast<uint8_t>(0x81 | (rng() % 4 == 0 ? (rng() % 16) << 3 : 0));
        // A high operand byte below 16 keeps the low sixteen bits under 4096, within reach of a
        // literal file of up to 5999 bytes.
        code[i + 2] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 16);
      }
    Bytes literals(rng() % 6000);
    // Extra 0 bytes, about one in five, let many literals end early; purely random bytes would
    // seldom hold a terminator.
    for (auto& b : literals) b = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng());
    Listing l = dis_listing(code, literals);
    Assembly back = asm_assemble(l.text);
    ASSERT_TRUE(back.errors.empty()) << "round " << round << ": line " << back.errors[0].line << ": "
                                     << back.errors[0].message;
    // Stray trailing bytes are left out of the comparison because the listing turns them into a
    // comment. The literal file is not compared.
    EXPECT_EQ(back.code, Bytes(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(instructions * 3)))
        << "round " << round;
  }
}

// Every name of the operator, function and flag lists assembles to its own
// value and lists back as itself.
TEST(DcodeList, EveryOperatorFunctionAndFlagByName) {
  struct Named {
    uint8_t opcode;
    uint16_t value;
    std::string name;
  };
  std::vector<Named> all;
  for (const BinaryOpRow& r : kBinaryOps) all.push_back({OP_BINARY_OP, r.code, r.name});
  for (const UnaryOpRow& r : kUnaryOps) all.push_back({OP_UNARY_OP, r.number, r.name});
  for (const SetFlagRow& r : kSetFlags) {
    // Both opcodes take the same flag names, so each flag is tried under each of them.
    all.push_back({OP_SET_ON, r.number, r.name});
    all.push_back({OP_SET_OFF, r.number, r.name});
  }
  for (const Named& n : all) {
    const std::string line = std::string(kOpTable[n.opcode].name) + " " + n.name;
    const Bytes code = {n.opcode, static_cast<uint8_t>(n.value), static_cast<uint8_t>(n.value >> 8)};
    EXPECT_EQ(assemble_ok(line).code, code) << line;
    const std::vector<std::string> lines = instruction_lines(dis_listing(code, {}).text);
    ASSERT_EQ(lines.size(), 1u);
    // The assembler ignores case but the listing must match the table's spelling exactly. Two rows
    // of one table with the same value would fail here too, since the value can list under only
    // one name.
    EXPECT_EQ(lines[0], line);
  }
}

TEST(DcodeList, EveryTableOpcodeByName) {
  // Opcodes below 0x80 index kOpTable; those from 0x80 up are the built-in forms and have no entry
  // of their own here.
  for (int op = 0; op < 128; ++op) {
    // The operand 0x2A is not 0, so no shape may leave it out as a default. Taken as a distance or
    // an address it lies outside this file of one instruction, so no label line appears.
    const Bytes code = {static_cast<uint8_t>(op), 0x2A, 0x00};
    Listing l = dis_listing(code, {});
    const std::vector<std::string> lines = instruction_lines(l.text);
    ASSERT_EQ(lines.size(), 1u);
    // For a name without an operand, find returns npos and substr yields the whole line, so both
    // kinds compare correctly.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), kOpTable[op].name);
    EXPECT_EQ(assemble_ok(l.text).code, code) << l.text;
  }
}

}  // namespace
}  // namespace zev::dcode

// Memory files: SAVE of each type byte for byte, the LIKE and EXCEPT
// skeletons, RESTORE with and without ADDITIVE, values through a save and
// a restore, damaged files that restore what lies before the damage and
// end with the read error, the older table layout, DISPLAY MEMORY, and
// failed writes that leave the old file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/handlers.h"
#include "scratch_machine.h"
#include "values/decimal.h"

namespace zev::testing {
namespace {

// The left side is taken by value, so a chain such as record + record + kEnd grows a copy and
// leaves the operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field is always 11 bytes, filled up with zeros. The copy has no bounds check, so a name must
// not be longer than 11 characters.
Bytes name_bytes(const std::string& name) {
  Bytes b(11, 0);
  std::copy(name.begin(), name.end(), b.begin());
  return b;
}

// A 17-byte head and then the text: name at 0 to 10, type at 11 ('C' with the top bit set), width
// at 12 and the text's length again at 16. "xy" gives 19 bytes. The damage cases below patch bytes
// 11 and 16, so they depend on these offsets.
Bytes char_record(const std::string& name, const std::string& text) {
  const auto n = static_cast<uint8_t>(text.size());
  Bytes r = name_bytes(name) + Bytes{0xC3, n, 0x00, 0x64, 0x00, n};
  r.insert(r.end(), text.begin(), text.end());
  return r;
}

// Width, then the decimals byte and the six-byte form.
Bytes number_record(const std::string& name, uint8_t width, const Bytes& seven) {
  // In the six-byte form the first byte is 0x40 plus the power of ten of the first digit, with
  // 0x80 added for a negative number; the other five hold ten digits, two to a byte. 12.5 is 0x41
  // 0x12 0x50, and 0.05 is 0x3E 0x50.
  return name_bytes(name) + Bytes{0xCE, width, 0x00, 0x64} + seven;
}

// The value is the last byte of the 17, and nothing follows it.
Bytes logical_record(const std::string& name, bool value) {
  return name_bytes(name) + Bytes{0xCC, 0x00, 0x00, 0x64, 0x00, static_cast<uint8_t>(value ? 0xFF : 0x00)};
}

const Bytes kEnd = {0x1A};

class MemoryFiles : public ScratchMachine {
 protected:
  // Stores a value as STORE does: `kind` C, N (a number text) or L.
  void set(const std::string& name, char kind, const std::string& content) {
    // The type byte goes in front of the content, and var_store gets a pointer just past it. The
    // length passed counts neither the type byte nor the closing zero: "xy" is stored as C, x, y,
    // 0 with length 2.
    Bytes v;
    v.push_back(static_cast<uint8_t>(kind));
    v.insert(v.end(), content.begin(), content.end());
    v.push_back(0);
    std::string n = name;
    var_store(*m, v.data() + 1, n.data(), static_cast<int>(content.size()));
  }
  // "C:text", "N:number text" or "L:T"; "-" for no such variable.
  std::string value(const std::string& name) {
    const int e = var_find(m->vars, name.c_str());
    if (e < 0) return "-";
    uint8_t v[kStoredValueMax + 1];
    const int length = var_read(m->vars, e, v);
    // The top bit is masked off, so a type byte of 0xC3 compares as the plain letter 'C'.
    const uint8_t type = v[0] & 0x7F;
    std::string out(1, static_cast<char>(type));
    out += ':';
    if (type == 'N') {
      char text[kDecFormatMax + 1];
      const int n = dec_display_text(*m, v + 1, text);
      out.append(text, static_cast<size_t>(n));
    } else {
      // The length from var_read includes the type byte, which is already in the output, so the
      // content is one byte shorter.
      out.append(reinterpret_cast<char*>(v + 1), static_cast<size_t>(length - 1));
    }
    return out;
  }
  // Every variable as name=value, in table order.
  std::string all() {
    std::string out;
    // The search starts from -1, before the first entry, and goes on from the entry last found
    // until the result is negative.
    for (int e = var_next_used(m->vars, -1); e >= 0; e = var_next_used(m->vars, e)) {
      const std::string name = m->vars.entries[e].name;
      out += name + "=" + value(name) + " ";
    }
    return out;
  }
  // Mode 0 saves every variable, 1 those that match the skeleton and 2 those that do not. The
  // skeleton is pushed before the file name, and only when there is a mode, so the name is on top
  // of the stack in each case.
  void save(const std::string& file, int mode = 0, const std::string& skeleton = "") {
    if (mode != 0) push(skeleton);
    push(file);
    m->regs.operand = static_cast<uint16_t>(mode);
    op_save_to(*m);
  }
  void restore(const std::string& file, bool additive = false) {
    push(file);
    m->regs.operand = additive ? 1 : 0;
    op_restore_from(*m);
  }
};

TEST_F(MemoryFiles, SaveWritesEachTypeByteForByte) {
  struct Case {
    const char* what;
    char kind;
    std::string content;
    Bytes record;
  };
  // Twelve integer digits give 0x40 + 11 = 0x4B, and only the first ten digits are kept;
  // -123456789.5 gives 0x80 + 0x48 = 0xC8. Zero is six zero bytes but keeps its two decimals. A
  // 0xFF in a text is written as code 0, so both strings are built with an explicit length:
  // without it the expected one would end at its zero.
  const Case cases[] = {
      {"two characters", 'C', "xy", char_record("A", "xy")},
      {"code 0 in a text", 'C', std::string("a\xFF", 2), char_record("A", std::string("a\0", 2))},
      {"an empty text", 'C', "", char_record("A", "")},
      {"12.5", 'N', "12.5", number_record("A", 10, {1, 0x41, 0x12, 0x50, 0, 0, 0})},
      {"0.05", 'N', "0.05", number_record("A", 10, {2, 0x3E, 0x50, 0, 0, 0, 0})},
      {"twelve integer digits", 'N', "123456789012.34",
       number_record("A", 16, {2, 0x4B, 0x12, 0x34, 0x56, 0x78, 0x90})},
      {"-3", 'N', "-3", number_record("A", 10, {0, 0xC0, 0x30, 0, 0, 0, 0})},
      {"-123456789.5", 'N', "-123456789.5", number_record("A", 13, {1, 0xC8, 0x12, 0x34, 0x56, 0x78, 0x95})},
      {"zero", 'N', "0.00", number_record("A", 10, {2, 0, 0, 0, 0, 0, 0})},
      {"true", 'L', "T", logical_record("A", true)},
      {"false", 'L', "F", logical_record("A", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    var_clear_all(m->vars);
    set("a", c.kind, c.content);
    save("vars");
    EXPECT_EQ(read("VARS.MEM"), c.record + kEnd);
  }
  var_clear_all(m->vars);
  save("vars");
  EXPECT_EQ(read("VARS.MEM"), kEnd) << "no variables";
  // The listing is compared whole, so any other file left in the directory fails the test.
  EXPECT_EQ(listing(), "VARS.MEM\n") << "no work file left";
}

TEST_F(MemoryFiles, SkeletonsChooseTheVariables) {
  set("XA", 'C', "1");
  set("Z", 'C', "2");
  set("X", 'C', "3");
  set("XB1", 'C', "4");
  struct Case {
    int mode;
    const char* skeleton;
    Bytes file;
  };
  // Records come in the order the variables were stored, not by name. A skeleton matches in either
  // case, "?" also matches no character at all ("X?" takes X as well as XA), and a skeleton
  // without wildcards matches the whole name only.
  const Case cases[] = {
      {0, "", char_record("XA", "1") + char_record("Z", "2") + char_record("X", "3") + char_record("XB1", "4")},
      {1, "x*", char_record("XA", "1") + char_record("X", "3") + char_record("XB1", "4")},
      {2, "X*", char_record("Z", "2")},
      {1, "X?", char_record("XA", "1") + char_record("X", "3")},
      {2, "x", char_record("XA", "1") + char_record("Z", "2") + char_record("XB1", "4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.skeleton);
    EXPECT_EQ(error_line([&] { save("s", c.mode, c.skeleton); }), "no error");
    EXPECT_EQ(read("S.MEM"), c.file + kEnd);
  }
  // A refused skeleton leaves the old file as it was.
  const Bytes old = read("S.MEM");
  EXPECT_EQ(error_line([&] { save("s", 1, ""); }), "Null skeleton !");
  EXPECT_EQ(read("S.MEM"), old);
  EXPECT_EQ(listing(), "S.MEM\n");
}

TEST_F(MemoryFiles, RestoreWithAndWithoutAdditive) {
  write("F.MEM", char_record("B", "file") + logical_record("C", true) + kEnd);
  set("A", 'C', "mine");
  set("B", 'C', "mine");
  // ADDITIVE keeps A, which the file does not hold, and replaces B, which it does. The plain
  // restore after it drops A.
  restore("f", true);
  EXPECT_EQ(all(), "A=C:mine B=C:file C=L:T ");
  restore("f");
  EXPECT_EQ(all(), "B=C:file C=L:T ");
  // An empty name reads nothing; a missing file is the open error.
  restore("", true);
  EXPECT_EQ(all(), "B=C:file C=L:T ");
  EXPECT_EQ(error_line([&] { restore("nosuch", true); }), "Error opening file :  C:NOSUCH.MEM !");
}

TEST_F(MemoryFiles, ValuesComeBackFromASaveAndARestore) {
  struct Case {
    char kind;
    const char* stored;
    const char* back;
  };
  const Case cases[] = {
      {'N', "12.5", "N:12.5"},
      {'N', "12345678901.5", "N:12345678900.0"},  // ten significant digits are kept
      {'N', "-0.05", "N:-0.05"},
      {'N', "0.00", "N:0.00"},
      {'N', "1000000", "N:1000000"},
      {'C', "a\xFF" "b", "C:a\xFF" "b"},
      {'L', "F", "L:F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    var_clear_all(m->vars);
    set("V", c.kind, c.stored);
    save("r");
    // Without ADDITIVE the variables in memory go first, so the value compared must have come from
    // the file.
    restore("r");
    EXPECT_EQ(value("V"), c.back);
  }
}

TEST_F(MemoryFiles, ADamagedFileRestoresWhatComesBeforeTheDamage) {
  const Bytes good = char_record("A", "ok");
  Bytes truncated = char_record("B", "cut");
  // The full record is 20 bytes; 14 ends it inside the 17-byte head, before the text's length.
  truncated.resize(14);
  Bytes long_text = char_record("B", "abc");
  // The length byte now promises 200 characters where three follow.
  long_text[16] = 200;
  Bytes bad_type = char_record("B", "abc");
  bad_type[11] = 0xC4;
  struct Case {
    const char* what;
    Bytes after;  // what follows the good record
  };
  // The number cases each break one byte of a valid record: 0xC8 is 200 decimals, 0x7F is 0x40 +
  // 63 and so 64 integer digits, and the low half of 0x1A is the digit 10.
  const Case cases[] = {
      {"a truncated record", truncated},
      {"a text longer than the file", long_text},
      {"an unknown type", bad_type + kEnd},
      {"no end mark", {}},
      {"a decimals byte above 63", number_record("B", 10, {0xC8, 0x41, 0x12, 0x50, 0, 0, 0}) + kEnd},
      {"64 integer digits", number_record("B", 10, {0, 0x7F, 0x12, 0x50, 0, 0, 0}) + kEnd},
      {"a digit above 9", number_record("B", 10, {0, 0x41, 0x1A, 0x50, 0, 0, 0}) + kEnd},
  };
  std::string seen;
  // The reporter's first key: the variables before it clears them.
  p.on_key = [&] {
    // "?" means armed. The first key replaces it, so later keys of the same report cannot
    // overwrite the list with the cleared table.
    if (seen == "?") seen = all();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    var_clear_all(m->vars);
    seen = "?";
    const Bytes file = good + c.after;
    write("BAD.MEM", file);
    EXPECT_EQ(error_line([&] { restore("bad"); }), "Error reading file  : C:BAD.MEM !");
    EXPECT_EQ(seen, "A=C:ok ");
    EXPECT_EQ(read("BAD.MEM"), file);
  }
}

TEST_F(MemoryFiles, TheOlderTableLayoutIsRead) {
  // Slots of 16 bytes, a value area from 0x400; each slot names where its
  // value lies in the writer's memory, from 0x6400 at offset 0x400.
  auto slot = [](const std::string& name, uint8_t type, uint8_t width, uint16_t place, uint8_t decimals) {
    // The place is stored low byte first; 11 + 5 bytes make up the slot.
    return name_bytes(name) + Bytes{type, width, static_cast<uint8_t>(place & 0xFF), static_cast<uint8_t>(place >> 8),
                                    decimals};
  };
  // Offsets follow from the places: 0x6427 - 0x6400 + 0x400 = 0x427. A text there starts with its
  // length byte, while a number is the six-byte form alone, its decimals being in the slot.
  auto table_file = [&](const Bytes& slots) {
    Bytes f = slots;
    f.resize(0x400, 0);
    f.resize(0x500, 0);
    const Bytes text = {5, 'N', 'E', 'T', ' ', '3'};
    std::copy(text.begin(), text.end(), f.begin() + 0x427);
    const Bytes number = {0x41, 0x12, 0x50, 0, 0, 0};
    std::copy(number.begin(), number.end(), f.begin() + 0x40B);
    f[0x470] = 0xFF;
    f.push_back(0x1A);
    return f;
  };
  const Bytes used = slot("TERMS", 0xC3, 5, 0x6427, 0) + slot("SALES", 0xCE, 10, 0x640B, 2);
  // The all-zero slot in the middle shows that an empty slot is passed over and does not end the
  // table: FLAG after it is still read.
  Bytes slots = used + Bytes(16, 0) + slot("FLAG", 0xCC, 0, 0x6470, 0);
  write("T.MEM", table_file(slots));
  restore("t");
  EXPECT_EQ(all(), "TERMS=C:NET 3 SALES=N:12.50 FLAG=L:T ");

  // A value beyond the file, or a text whose length is not its width.
  struct Case {
    const char* what;
    Bytes bad_slot;
  };
  // 0x6500 maps to offset 0x500, where only the end mark lies; 0x6300 maps to 0x300, among the
  // slots; ODD claims width 4 for a text whose length byte is 5.
  const Case cases[] = {
      {"beyond the file", slot("LATE", 0xC3, 3, 0x6500, 0)},
      {"before the value area", slot("EARLY", 0xC3, 3, 0x6300, 0)},
      {"a length that is not the width", slot("ODD", 0xC3, 4, 0x6427, 0)},
  };
  std::string seen;
  // The reporter's first key: the variables before it clears them.
  p.on_key = [&] {
    if (seen == "?") seen = all();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    var_clear_all(m->vars);
    seen = "?";
    write("T.MEM", table_file(used + c.bad_slot));
    EXPECT_EQ(error_line([&] { restore("t"); }), "Error reading file  : C:T.MEM !");
    EXPECT_EQ(seen, "TERMS=C:NET 3 SALES=N:12.50 ");
  }
}

TEST_F(MemoryFiles, DisplayMemoryListsTheVariablesAndTheirTotals) {
  set("A", 'C', "xy");
  set("B", 'N', "12.50");
  set("LONGNAME10", 'L', "T");
  op_display_memory(*m);
  const std::string expected =
      "\n"
      "A           (C)  xy\n"
      "B           (N)  12.50\n"
      "LONGNAME10  (L)  .T.\n"
      "  ** Total **   03 Variables Used  00012 Bytes Used\n";
  // Only the start of the screen is compared, up to the end of the total line.
  EXPECT_EQ(screen_text().substr(0, expected.size()), expected);
}

TEST_F(MemoryFiles, AFailedSaveLeavesTheOldFile) {
  const Bytes old = char_record("OLD", "x") + kEnd;
  // The reporter clears the variables: each case stores them again.
  auto store_three = [&] {
    set("A", 'C', std::string(200, 'a'));
    set("B", 'C', std::string(200, 'b'));
    set("C", 'C', std::string(200, 'c'));
  };
  struct Case {
    FaultPlatform::Kind kind;
    // Which call of that kind fails, counted from 1.
    int nth;
    const char* message;
  };
  const Case cases[] = {
      {FaultPlatform::Kind::Create, 1, "Error creating file :  C:M.MEM !"},
      {FaultPlatform::Kind::Write, 1, "Error writing file  : C:M.MEM !"},
      {FaultPlatform::Kind::Write, 2, "Error writing file  : C:M.MEM !"},  // the last, partial block
      {FaultPlatform::Kind::Close, 1, "Error closing file  : C:M.MEM !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::to_string(c.nth));
    write("M.MEM", old);
    store_three();
    fault.fail(c.kind, c.nth);
    EXPECT_EQ(error_line([&] { save("m"); }), c.message);
    // The fault is switched off before the checks, so that reading the file back and listing the
    // directory run undisturbed.
    fault.fail(FaultPlatform::Kind::None, 0);
    EXPECT_EQ(read("M.MEM"), old);
    EXPECT_EQ(listing(), "M.MEM\n");
  }
  store_three();
  save("m");
  // Each record is 17 + 200 = 217 bytes, so the file is 651 and the end mark, 652 in all. This run
  // shows that the failures above came from the faults and not from the variables.
  EXPECT_EQ(read("M.MEM").size(), 3u * 217 + 1) << "two blocks, the same save without a fault";
}

}  // namespace
}  // namespace zev::testing

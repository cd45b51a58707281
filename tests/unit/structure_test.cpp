// The structure commands byte for byte: COPY STRUCTURE with and without a
// field list, the structure-extended copy, CREATE FROM a description (its
// limits and errors, blank-padded numbers, a round trip), DISPLAY
// STRUCTURE on the screen and the printer, and failed writes that leave
// the old target and no work file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/work_area.h"
#include "machine/handlers.h"
#include "machine/settings.h"
#include "scratch_machine.h"

namespace zev::testing {
namespace {

const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"PAID", 'L', 1}, {"NOTE", 'C', 5}, {"CITY", 'C', 6}};
const std::vector<FieldSpec> kExtended = {
    {"FIELD:NAME", 'C', 10}, {"FIELD:TYPE", 'C', 1}, {"FIELD:LEN", 'N', 3}, {"FIELD:DEC", 'N', 3}};

// The date the machine's system date gives (03/05/87).
DbfOptions run_dated() {
  DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return o;
}

// One record of a structure-extended file, which describes one field. All four values are given as
// text, so a test can also hand in blank or malformed numbers.
std::string describe(const std::string& name, const std::string& type, const std::string& length,
                     const std::string& decimals) {
  return dbf_record(kExtended, {name, type, length, decimals});
}

class Structures : public ScratchMachine {
 protected:
  // The target lies below the field names on the stack, and the operand tells how many names were
  // pushed. No names, operand 0, means all fields.
  void copy_structure(const std::string& target, const std::vector<std::string>& names = {}) {
    push(target);
    for (const auto& n : names) push(n);
    m->regs.operand = static_cast<uint16_t>(names.size());
    op_copy_structure(*m);
  }
  void copy_extended(const std::string& target) {
    push(target);
    op_copy_structure_extended(*m);
  }
  void create_from(const std::string& target, const std::string& description) {
    push(target);
    push(description);
    op_create_from(*m);
  }
};

TEST_F(Structures, CopyStructureWritesAnEmptyFileOfTheChosenFields) {
  struct Case {
    std::vector<std::string> names;
    std::vector<FieldSpec> fields;
  };
  const Case cases[] = {
      {{}, kFields},
      {{"city", "Name"}, {kFields[4], kFields[0]}},  // list order, upper-cased
      {{"AMOUNT"}, {kFields[1]}},
  };
  const Bytes source = dbf_file(kFields, {dbf_record(kFields, {"ANN", "12.50", "T", "x", "RIGA"})});
  write("P.DBF", source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    write("OUT.DBF", source);  // an old target is replaced
    use("p");
    copy_structure("out", c.names);
    EXPECT_EQ(read("OUT.DBF"), dbf_file(c.fields, {}, true, run_dated()));
    EXPECT_EQ(read("OUT.DBF").size(), 1024u);
    EXPECT_EQ(listing(), "OUT.DBF\nP.DBF\n");
    EXPECT_FALSE(m->db.slot[kScratchSlot].open);
    close();
    EXPECT_EQ(read("P.DBF"), source);
  }
  use("p");
  // NAME is a field of P.DBF and NOSUCH is not, so the error comes from the second name, after a
  // valid first one.
  EXPECT_EQ(error_line([&] { copy_structure("out2", {"NAME", "nosuch"}); }), "BAD field name  : NOSUCH !");
  EXPECT_FALSE(exists("OUT2.DBF")) << "the names are checked before the target is made";
  use("p");
  EXPECT_EQ(error_line([&] { copy_structure("p"); }), "File : C:P.DBF  is currently open");
  close();
  EXPECT_EQ(error_line([&] { copy_structure("out"); }), "No PRIMARY data base in use !");
}

TEST_F(Structures, TheExtendedCopyHasOneRecordPerField) {
  const Bytes source = dbf_file(kFields, {dbf_record(kFields, {"ANN", "12.50", "T", "x", "RIGA"})});
  write("P.DBF", source);
  use("p");
  db_goto(*m, 1);
  copy_extended("ext");
  // One row per field in structure order. Length and decimals are written as three digits with
  // leading zeros, so a width of 8 becomes 008, and a field without decimals gets 000 rather than
  // blanks.
  const std::vector<std::string> rows = {describe("NAME", "C", "008", "000"), describe("AMOUNT", "N", "008", "002"),
                                         describe("PAID", "L", "001", "000"), describe("NOTE", "C", "005", "000"),
                                         describe("CITY", "C", "006", "000")};
  EXPECT_EQ(read("EXT.DBF"), dbf_file(kExtended, rows, true, run_dated()));
  EXPECT_EQ(slot().record_pointer, 1);
  // The field table still has to be that of P.DBF. The copy's own types are C, C, N, N, so a table
  // left over from it would already differ at AMOUNT, the second field.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(slot().fields[i].type, kFields[i].type) << i;
  close();
  EXPECT_EQ(read("P.DBF"), source);
  EXPECT_EQ(listing(), "EXT.DBF\nP.DBF\n");
}

TEST_F(Structures, CreateFromTurnsTheExtendedCopyBackIntoTheSameStructure) {
  write("P.DBF", dbf_file(kFields, {dbf_record(kFields, {"ANN", "12.50", "T", "x", "RIGA"})}));
  use("p");
  copy_extended("ext");
  // CREATE FROM leaves the new file open in the current work area in place of P.DBF, so the checks
  // on slot() are about NEW.DBF.
  create_from("new", "ext");
  EXPECT_STREQ(slot().file_name, "C:NEW.DBF");
  EXPECT_EQ(slot().field_count, 5);
  EXPECT_EQ(slot().record_pointer, 0);
  EXPECT_TRUE(slot().end_flag && slot().top_flag);
  EXPECT_EQ(read("NEW.DBF"), dbf_file(kFields, {}, true, run_dated())) << "the empty file is complete on disk";
  // The new database takes records at once.
  db_append_blank(*m, 0);
  close();
  EXPECT_EQ(read("NEW.DBF"), dbf_file(kFields, {dbf_record(kFields, {})}, true, run_dated()));
  EXPECT_FALSE(m->db.slot[kScratchSlot].open);
  EXPECT_EQ(listing(), "EXT.DBF\nNEW.DBF\nP.DBF\n");
}

TEST_F(Structures, CreateFromReadsEditedDescriptions) {
  // Numbers as REPLACE leaves them (right-aligned), a lower-case type and
  // name, and lengths that add up to 1,000 bytes with the deletion mark.
  const std::vector<std::string> rows = {describe("amount", "n", "8", "2"), describe("Text", "c", "254", ""),
                                         describe("A:1", "C", "254", "0"), describe("B", "C", "254", "0"),
                                         describe("C", "C", "228", "0"), describe("OK", "l", "", "")};
  write("D.DBF", dbf_file(kExtended, rows));
  create_from("new", "d");
  // Names and types come out in upper case. The blank decimals of TEXT count as 0, and OK, a
  // logical with no length given, becomes 1 wide.
  const std::vector<FieldSpec> made = {{"AMOUNT", 'N', 8, 2}, {"TEXT", 'C', 254}, {"A:1", 'C', 254},
                                       {"B", 'C', 254},       {"C", 'C', 228},    {"OK", 'L', 1}};
  // The sum is 1 for the deletion mark + 8 + 3 * 254 + 228 + 1 = 1000, which is still accepted;
  // the next test has 1001 refused.
  EXPECT_EQ(record_length_of(made), 1000);
  close();
  EXPECT_EQ(read("NEW.DBF"), dbf_file(made, {}, true, run_dated()));
}

TEST_F(Structures, CreateFromRefusesBadDescriptionsAndLeavesTheOldTarget) {
  const std::string good = describe("NAME", "C", "8", "0");
  struct Case {
    std::vector<std::string> rows;
    const char* message;
  };
  // One row beyond the limit of 32. The names are all the same, yet the error expected is the one
  // for the count, not one for a name.
  std::vector<std::string> many(33, good);
  const char* kTooMany = "Creating from : C:D.DBF would end up with more than 32 fields !";
  const char* kBadType = "BAD field type  : AMOUNT !";
  // An empty description gives the same message as one with 33 fields. The long record is 1 + 3 *
  // 254 + 238 = 1001 bytes, one too many. Bad names are shown padded to ten characters. The type
  // error also covers length and decimals: a C field of 0 or 255 or with decimals, an N field of
  // 121, 9 decimals in a width of 8, and a length that is not a number.
  const Case cases[] = {
      {{}, kTooMany},
      {many, kTooMany},
      {{describe("A", "C", "254", "0"), describe("B", "C", "254", "0"), describe("C", "C", "254", "0"),
        describe("D", "C", "238", "0")},
       "Creating from : C:D.DBF would end up with more than 1000 bytes per record !"},
      {{good, describe("1ABC", "C", "5", "0")}, "BAD field name  : 1ABC       !"},
      {{describe("A-B", "C", "5", "0")}, "BAD field name  : A-B        !"},
      {{describe("", "C", "5", "0")}, "BAD field name  :            !"},
      {{describe("AMOUNT", "X", "5", "0")}, kBadType},
      {{describe("AMOUNT", "C", "0", "0")}, kBadType},
      {{describe("AMOUNT", "N", "", "")}, kBadType},
      {{describe("AMOUNT", "C", "255", "0")}, kBadType},
      {{describe("AMOUNT", "C", "5", "1")}, kBadType},
      {{describe("AMOUNT", "N", "121", "0")}, kBadType},
      {{describe("AMOUNT", "N", "8", "9")}, kBadType},
      {{describe("AMOUNT", "N", "1x", "0")}, kBadType},
  };
  const Bytes old = dbf_file(kFields, {dbf_record(kFields, {"OLD"})});
  write("P.DBF", old);
  // Whether the current work area had a file open when the error came,
  // seen at the reporter's first key (it closes every file afterwards).
  int open_at_error = -1;
  p.on_key = [&] {
    // Only the first key counts: -1 means not seen yet, and later keys find another value and
    // leave it. The loop sets it back to -1 so that each case measures its own error.
    if (open_at_error < 0) open_at_error = slot().open;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write("D.DBF", dbf_file(kExtended, c.rows));
    write("NEW.DBF", old);
    use("p");
    open_at_error = -1;
    EXPECT_EQ(error_line([&] { create_from("new", "d"); }), c.message);
    EXPECT_EQ(open_at_error, 0) << "the current database was closed first";
    EXPECT_EQ(read("NEW.DBF"), old);
    EXPECT_EQ(listing(), "D.DBF\nNEW.DBF\nP.DBF\n");
    db_close_all(*m);
  }
  EXPECT_EQ(error_line([&] { create_from("new", "nosuch"); }), "Error opening file :  C:NOSUCH.DBF !");
}

TEST_F(Structures, DisplayStructureOnTheScreenAndThePrinter) {
  const std::vector<FieldSpec> two = {{"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"COUNT", 'N', 3}};
  write("Q.DBF", dbf_file(two, {dbf_record(two, {"A", "1", "2"}), dbf_record(two, {"B", "3", "4"})}));
  const std::string printer = dir_ + "/PRN.TXT";
  p.settings().printer = printer.c_str();
  // Operand 1 selects the second work area, which is why the listing calls the file a secondary
  // data base.
  m->regs.operand = 1;
  op_select(*m);
  use("q");
  flag_set(*m, flag::kPrint);
  op_display_structure(*m);
  // The total is 8 + 8 + 3 and 1 for the deletion mark, 20. The date is the one stored in Q.DBF,
  // not the machine's 03/05/87.
  const std::string expected =
      "Structure For File:  C:Q.DBF\n"
      "No.  of  Records :   00002\n"
      "Date of Last Update: 01/02/80\n"
      "Secondary Use Data Base\n"
      "Field     Name      Type Width   Dec\n"
      "001     NAME         C    008\n"
      "002     AMOUNT       N    008    002\n"
      "003     COUNT        N    003    \n"
      "**** TOTAL ****         00020\n";
  // The screen dump drops the blanks that end a numeric field's line
  // without decimals; the printer gets them.
  std::string shown = expected;
  // The search text ends in a line break, so it passes over the 003 that numbers the COUNT line
  // and finds the width. Eight characters, 003 with four blanks and the break, become four.
  shown.replace(shown.find("003    \n"), 8, "003\n");
  EXPECT_EQ(screen_text().substr(0, shown.size() + 1), "\n" + shown);
  std::string printed;
  for (uint8_t b : read("PRN.TXT"))
    if (b != '\r') printed += static_cast<char>(b);
  EXPECT_EQ(printed, "\n" + expected);
  // The settings hold a pointer into the local string, so it is cleared before the string is
  // destroyed.
  p.settings().printer = nullptr;
}

TEST_F(Structures, AFailedWriteLeavesTheOldTargetAndNoWorkFile) {
  const Bytes old = dbf_file(kFields, {dbf_record(kFields, {"OLD"})});
  write("P.DBF", dbf_file(kFields, {}));
  write("D.DBF", dbf_file(kExtended, {describe("NAME", "C", "8", "0")}));
  struct Case {
    const char* command;
    FaultPlatform::Kind kind;
    int nth;  // the new file's creation, its first sectors, its last sectors, its header
    const char* message;
  };
  // No index is built here, so the first creation is already the new file and its own writes are
  // counted from 1. Write 3 is the header, so that fault comes after the sectors are out. Each
  // message names the target OUT.DBF, whichever step fails.
  const Case cases[] = {
      {"copy", FaultPlatform::Kind::Create, 1, "Error creating file :  C:OUT.DBF !"},
      {"copy", FaultPlatform::Kind::Write, 1, "Error writing file  : C:OUT.DBF !"},
      {"copy", FaultPlatform::Kind::Write, 3, "Error writing file  : C:OUT.DBF !"},
      {"extended", FaultPlatform::Kind::Write, 2, "Error writing file  : C:OUT.DBF !"},
      {"extended", FaultPlatform::Kind::Close, 1, "Error closing file  : C:OUT.DBF !"},
      {"create", FaultPlatform::Kind::Write, 1, "Error writing file  : C:OUT.DBF !"},
      {"create", FaultPlatform::Kind::Write, 3, "Error writing file  : C:OUT.DBF !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.nth));
    write("OUT.DBF", old);
    use("p");
    // Closing a file that was only read writes nothing.
    fault.fail(c.kind, c.nth);
    // As a std::string the command is compared by its text; two const char* would be compared by
    // address.
    const std::string command = c.command;
    EXPECT_EQ(error_line([&] {
                if (command == "copy") copy_structure("out");
                if (command == "extended") copy_extended("out");
                if (command == "create") create_from("out", "d");
              }),
              c.message);
    fault.fail(FaultPlatform::Kind::None, 0);
    EXPECT_EQ(read("OUT.DBF"), old);
    EXPECT_EQ(listing(), "D.DBF\nOUT.DBF\nP.DBF\n");
    db_close_all(*m);
  }
}

}  // namespace
}  // namespace zev::testing

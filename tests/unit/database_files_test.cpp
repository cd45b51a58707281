// Opening, refusing and closing database files; what closing writes and
// when; fields pushed and stored; failures of the platform in the middle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dbf_format.h"
#include "database/work_area.h"
#include "database_fixture.h"
#include "machine/settings.h"
#include "values/value_stack.h"

namespace zev::testing {
namespace {

// A record of these fields is 14 bytes long: one mark byte, then 6 + 6 + 1. The offsets worked out
// in the closing tests below rest on that sum, so a change of any width here moves them.
const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 6}, {"AMOUNT", 'N', 6, 2}, {"PAID", 'L', 1}};

// ---- The header check ------------------------------------------------------

struct HeaderCase {
  const char* what;
  Bytes header;
  // Passed separately from the header's size so that a short read can be imitated with a full
  // buffer. With one field the terminator sits at 8 + 16 = 24: reading 24 bytes stops just before
  // it and is refused, reading 25 just includes it.
  int bytes_read;
  int error;  // 0: opens
};

// Takes the header by value and returns the changed copy, so calls can be nested and the header
// they start from stays usable for the next case. The offset is not checked and must lie inside
// the header.
Bytes with(Bytes h, int at, uint8_t value) {
  h[at] = value;
  return h;
}

// Makes n character fields of equal width under the distinct names F0, F1 and so on. With n = 32
// the descriptors fill bytes 8 to 519, which leaves only byte 520 for the terminator.
std::vector<FieldSpec> fields_of_length(int n, int each) {
  std::vector<FieldSpec> f;
  for (int i = 0; i < n; ++i) f.push_back({"F" + std::to_string(i), 'C', each});
  return f;
}

TEST(DbfHeader, ChecksEveryRefusal) {
  const Bytes one = dbf_header({{"A", 'C', 5}}, 0);
  Bytes thirty_two = dbf_header(fields_of_length(32, 2), 0);
  // Both variants set byte 520 outright, so these two cases do not depend on what dbf_header puts
  // there after 32 descriptors.
  Bytes thirty_two_end = with(thirty_two, 520, 0x0D);
  Bytes thirty_two_hostile = with(thirty_two, 520, 0x00);
  // The limits are tested from both sides. The count is stored low byte first, so 0xFE 0xFF is
  // 65534 and still opens, while 0xFF 0xFF is 65535 and gives error 66 even under a wrong version.
  // The record length includes the mark byte: 1 + 3 * 255 + 234 = 1,000 opens, and one byte more
  // in the last field is refused.
  const HeaderCase cases[] = {
      {"one field", one, 521, 0},
      {"version 3", with(one, 0, 3), 521, 57},
      {"version 0x83", with(one, 0, 0x83), 521, 57},
      {"count 65534", with(with(one, 1, 0xFE), 2, 0xFF), 521, 0},
      {"count 65535", with(with(one, 1, 0xFF), 2, 0xFF), 521, 66},
      {"count 65535 is tested before the version", with(with(with(one, 1, 0xFF), 2, 0xFF), 0, 3), 521, 66},
      {"32 descriptors and 0x0D at 520", thirty_two_end, 521, 0},
      {"32 descriptors without 0x0D", thirty_two_hostile, 521, 57},
      {"no fields", dbf_header({}, 0), 521, 57},
      {"terminator beyond the bytes read", one, 24, 57},
      {"terminator the last byte read", one, 25, 0},
      {"field type D", dbf_header({{"A", 'D', 8}}, 0), 521, 57},
      {"field type 0", dbf_header({{"A", 0, 8}}, 0), 521, 57},
      {"record of 1,000 bytes", dbf_header({{"A", 'C', 255}, {"B", 'C', 255}, {"C", 'C', 255}, {"D", 'C', 234}}, 0),
       521, 0},
      {"record of 1,001 bytes", dbf_header({{"A", 'C', 255}, {"B", 'C', 255}, {"C", 'C', 255}, {"D", 'C', 235}}, 0),
       521, 57},
      {"32 fields of 255 bytes", with(dbf_header(fields_of_length(32, 255), 0), 520, 0x0D), 521, 57},
      // Descriptor 0 starts at byte 8: width at 20, decimals at 23.
      {"width 0", with(one, 20, 0), 521, 57},
      {"width 0 of a logical field", with(dbf_header({{"A", 'L', 1}}, 0), 20, 0), 521, 57},
      {"numeric 5 wide, 5 decimals", dbf_header({{"A", 'N', 5, 5}}, 0), 521, 0},
      {"numeric 5 wide, 6 decimals", dbf_header({{"A", 'N', 5, 6}}, 0), 521, 57},
      {"character decimals byte not read", with(one, 23, 9), 521, 0},
  };
  for (const auto& c : cases) {
    // A fresh layout for each case keeps a refused header from leaving values behind for the next
    // one.
    DbfLayout layout{};
    EXPECT_EQ(dbf_check_header(c.header.data(), c.bytes_read, &layout), c.error) << c.what;
  }
  DbfLayout layout{};
  ASSERT_EQ(dbf_check_header(thirty_two_end.data(), 521, &layout), 0);
  EXPECT_EQ(layout.field_count, 32);
  // 32 fields of 2 bytes and the mark byte: 32 * 2 + 1 = 65.
  EXPECT_EQ(layout.record_length, 65);
}

// ---- Errors of whole programs: the message, and the file left as it was ------

struct ErrorCase {
  const char* what;
  Bytes file;  // written as C:T.DBF when not empty
  std::string program;
  std::string message;
  bool index_file = false;  // C:BYNAME.NDX exists
};

class DbErrors : public DbTest {};

TEST_F(DbErrors, EachRefusalReportsItsOwnErrorAndLeavesTheFileAlone) {
  const Bytes good = dbf_file(kPeople, {dbf_record(kPeople, {"ANN", "1.00", "T"})});
  // The header claims 65,534 records although only the end mark follows it. That is the highest
  // count that still opens, so the USE succeeds and the refusal comes from APPEND_BLANK; the
  // missing record data does not get in the way.
  Bytes full = dbf_header(kPeople, 65534);
  full.push_back(0x1A);
  // The programs name files in short or lower-case form, while the messages show the completed
  // name: "t" and "T.DBF" both become C:T.DBF, which is how the last case finds the file already
  // open in the other area. In the case of the empty name the index file does exist, so a missing
  // index cannot be the error reported.
  const ErrorCase cases[] = {
      {"version 3", with(good, 0, 3), "PUSH \"t\"\nUSE 1\n", "Not a dBASE II file :C:T.DBF !"},
      {"truncated header", Bytes(good.begin(), good.begin() + 20), "PUSH \"t\"\nUSE 1\n",
       "Not a dBASE II file :C:T.DBF !"},
      // The first field's width byte (offset 20) set to 0: the record
      // length would shrink and a REPLACE cross into the next record.
      {"a field of width 0", with(good, 20, 0), "PUSH \"t\"\nUSE 1\nAPPEND_BLANK\n", "Not a dBASE II file :C:T.DBF !"},
      {"count 65535", with(with(good, 1, 0xFF), 2, 0xFF), "PUSH \"t\"\nUSE 1\n",
       "Maximum allowed number of records reached : C:T.DBF !"},
      {"no such file", {}, "PUSH \"t\"\nUSE 1\n", "File : C:T.DBF  does not exist !"},
      {"no such index", good, "PUSH \"t\"\nPUSH \"byname\"\nUSE 2\n", "File : C:BYNAME.NDX  does not exist !"},
      {"empty name with an index", good, "SHORT_CONST ''\nPUSH \"byname\"\nUSE 2\n", "Empty file name not allowed !",
       true},
      {"GOTO past the end", good, "PUSH \"t\"\nUSE 1\nINT_CONST 2\nGOTO_RECORD\n", "Record out of range C:T.DBF !"},
      {"APPEND BLANK at 65,534 records", full, "PUSH \"t\"\nUSE 1\nAPPEND_BLANK\n",
       "Maximum allowed number of records reached : C:T.DBF !"},
      {"REPLACE of an unknown field", good, "PUSH \"t\"\nUSE 1\nPUSH \"nope\"\nPUSH \"x\"\nREPLACE\n",
       "Data item : NOPE not found !"},
      {"REPLACE of a number into a character field", good, "PUSH \"t\"\nUSE 1\nPUSH \"NAME\"\nPUSH 5\nREPLACE\n",
       "Data item : NAME not found !"},
      {"REPLACE with an undefined value", good, "PUSH \"t\"\nUSE 1\nPUSH \"NAME\"\nPUSH \"zz\"\nPUSH_NAME 3\nREPLACE\n",
       "Either syntax error in expression, or data type mismatch, or variable undefined"},
      {"SKIP without a database", {}, "SKIP 1\n", "No PRIMARY data base in use !"},
      {"GO TOP in SECONDARY without a database", {}, "SELECT 1\nGO_TOP_JUMP_IF_EMPTY 1\n",
       "No SECONDARY data base in use !"},
      {"a name open in the other area", good, "PUSH \"t\"\nUSE 1\nSELECT 1\nPUSH \"T.DBF\"\nUSE 1\n",
       "File : C:T.DBF  is currently open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest has already called SetUp once and will call TearDown once after the body. Tearing
    // down first and setting up again keeps the calls paired and gives each case a new machine,
    // screen and directory, so no file or message from an earlier case can satisfy a later one.
    TearDown();
    SetUp();
    if (!c.file.empty()) write_file("T.DBF", c.file);
    if (c.index_file) write_file("BYNAME.NDX", Bytes(512, 0));
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    // A program that gets past the expected refusal runs on to QUIT 0, so the exit status is
    // checked as well as the text on the screen.
    EXPECT_EQ(run_source(c.program + "QUIT 0\n"), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    if (!c.file.empty()) {
      // The whole file is compared, so a date stamp or a new record count written while the failed
      // run closes its files would show up too.
      EXPECT_EQ(read_file("T.DBF"), c.file);
    }
  }
}

// ---- Closing ---------------------------------------------------------------------

class DbClose : public DbTest {};

TEST_F(DbClose, ReadingOnlyWritesNothing) {
  const Bytes file = dbf_file(kPeople, {dbf_record(kPeople, {"ANN", "1.00", "T"}),
                                        dbf_record(kPeople, {"BO", "2.00", "F"}, true)}, false);
  write_file("T.DBF", file);
  Machine& m = engine();
  // The tests here take -1 from attempt to mean that the body ran to its end, and kExitError that
  // an error ended the run. An ASSERT inside the lambda returns only from the lambda, so the
  // checks after attempt still run.
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:T.DBF");
              db_go_top(mm);
              db_skip(mm, 1);
              ASSERT_TRUE(field_push(mm, 0, "NAME"));
              db_close_all(mm);
            }),
            -1);
  // Comparing the contents alone would miss a rewrite of identical bytes, so the number of writes
  // is checked too.
  EXPECT_EQ(fault_.writes, 0);
  EXPECT_FALSE(m.db.slot[0].open);
  EXPECT_EQ(read_file("T.DBF"), file);
}

TEST_F(DbClose, AFieldWriteStampsTheDateAndRewritesTheRecordLength) {
  Bytes file = dbf_file(kPeople, {dbf_record(kPeople, {"ANN", "1.00", "T"})});
  file[6] = 99;  // a stored length that disagrees with the fields
  write_file("T.DBF", file);
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:T.DBF");
              db_go_top(mm);
              vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>("ZED"), 3);
              // field_store finds NAME under the lower-case "name", unlike db_field_lookup, which
              // compares the name as it is given.
              ASSERT_TRUE(field_store(mm, 0, "name", vs_pop(mm)));
              db_close_all(mm);
            }),
            -1);
  // The expected file is built afresh from the fields, so its byte 6 holds the true record length
  // of 14. The comparison therefore passes only if the 99 was ignored on opening and replaced on
  // closing. Bytes 3 to 5 are the date stamp, set by hand because the builder does not know the
  // machine's date.
  Bytes want = dbf_file(kPeople, {dbf_record(kPeople, {"ZED", "1.00", "T"})});
  want[3] = 3;
  want[4] = 5;
  want[5] = 87;
  EXPECT_EQ(read_file("T.DBF"), want);
}

TEST_F(DbClose, APartlyPresentLastSectorIsWrittenBackWhenChanged) {
  // Three records of 300 bytes end at 1421, in the middle of sector 2.
  const std::vector<FieldSpec> wide = {{"TEXT", 'C', 254}, {"MORE", 'C', 45}};
  const Bytes file = dbf_file(wide, {dbf_record(wide, {"one"}), dbf_record(wide, {"two"}),
                                     dbf_record(wide, {"three"})}, false);
  // 521 + 3 * 300 + 1 = 1,422: header, records and a single end mark. Sector 2 begins at byte
  // 1,024, so only 398 of its 512 bytes are present.
  ASSERT_EQ(file.size(), 1422u);
  write_file("T.DBF", file);
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:T.DBF");
              // Record 3 starts at 521 + 600 = 1,121, inside the partly present sector, so marking
              // it changes that sector.
              db_goto(mm, 3);
              // The argument false does not clear the mark: the check below expects '*' at the
              // start of the record.
              db_mark(mm, false);
              db_close_all(mm);
            }),
            -1);
  const Bytes got = read_file("T.DBF");
  // Only a lower bound, because writing back the last sector may fill it up and make the file
  // longer.
  ASSERT_GE(got.size(), 1422u);
  EXPECT_EQ(got[521 + 600], '*');
  EXPECT_EQ(got[1421], 0x1A);
  // Only the mark changed: the header is not rewritten.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 521, got.begin()));
}

TEST_F(DbClose, EndingTheRunClosesEverySlotAndTheFilesOpenAgain) {
  write_file("A.DBF", dbf_file(kPeople, {}));
  write_file("B.DBF", dbf_file(kPeople, {dbf_record(kPeople, {"X", "1", "T"})}));
  write_file("S.DBF", dbf_file(kPeople, {}));
  Machine& m = engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:A.DBF");
              open_slot(1, "C:B.DBF");
              open_slot(kScratchSlot, "C:S.DBF");
              for (int i = 0; i < 30; ++i) db_append_blank(mm, 0);
              db_append_blank(mm, kScratchSlot);
              // Slot 1 is made current while slots 0 and 2 or others also hold changes, so closing
              // must work on slots that are not selected and must leave the selection as it was.
              mm.current_area = 1;
              db_close_all(mm);
            }),
            -1);
  EXPECT_EQ(m.current_area, 1);
  for (const char* name : {"A.DBF", "B.DBF", "S.DBF"}) {
    const Bytes got = read_file(name);
    DbfLayout layout{};
    EXPECT_EQ(dbf_check_header(got.data(), static_cast<int>(got.size()), &layout), 0) << name;
    // Holds for the file that was only opened as well as for the two that grew.
    EXPECT_EQ(got.size() % 512, 0u) << name;
  }
  const Bytes a = read_file("A.DBF");
  EXPECT_EQ(a[1] | (a[2] << 8), 30);
  const size_t end = 521 + 30 * 14;
  // The 30 records end at 521 + 420 = 941. That lies in sector 1, so the file is filled up to 2 *
  // 512 = 1,024 bytes, and bytes 941 to 1,023 must all be end marks.
  EXPECT_EQ(a.size(), (end / 512 + 1) * 512);
  for (size_t i = end; i < a.size(); ++i) ASSERT_EQ(a[i], 0x1A) << i;
  EXPECT_EQ(read_file("S.DBF")[1], 1);
}

// ---- Fields -------------------------------------------------------------------------

class DbFields : public DbTest {};

// Reads the popped value as zero-terminated text and copies it at once, so the result does not
// depend on the stack afterwards. A zero byte inside the value would cut the text short.
std::string pushed_text(Machine& m) { return reinterpret_cast<const char*>(vs_pop(m)); }

TEST_F(DbFields, StoresFollowTheFieldsTypeAndWidth) {
  const std::vector<FieldSpec> f = {{"NAME", 'C', 5}, {"AMT", 'N', 6, 2}, {"OK", 'L', 1}};
  write_file("T.DBF", dbf_file(f, {dbf_record(f, {"hello", "1.00", "F"})}));
  Machine& m = engine();
  struct Store {
    const char* field;
    uint8_t tag;
    std::string value;
    // What field_store returns: false when the field is unknown or the value's type does not fit
    // it. A number too wide for its field still counts as stored.
    bool done;
    std::string stored;  // the field afterwards
  };
  // The rows run in order on one record, so a refused store must show what an earlier row left:
  // ABCDE after the number, the asterisks after the text. Extra decimals are cut, not rounded:
  // 123.456 becomes 123.45. The number 12345 would need the 8 characters of 12345.00 in a field of
  // 6, so asterisks fill it. The literals are split after the hex escapes because an escape would
  // otherwise swallow the digits that follow.
  const Store stores[] = {
      {"NAME", tag::kChar, "AB", true, "AB   "},
      {"NAME", tag::kChar, "ABCDEFG", true, "ABCDE"},
      {"NAME", tag::kPacked, "\x80\x82" "12", false, "ABCDE"},
      {"AMT", tag::kPacked, "\x83\x83" "123456", true, "123.45"},  // 123.456
      {"AMT", tag::kNumberText, " -7.5", true, " -7.50"},
      {"AMT", tag::kPacked, "\x80\x85" "12345", true, "******"},
      {"AMT", tag::kChar, "1", false, "******"},
      {"OK", tag::kLogical, "T", true, "T"},
      {"nope", tag::kChar, "x", false, ""},
  };
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:T.DBF");
              db_go_top(mm);
              for (const auto& s : stores) {
                SCOPED_TRACE(s.field + std::string(" ") + s.value);
                vs_push_value(mm, s.tag, reinterpret_cast<const uint8_t*>(s.value.data()),
                              static_cast<int>(s.value.size()));
                EXPECT_EQ(field_store(mm, 0, s.field, vs_pop(mm)), s.done);
                // An unknown field has no contents to read back, so its row leaves the expected
                // text empty.
                if (s.stored.empty()) continue;
                ASSERT_TRUE(field_push(mm, 0, s.field));
                EXPECT_EQ(pushed_text(mm), s.stored);
              }
            }),
            -1);
  EXPECT_TRUE(db_check_invariants(m, 0));
  // Each field written is listed once, blank-padded to 10 characters.
  EXPECT_EQ(std::string(m.db.slot[0].changed, m.db.slot[0].changed_length),
            "NAME      AMT       OK        ");
  // The old record image is the record before the first write.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.db.slot[0].old_image), 13), " hello  1.00F");
}

TEST_F(DbFields, AZeroByteIsPushedAsFFAndStoredBackAsZero) {
  const std::vector<FieldSpec> f = {{"CODE", 'C', 3}};
  std::string rec = dbf_record(f, {"A"});
  // Index 0 of the record is the mark, so this is the second character of CODE, at 521 + 2 = 523
  // in the file.
  rec[2] = '\0';
  write_file("T.DBF", dbf_file(f, {rec}));
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:T.DBF");
              db_go_top(mm);
              ASSERT_TRUE(field_push(mm, 0, "CODE"));
              uint8_t* v = vs_pop(mm);
              EXPECT_EQ(vs_tag(v), 'C');
              EXPECT_EQ(std::string(reinterpret_cast<char*>(v)), "A\xFF ");
              // The popped value is used again here with nothing pushed in between; a push could
              // reuse its place on the stack.
              ASSERT_TRUE(field_store(mm, 0, "CODE", v));
              db_close_all(mm);
            }),
            -1);
  const Bytes got = read_file("T.DBF");
  EXPECT_EQ(got[522], 'A');
  EXPECT_EQ(got[523], 0);
  EXPECT_EQ(got[524], ' ');
}

TEST_F(DbFields, PushCutsTheNameToTenAndAnEmptyFileReadsBlank) {
  const std::vector<FieldSpec> f = {{"ABCDEFGHIJ", 'C', 4}, {"AMOUNT", 'N', 7, 3}};
  write_file("A.DBF", dbf_file(f, {dbf_record(f, {"abc", "-1.500"})}));
  write_file("E.DBF", dbf_file(f, {}));
  Machine& m = engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:A.DBF");
              open_slot(1, "C:E.DBF");
              db_go_top(mm);
              EXPECT_FALSE(db_field_lookup(mm, 0, "CITY"));
              EXPECT_FALSE(db_field_lookup(mm, 0, "amount"));  // compared as stored
              EXPECT_FALSE(db_field_lookup(mm, 2, "AMOUNT"));  // no file in the slot
              // The name is cut to its first ten characters, ABCDEFGHIJ, and then matches the
              // field exactly.
              ASSERT_TRUE(db_field_lookup(mm, 0, "ABCDEFGHIJKL"));
              EXPECT_EQ(pushed_text(mm), "abc ");
              ASSERT_TRUE(db_field_lookup(mm, 0, "AMOUNT"));
              uint8_t* v = vs_pop(mm);
              EXPECT_EQ(vs_tag(v), 'N');
              EXPECT_EQ(std::string(reinterpret_cast<char*>(v)), " -1.500");
              // These two describe the field pushed last, so they must be read before the next
              // lookup.
              EXPECT_EQ(mm.db.last_field_length, 7);
              EXPECT_EQ(mm.db.last_field_decimals, 3);
              ASSERT_TRUE(db_field_lookup(mm, 1, "AMOUNT"));
              // With no record to read, the field comes back as blanks in its full width of 7.
              EXPECT_EQ(pushed_text(mm), "       ");
            }),
            -1);
  // Each successful lookup was popped once, so a failed lookup that pushed something would leave
  // the stack above 0.
  EXPECT_EQ(m.stack.top, 0);
}

// ---- Failures of the platform ----------------------------------------------------

class DbFaults : public DbTest {};

// Each row is 100 bytes, the mark and 99 characters, so record n starts at 521 + (n - 1) * 100.
std::vector<std::string> hundred_byte_rows(int n) {
  const std::vector<FieldSpec> f = {{"TEXT", 'C', 99}};
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(dbf_record(f, {"record " + std::to_string(i)}));
  return rows;
}

TEST_F(DbFaults, AFailedWriteWhileClosingLeavesAFileThatOpens) {
  const std::vector<FieldSpec> f = {{"TEXT", 'C', 99}};
  write_file("T.DBF", dbf_file(f, hundred_byte_rows(3)));
  engine();
  fault_.fail(FaultPlatform::Kind::Write, 2);  // the header, after the window
  const int status = attempt([&](Machine& mm) {
    open_slot(0, "C:T.DBF");
    db_append_blank(mm, 0);
    db_close(mm, 0);
  });
  EXPECT_EQ(status, kExitError);
  EXPECT_NE(screen().find("Error writing file  : C:T.DBF !"), std::string::npos);
  const Bytes got = read_file("T.DBF");
  DbfLayout layout{};
  EXPECT_EQ(dbf_check_header(got.data(), static_cast<int>(got.size()), &layout), 0);
  // This rests on the order of writing: the records go out first and the header last. If the
  // header went first, a failure between the two would leave a count of 4 with no fourth record
  // behind it.
  EXPECT_EQ(got[1], 3);  // the old count: the new record is not part of the file yet
}

TEST_F(DbFaults, AFailedReadNeverWritesTheHalfReadWindow) {
  const std::vector<FieldSpec> f = {{"TEXT", 'C', 99}};
  const Bytes file = dbf_file(f, hundred_byte_rows(60));
  write_file("T.DBF", file);
  Machine& m = engine();
  fault_.fail(FaultPlatform::Kind::Read, 2);  // read 1 is the opening read
  const int status = attempt([&](Machine& mm) {
    open_slot(0, "C:T.DBF");
    db_go_top(mm);
    vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>("changed"), 7);
    ASSERT_TRUE(field_store(mm, 0, "TEXT", vs_pop(mm)));
    // Record 40 starts at 521 + 3,900 = 4,421, outside the window that holds record 1. Moving
    // there must first write the changed window and then load the new one, and it is this load
    // that fails.
    db_goto(mm, 40);
  });
  EXPECT_EQ(status, kExitError);
  EXPECT_NE(screen().find("Error reading file  : C:T.DBF !"), std::string::npos) << screen();
  // Whatever closed afterwards (the reporter's closing step, or an ending
  // of the run), the window that failed to load is never written.
  ASSERT_EQ(attempt([&](Machine& mm) { db_close_all(mm); }), -1);
  EXPECT_FALSE(m.db.slot[0].open);
  const Bytes got = read_file("T.DBF");
  ASSERT_EQ(got.size(), file.size());
  EXPECT_EQ(std::string(got.begin() + 522, got.begin() + 529), "changed");
  // Record 1 covers bytes 521 to 620, so everything from 621 on must be untouched. The header is
  // left out of the comparison, since closing after a field write stamps the date there.
  EXPECT_TRUE(std::equal(file.begin() + 621, file.end(), got.begin() + 621));
}

}  // namespace
}  // namespace zev::testing

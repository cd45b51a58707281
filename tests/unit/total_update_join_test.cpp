// TOTAL, UPDATE and JOIN run as compiled programs run them: TOTAL and JOIN
// as record loops around their begin and record steps, UPDATE as its one
// instruction. Expected files are built here from the rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_fixture.h"
#include "machine/run_end.h"

namespace zev::testing {
namespace {

using Rows = std::vector<std::string>;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The header (date of 03/05/87) and the records a file's count names; the
// bytes after them are not read by anyone.
std::string counted_part(const Bytes& file) {
  // A file shorter than the 521-byte header is returned whole, so the count and length bytes below
  // are read only from a file that has them, and a truncated target shows up as a difference.
  if (file.size() < 521) return text_of(file);
  // Both numbers are stored low byte first, and << binds tighter than |, so bytes 2 and 1 give 2 +
  // 256 = 258 records.
  const size_t count = file[1] | file[2] << 8;
  // The record length includes the deletion mark: for kSales it is 1 + 1 + 4 + 3 + 3 = 12.
  const size_t length = file[6] | file[7] << 8;
  // Two kSales records end at 521 + 2 * 12 = 545. The min keeps the range inside the file when the
  // count claims more records than are there.
  return text_of(Bytes(file.begin(), file.begin() + static_cast<long>(std::min(file.size(), 521 + count * length))));
}
// The expected file goes through the same cut as the actual one, so both sides of a comparison
// cover the header and the counted records and nothing else.
std::string expected_part(const std::vector<FieldSpec>& fields, const Rows& rows) {
  Bytes f = dbf_file(fields, rows);
  // A header of 32 descriptors ends with its 0x0D at byte 520.
  if (fields.size() == 32) f[520] = 0x0D;
  // Bytes 3 to 5 are month, day and two-digit year. They have to agree with the date that
  // Bulk::SetUp gives the program, or every comparison of a written target fails on the header.
  f[3] = 3;
  f[4] = 5;
  f[5] = 87;
  return counted_part(f);
}

// Shared fixture of the TOTAL, UPDATE and JOIN tests. Each test writes its databases, runs an
// assembled program through run_ok or run_error, and then compares the files left behind.
class Bulk : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The clock is pinned before a program runs, so the date stamped into a written header is the
    // one in expected_part on whatever day the tests run.
    headless_.settings().fixed_date = true;
    headless_.settings().date = DateParts{1987, 3, 5};
  }
  // The ASSERT leaves only this helper, not the test: after a failed run the caller still goes on
  // to its file comparisons, which then may fail as well.
  void run_ok(const std::string& source) { ASSERT_EQ(run_source(source), kExitQuit) << screen(); }
  // Runs the source; expects the error message on the screen.
  void run_error(const std::string& source, const std::string& message) {
    char error[100];
    // A script that does not load leaves its reason in `error` and ends the helper here, before
    // the program has run.
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    EXPECT_EQ(run_source(source), kExitError);
    EXPECT_NE(screen().find(message), std::string::npos) << screen();
  }
};

// ---- TOTAL -----------------------------------------------------------------------

// KEY C 1, AMT N 4, QTY N 3 1, NOTE C 3.
const std::vector<FieldSpec> kSales = {{"KEY", 'C', 1}, {"AMT", 'N', 4}, {"QTY", 'N', 3, 1}, {"NOTE", 'C', 3}};
// The key is itself numeric here, so TOTAL's rule of adding numeric fields and its rule of
// grouping by the key meet in one field.
const std::vector<FieldSpec> kNumSales = {{"KEY", 'N', 2}, {"AMT", 'N', 4}};

// TOTAL's compiled loop over SALES: `begin` pushes the FIELDS names and
// holds TOTAL_BEGIN.
std::string total_program(const std::string& key, const std::string& begin) {
  // The target name and the key are pushed before `begin`, so they lie under any FIELDS names, and
  // the operand of TOTAL_BEGIN says how many names lie on top. An empty source jumps straight to
  // `done`; a full one leaves the loop after its last record. Both ways pass SCRATCH_CLOSE, which
  // has to run before QUIT for the target to be finished.
  return "PUSH \"sales\"\nUSE 1\nPUSH \"tot\"\nPUSH \"" + key + "\"\n" + begin +
         "\nGO_TOP_JUMP_IF_EMPTY done\n"
         "loop: TOTAL_RECORD\n"
         "SKIP_JUMP_AT_END done\n"
         "JUMP loop\n"
         "done: SCRATCH_CLOSE 1\n"
         "QUIT 0\n";
}

TEST_F(Bulk, TotalFoldsEachGroupOfEqualKeysIntoOneRecord) {
  // Differs from kSales on purpose: another field order, a wider AMT with decimals, no QTY or
  // NOTE, and an EXTRA that the source cannot fill. The sum 3 therefore arrives as 3.00 and EXTRA
  // stays blank.
  const std::vector<FieldSpec> other = {{"AMT", 'N', 7, 2}, {"KEY", 'C', 1}, {"EXTRA", 'C', 2}};
  struct Case {
    const char* what;
    std::vector<FieldSpec> fields;
    Rows rows;
    std::string key, begin;
    Bytes existing;  // empty: no target yet
    std::vector<FieldSpec> want_fields;
    Rows want;
  };
  // Group A adds up to AMT 1 + 2 = 3 and QTY 1.5 + 2.0 = 3.5, while NOTE keeps "one". Group B has
  // a single record and must come through unchanged.
  const Rows aab = {dbf_record(kSales, {"A", "1", "1.5", "one"}), dbf_record(kSales, {"A", "2", "2.0", "two"}),
                    dbf_record(kSales, {"B", "5", "0.5", "thr"})};
  // Two of the numeric key cases guard against easy mistakes. A first key of 0 must not be taken
  // for "no group yet". With three records of key 5, adding the key would make it 10 after the
  // second, so the third would no longer match and would start a group of its own; the right
  // result is one record with 1 + 2 + 4 = 7.
  const Case cases[] = {
      {"groups A, A, B: every numeric field added, the others from the group's first record", kSales, aab, "KEY",
       "TOTAL_BEGIN 0", {}, kSales,
       {dbf_record(kSales, {"A", "3", "3.5", "one"}), dbf_record(kSales, {"B", "5", "0.5", "thr"})}},
      {"FIELDS AMT: QTY is taken from each group's first record", kSales, aab, "KEY",
       "PUSH \"amt\"\nTOTAL_BEGIN 1", {}, kSales,
       {dbf_record(kSales, {"A", "3", "1.5", "one"}), dbf_record(kSales, {"B", "5", "0.5", "thr"})}},
      {"a numeric key whose first group is 0", kNumSales,
       {dbf_record(kNumSales, {"0", "1"}), dbf_record(kNumSales, {"0", "2"}), dbf_record(kNumSales, {"7", "5"})},
       "KEY", "TOTAL_BEGIN 0", {}, kNumSales,
       {dbf_record(kNumSales, {"0", "3"}), dbf_record(kNumSales, {"7", "5"})}},
      {"a numeric key is not added up, so a group of three equal keys stays one", kNumSales,
       {dbf_record(kNumSales, {"5", "1"}), dbf_record(kNumSales, {"5", "2"}), dbf_record(kNumSales, {"5", "4"}),
        dbf_record(kNumSales, {"7", "5"})},
       "KEY", "TOTAL_BEGIN 0", {}, kNumSales,
       {dbf_record(kNumSales, {"5", "7"}), dbf_record(kNumSales, {"7", "5"})}},
      {"nor is a numeric field in a character key, even when FIELDS names it", kNumSales,
       {dbf_record(kNumSales, {"5", "1"}), dbf_record(kNumSales, {"5", "2"}), dbf_record(kNumSales, {"5", "4"})},
       "STR(KEY,2)", "PUSH \"key\"\nPUSH \"amt\"\nTOTAL_BEGIN 2", {}, kNumSales,
       {dbf_record(kNumSales, {"5", "7"})}},
      {"a blank character key starts a group like any other", kSales,
       {dbf_record(kSales, {"", "1", "", ""}), dbf_record(kSales, {"", "2", "", ""}),
        dbf_record(kSales, {"C", "4", "", ""})},
       "KEY", "TOTAL_BEGIN 0", {}, kSales,
       {dbf_record(kSales, {"", "3", "0.0", ""}), dbf_record(kSales, {"C", "4", "0.0", ""})}},
      {"an existing target keeps its structure; its records are replaced, numbers formatted to its fields",
       kSales, aab, "KEY", "TOTAL_BEGIN 0",
       dbf_file(other, {dbf_record(other, {"9", "Z", "zz"}), dbf_record(other, {"8", "Y", "yy"}),
                        dbf_record(other, {"7", "X", "xx"})}),
       other, {dbf_record(other, {"3.00", "A", ""}), dbf_record(other, {"5.00", "B", ""})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes source = dbf_file(c.fields, c.rows);
    write_file("SALES.DBF", source);
    // The target of the case before must go first, because TOTAL keeps the structure of a target
    // it finds. Only then may a case put its own existing file in place.
    std::remove((dir_ + "TOT.DBF").c_str());
    if (!c.existing.empty()) write_file("TOT.DBF", c.existing);
    run_ok(total_program(c.key, c.begin));
    // The existing target had three records and the new one has two, so the comparison also shows
    // that the count in the header went down.
    EXPECT_EQ(counted_part(read_file("TOT.DBF")), expected_part(c.want_fields, c.want));
    // The source is compared in full, header date included: TOTAL may read it but must not write a
    // byte to it.
    EXPECT_EQ(text_of(read_file("SALES.DBF")), text_of(source));
  }
}

TEST_F(Bulk, TotalRefusesAFieldTheTargetLacksAndAKeyThatDoesNotFitBeforeTouchingTheTarget) {
  // 32 character fields: with a key of eight of them the key and field
  // sections fill the 243-byte list exactly; a ninth term is one too many.
  std::vector<FieldSpec> wide;
  // Thirty-two fields fill the header's descriptor area completely, which is the largest number of
  // fields a target can share with its source.
  for (int i = 0; i < 32; ++i) wide.push_back({"F" + std::to_string(i), 'C', 2});
  // The file builder leaves byte 520 of a header of 32 descriptors empty;
  // it holds the 0x0D that ends them.
  auto wide_file = [&](const Rows& rows) {
    Bytes b = dbf_file(wide, rows);
    b[520] = 0x0D;
    return b;
  };
  // key8 becomes F0+F1+...+F7, and key9 adds F8 to it. The two differ by one term, so they stand
  // on either side of the limit.
  std::string key8 = "F0", key9;
  for (int i = 1; i < 8; ++i) key8 += "+F" + std::to_string(i);
  key9 = key8 + "+F8";
  const Bytes existing = dbf_file(kSales, {dbf_record(kSales, {"Q", "9", "9.9", "old"})});
  struct Case {
    const char* what;
    std::vector<FieldSpec> fields;
    std::string key, begin, message;
  };
  // Names are pushed in lower case and reported in upper case. The key, by contrast, appears in
  // its message exactly as it was pushed.
  const Case cases[] = {
      {"a FIELDS name the target lacks", kSales, "KEY", "PUSH \"amt\"\nPUSH \"price\"\nTOTAL_BEGIN 2",
       "FIELD not found : PRICE !"},
      {"a key of nine terms over 32 shared fields", wide, key9, "TOTAL_BEGIN 0", "Illegal key :" + key9 + " !"},
      {"a key of no field", kSales, "NOSUCH", "TOTAL_BEGIN 0", "Illegal key :NOSUCH !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<FieldSpec>& f = c.fields;
    // Only the wide structure has 32 fields, so the field count is enough to tell which builder a
    // case needs; kSales has four.
    const bool is_wide = f.size() == wide.size();
    write_file("SALES.DBF", is_wide ? wide_file({dbf_record(f, {"A"})}) : dbf_file(f, {dbf_record(f, {"A", "1"})}));
    const Bytes target = is_wide ? wide_file({dbf_record(f, {"old"})}) : existing;
    // A target with a recognisable old record is put back before each run. If a refusal came after
    // the target had been created or emptied, the comparison below would see it.
    write_file("TOT.DBF", target);
    run_error(total_program(c.key, c.begin), c.message);
    EXPECT_EQ(text_of(read_file("TOT.DBF")), text_of(target));
  }
  // The key of eight terms fits.
  TearDown();
  // The accepted key runs in a fresh fixture, so nothing left by the failed runs can influence it.
  // The calls stay paired, since the test framework tears down once more at the end.
  SetUp();
  write_file("SALES.DBF", wide_file({dbf_record(wide, {"A"}), dbf_record(wide, {"A"})}));
  std::remove((dir_ + "TOT.DBF").c_str());
  // Both records have equal values in all eight key fields, so they fold into one. There is no
  // numeric field, so nothing is added.
  run_ok(total_program(key8, "TOTAL_BEGIN 0"));
  EXPECT_EQ(counted_part(read_file("TOT.DBF")), expected_part(wide, {dbf_record(wide, {"A"})}));
}

// ---- UPDATE ----------------------------------------------------------------------

// MAIN: KEY C 2, AMT N 8 2, PRICE N 5 2, NOTE C 6. SRC: the same names
// at other widths.
const std::vector<FieldSpec> kMain = {{"KEY", 'C', 2}, {"AMT", 'N', 8, 2}, {"PRICE", 'N', 5, 2}, {"NOTE", 'C', 6}};
// AMT is narrower than in kMain, PRICE wider and NOTE shorter, so a value copied without fitting
// it to the receiving field would show in the result.
const std::vector<FieldSpec> kSrc = {{"KEY", 'C', 2}, {"AMT", 'N', 5, 2}, {"PRICE", 'N', 8, 2}, {"NOTE", 'C', 4}};

std::string main_row(const std::string& key, const std::string& amt, const std::string& price,
                     const std::string& note, bool deleted = false) {
  return dbf_record(kMain, {key, amt, price, note}, deleted);
}
std::string src_row(const std::string& key, const std::string& amt, const std::string& price,
                    const std::string& note, bool deleted = false) {
  return dbf_record(kSrc, {key, amt, price, note}, deleted);
}

// UPDATE FROM src ON KEY ADD AMT REPLACE PRICE WITH PRICE, NOTE WITH NOTE,
// after `setup` (the USE of MAIN and any index).
std::string update_program(const std::string& setup, bool random, const std::string& after = "") {
  // The operand packs the counts: REPLACE pairs in the low bits, ADD names from bit 6, and RANDOM
  // as bit 12. Two pairs and one name give 2 + 64 = 66, and with RANDOM 66 + 4096 = 4162.
  const int operand = 2 | 1 << 6 | (random ? 1 << 12 : 0);
  // The order of the pushes is fixed: source file, key, the ADD names, then for each REPLACE pair
  // the receiving field followed by its new value. The counts in the operand must match what was
  // pushed.
  return setup + "PUSH \"src\"\nPUSH \"KEY\"\nPUSH \"amt\"\n" +
         "PUSH \"price\"\nPUSH \"price\"\nPUSH \"note\"\nPUSH \"note\"\nUPDATE " + std::to_string(operand) + "\n" +
         after + "QUIT 0\n";
}

TEST_F(Bulk, UpdateAddsAndReplacesFromSourceRecordsOfTheSameKey) {
  const std::string use = "PUSH \"main\"\nUSE 1\n";
  // INDEX_ON leaves the new index in use, which RANDOM needs for its lookups. It is built anew in
  // each run, from the MAIN.DBF that the case has just written.
  const std::string use_indexed = "PUSH \"main\"\nUSE 1\nPUSH \"KEY\"\nPUSH \"bykey\"\nINDEX_ON\n";
  struct Case {
    const char* what;
    std::string setup;
    bool random;
    Rows main, src, want;
  };
  // A record that was updated shows its numbers with decimals, as in 1 + 2 = 3.00, while one left
  // alone keeps its plain 1, so the expected rows also show which records were written. In the
  // RANDOM case both A1 records count: 10 + 0.25 + 1 = 11.25, and PRICE and NOTE come from the
  // later one.
  const Case cases[] = {
      {"merge: numbers formatted to the receiving fields, a shorter text over the start of the longer", use, false,
       {main_row("A1", "12.50", "1.00", "abcdef"), main_row("B2", "1", "2", "ghijkl")},
       {src_row("A1", "1.50", "3.25", "WXYZ")},
       {main_row("A1", "14.00", "3.25", "WXYZef"), main_row("B2", "1", "2", "ghijkl")}},
      {"merge: a deleted source record is passed over; two of one key update one record, the second is compared "
       "with the next",
       use, false,
       {main_row("A1", "1", "0", ""), main_row("B2", "1", "0", ""), main_row("C3", "1", "0", "")},
       {src_row("A1", "5", "5", "del", true), src_row("B2", "2", "1", "one"), src_row("B2", "3", "2", "two"),
        src_row("D4", "4", "4", "four")},
       {main_row("A1", "1", "0", ""), main_row("B2", "3.00", "1.00", "one"), main_row("C3", "1", "0", "")}},
      {"merge: the last current record is updated once and the merge ends with the current file", use, false,
       {main_row("A1", "1", "0", ""), main_row("B2", "1", "0", "")},
       {src_row("B2", "2", "1", "one"), src_row("B2", "3", "2", "two")},
       {main_row("A1", "1", "0", ""), main_row("B2", "3.00", "1.00", "one")}},
      {"merge: the prefix rule lets a source key match a longer current key", use, false,
       {main_row("A", "1", "0", ""), main_row("AB", "1", "0", "")},
       {src_row("A", "2", "1", "a")},
       {main_row("A", "3.00", "1.00", "a"), main_row("AB", "1", "0", "")}},
      {"RANDOM: each source record looked up through the index, in any order; a deleted match and a missing key "
       "are passed over",
       use_indexed, true,
       {main_row("C3", "1", "0", ""), main_row("A1", "10", "0", ""), main_row("B2", "1", "0", "", true)},
       {src_row("B2", "2", "1", "bb"), src_row("Z9", "2", "1", "zz"), src_row("A1", "0.25", "7", "aa"),
        src_row("A1", "1", "8", "a2")},
       {main_row("C3", "1", "0", ""), main_row("A1", "11.25", "8.00", "a2"), main_row("B2", "1", "0", "", true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("MAIN.DBF", dbf_file(kMain, c.main));
    const Bytes src = dbf_file(kSrc, c.src);
    write_file("SRC.DBF", src);
    run_ok(update_program(c.setup, c.random));
    EXPECT_EQ(counted_part(read_file("MAIN.DBF")), expected_part(kMain, c.want));
    // Source records are passed over or used, but never marked or changed, so the file must be the
    // same to the last byte.
    EXPECT_EQ(text_of(read_file("SRC.DBF")), text_of(src));
  }
}

TEST_F(Bulk, UpdateRandomFindsANumericKeyOfAnotherWidth) {
  // The same number is stored as different text in the two files, 7 in four columns and 7.00 in
  // seven. The lookup finds it only if the key is compared as a value or brought to the index's
  // form.
  const std::vector<FieldSpec> main = {{"NO", 'N', 4}, {"AMT", 'N', 5, 1}};
  const std::vector<FieldSpec> src = {{"NO", 'N', 7, 2}, {"AMT", 'N', 3}};
  write_file("MAIN.DBF", dbf_file(main, {dbf_record(main, {"30", "1.0"}), dbf_record(main, {"7", "2.0"})}));
  write_file("SRC.DBF", dbf_file(src, {dbf_record(src, {"7.00", "5"}), dbf_record(src, {"8.00", "9"}),
                                       dbf_record(src, {"30.00", "10"})}));
  // The operand is 64 + 4096: one ADD name, no REPLACE pair, and RANDOM.
  run_ok("PUSH \"main\"\nUSE 1\nPUSH \"NO\"\nPUSH \"byno\"\nINDEX_ON\n"
         "PUSH \"src\"\nPUSH \"NO\"\nPUSH \"amt\"\nUPDATE " + std::to_string(1 << 6 | 1 << 12) + "\nQUIT 0\n");
  // Record 30 becomes 1.0 + 10 = 11.0 and record 7 becomes 2.0 + 5 = 7.0. Source key 8 has no
  // match and adds no record.
  EXPECT_EQ(counted_part(read_file("MAIN.DBF")),
            expected_part(main, {dbf_record(main, {"30", "11.0"}), dbf_record(main, {"7", "7.0"})}));
}

TEST_F(Bulk, UpdateOfAKeyFieldKeepsEveryIndexOfTheAreaInStep) {
  // The notes run against the record order, so a listing by note cannot be mistaken for one by
  // record number.
  write_file("MAIN.DBF", dbf_file(kMain, {main_row("A1", "1", "0", "zz"), main_row("B2", "1", "0", "yy"),
                                          main_row("C3", "1", "0", "xx")}));
  // The update turns zz into aa and xx into mm and leaves B2 alone, so the order by note changes
  // from xx, yy, zz to aa, mm, yy.
  write_file("SRC.DBF", dbf_file(kSrc, {src_row("A1", "1", "0", "aa"), src_row("C3", "1", "0", "mm")}));
  // The note index is the second one: UPDATE must reach it as well.
  run_ok(update_program("PUSH \"main\"\nUSE 1\nPUSH \"KEY\"\nPUSH \"bykey\"\nINDEX_ON\n"
                        "PUSH \"NOTE\"\nPUSH \"bynote\"\nINDEX_ON\n"
                        "PUSH \"main\"\nPUSH \"bykey\"\nPUSH \"bynote\"\nUSE 3\n",
                        true,
                        "PUSH \"bynote\"\nSET_INDEX_TO 1\nOUT_CHAR '['\n"
                        "GO_TOP_JUMP_IF_EMPTY out\n"
                        "list: PUSH \"NOTE\"\nPUSH_NAME 0\nDISPLAY_VALUE\nSKIP_JUMP_AT_END out\nJUMP list\n"
                        "out: OUT_CHAR ']'\n"
                        "PUSH \"mm\"\nFIND\nRECNO\nDISPLAY_VALUE\nPUSH \"xx\"\nFIND\nRECNO\nDISPLAY_VALUE\n"));
  // Each note is shown six wide with a space after it. An index that was not updated would list
  // the records in the old order.
  EXPECT_NE(screen().find("[aa     mm     yy     ]"), std::string::npos) << screen();
  // FIND of mm reaches record 3, and FIND of the old xx gives record number 0: the old key must be
  // removed from the index, not just joined by the new one.
  EXPECT_NE(screen().find("] 3  0"), std::string::npos) << screen();
}

TEST_F(Bulk, UpdateErrors) {
  write_file("MAIN.DBF", dbf_file(kMain, {main_row("A1", "1", "0", "")}));
  const Bytes src = dbf_file(kSrc, {src_row("A1", "1", "0", "")});
  const std::string use = "PUSH \"main\"\nUSE 1\n";
  struct Case {
    const char* what;
    std::string program, message;
  };
  // The operands here are the bare counts: 64 is one ADD name, 1 is one REPLACE pair and 0 is
  // neither. The last program never opens a database, so the missing PRIMARY is what gets
  // reported.
  const Case cases[] = {
      {"RANDOM without an index", update_program(use, true), "No INDEX file in use !"},
      {"ADD of a character field", use + "PUSH \"src\"\nPUSH \"KEY\"\nPUSH \"note\"\nUPDATE 64\nQUIT 0\n",
       "BAD field type  : NOTE !"},
      {"ADD of a field the source lacks",
       "PUSH \"main\"\nUSE 1\nPUSH \"src\"\nPUSH \"KEY\"\nPUSH \"nosuch\"\nUPDATE 64\nQUIT 0\n",
       "BAD field name  : NOSUCH !"},
      {"REPLACE of a number with a text",
       use + "PUSH \"src\"\nPUSH \"KEY\"\nPUSH \"amt\"\nPUSH \"note\"\nUPDATE 1\nQUIT 0\n", "BAD field type  : AMT !"},
      {"no database", "PUSH \"src\"\nPUSH \"KEY\"\nUPDATE 0\nQUIT 0\n", "No PRIMARY data base in use !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("SRC.DBF", src);
    run_error(c.program, c.message);
    EXPECT_EQ(text_of(read_file("SRC.DBF")), text_of(src));
  }
}

TEST_F(Bulk, UpdateOfAnEmptyDatabaseChangesNothingAndLeavesTheSourceClosed) {
  const Bytes main = dbf_file(kMain, {});
  write_file("MAIN.DBF", main);
  write_file("SRC.DBF", dbf_file(kSrc, {src_row("A1", "1", "0", "")}));
  // The source is free again: it can be opened in the other work area.
  run_ok(update_program("PUSH \"main\"\nUSE 1\n", false,
                        "SELECT 1\nPUSH \"src\"\nUSE 1\nGO_TOP_JUMP_IF_EMPTY e\ne: PUSH \"KEY\"\nPUSH_NAME 0\nDISPLAY_VALUE\n"));
  // The original is compared directly, not through expected_part, because with no record to update
  // the header date must stay as it was. With a count of 0 the compared part is the 521 header
  // bytes.
  EXPECT_EQ(counted_part(read_file("MAIN.DBF")), counted_part(main));
}

// ---- JOIN ------------------------------------------------------------------------

// JOIN's compiled loop: every PRIMARY record against every SECONDARY one.
std::string join_program(const std::string& begin) {
  // SCRATCH_STEP moves one area on and passes over the JUMP after it at the end of the file, which
  // is what ends each loop. SECONDARY (2) runs inside PRIMARY (1), so it has to go back to its top
  // before PRIMARY steps; both outcomes of that GO_TOP lead to `top`. The record numbers shown
  // last are PRIMARY's, then SECONDARY's.
  return "PUSH \"pa\"\nUSE 1\nSELECT 1\nPUSH \"sa\"\nUSE 1\nSELECT 0\nPUSH \"out\"\n" + begin +
         "\n"
         "pair: JOIN_RECORD\n"
         "SCRATCH_STEP 2\n"
         "JUMP pair\n"
         "SELECT 1\nGO_TOP_JUMP_IF_EMPTY top\ntop: SELECT 0\n"
         "SCRATCH_STEP 1\n"
         "JUMP pair\n"
         "SCRATCH_CLOSE 2\n"
         "RECNO\nDISPLAY_VALUE\nSELECT 1\nRECNO\nDISPLAY_VALUE\nQUIT 0\n";
}

TEST_F(Bulk, JoinCombinesEveryPrimaryRecordWithEverySecondaryRecord) {
  // CODE is in both files with different widths, 1 here and 2 in SECONDARY, so the target's
  // structure tells which of the two was taken.
  const std::vector<FieldSpec> p = {{"NAME", 'C', 3}, {"CODE", 'C', 1}};
  const std::vector<FieldSpec> s = {{"CODE", 'C', 2}, {"QTY", 'N', 2}};
  write_file("PA.DBF", dbf_file(p, {dbf_record(p, {"ann", "x"}), dbf_record(p, {"bob", "y"})}));
  write_file("SA.DBF", dbf_file(s, {dbf_record(s, {"s1", "1"}), dbf_record(s, {"s2", "2"}),
                                    dbf_record(s, {"s3", "3"})}));
  const std::vector<FieldSpec> all = {{"NAME", 'C', 3}, {"CODE", 'C', 1}, {"CODE", 'C', 2}, {"QTY", 'N', 2}};
  const std::vector<FieldSpec> some = {{"QTY", 'N', 2}, {"CODE", 'C', 1}};
  struct Case {
    const char* what;
    std::string begin;
    std::vector<FieldSpec> fields;
    Rows want;
  };
  // Two PRIMARY and three SECONDARY records give six, with SECONDARY changing fastest. No
  // condition is involved, so every pair is kept.
  const Case cases[] = {
      {"every field of both, a name in both taken twice", "JOIN_BEGIN 0", all,
       {dbf_record(all, {"ann", "x", "s1", "1"}), dbf_record(all, {"ann", "x", "s2", "2"}),
        dbf_record(all, {"ann", "x", "s3", "3"}), dbf_record(all, {"bob", "y", "s1", "1"}),
        dbf_record(all, {"bob", "y", "s2", "2"}), dbf_record(all, {"bob", "y", "s3", "3"})}},
      {"FIELDS qty, code: in the order named, CODE from PRIMARY", "PUSH \"qty\"\nPUSH \"code\"\nJOIN_BEGIN 2", some,
       {dbf_record(some, {"1", "x"}), dbf_record(some, {"2", "x"}), dbf_record(some, {"3", "x"}),
        dbf_record(some, {"1", "y"}), dbf_record(some, {"2", "y"}), dbf_record(some, {"3", "y"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case finds the OUT.DBF of the first. Unlike TOTAL, JOIN must give an existing
    // target the new structure.
    run_ok(join_program(c.begin));
    EXPECT_EQ(counted_part(read_file("OUT.DBF")), expected_part(c.fields, c.want));
  }
}

TEST_F(Bulk, JoinLeavesOutTheFieldsPastThirtyTwoOrAThousandBytes) {
  std::vector<FieldSpec> p20, s20;
  // Forty fields of five characters stay far below 1,000 bytes, so only the limit of 32 fields can
  // cut this list: 20 + 12.
  for (int i = 0; i < 20; ++i) {
    p20.push_back({"P" + std::to_string(i), 'C', 5});
    s20.push_back({"S" + std::to_string(i), 'C', 5});
  }
  std::vector<FieldSpec> p20s12 = p20;
  p20s12.insert(p20s12.end(), s20.begin(), s20.begin() + 12);
  // Records of 600 bytes, deletion mark included.
  const std::vector<FieldSpec> p600 = {{"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 99}};
  // The target starts at PRIMARY's 600 bytes. X and Y bring it to 1,000, which is still allowed,
  // and Z would make it 1,199.
  const std::vector<FieldSpec> s600 = {{"X", 'C', 200}, {"Y", 'C', 200}, {"Z", 'C', 199}};
  const std::vector<FieldSpec> p600xy = {{"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 99}, {"X", 'C', 200},
                                         {"Y", 'C', 200}};
  // The named fields come to 1 + 250 + 250 + 200 + 200 = 901 bytes. Z does not fit, and C is left
  // out although its 99 bytes would reach exactly 1,000: the list ends at the first misfit and
  // does not skip it.
  const std::vector<FieldSpec> named = {{"A", 'C', 250}, {"B", 'C', 250}, {"X", 'C', 200}, {"Y", 'C', 200}};
  struct Case {
    const char* what;
    std::vector<FieldSpec> p, s;
    std::string begin;
    std::vector<FieldSpec> want;
  };
  const Case cases[] = {
      {"20 and 20 fields: the first 12 of SECONDARY", p20, s20, "JOIN_BEGIN 0", p20s12},
      {"600 and 600 bytes: the SECONDARY fields up to exactly 1,000", p600, s600, "JOIN_BEGIN 0", p600xy},
      {"FIELDS: the first name past 1,000 bytes ends the list", p600, s600,
       "PUSH \"a\"\nPUSH \"b\"\nPUSH \"x\"\nPUSH \"y\"\nPUSH \"z\"\nPUSH \"c\"\nJOIN_BEGIN 6", named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("PA.DBF", dbf_file(c.p, {dbf_record(c.p, {"p"})}));
    write_file("SA.DBF", dbf_file(c.s, {dbf_record(c.s, {"s"})}));
    run_ok(join_program(c.begin));
    // Only the first field of each source record was filled, so all other target values stay
    // blank. Matching by name works because no case uses a name in both files.
    std::vector<std::string> values(c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      if (c.want[i].name == c.p[0].name) values[i] = "p";
      if (c.want[i].name == c.s[0].name) values[i] = "s";
    }
    EXPECT_EQ(counted_part(read_file("OUT.DBF")), expected_part(c.want, {dbf_record(c.want, values)}));
    // Both work areas end at their end, the loop having run once.
    EXPECT_NE(screen().find(" 1  1"), std::string::npos) << screen();
  }
}

TEST_F(Bulk, JoinChecksItsFieldsAndAreasBeforeCreatingTheTarget) {
  const std::vector<FieldSpec> p = {{"NAME", 'C', 3}};
  write_file("PA.DBF", dbf_file(p, {dbf_record(p, {"ann"})}));
  write_file("SA.DBF", dbf_file(p, {dbf_record(p, {"bob"})}));
  const Bytes existing = dbf_file(p, {dbf_record(p, {"old"})});
  struct Case {
    const char* what;
    std::string program, message;
  };
  // The programs for the missing areas open just one database, in area 0 or in area 1, so each
  // leaves exactly one side of the join empty.
  const Case cases[] = {
      {"a name in neither file", join_program("PUSH \"name\"\nPUSH \"nmae\"\nJOIN_BEGIN 2"), "BAD field name  : NMAE !"},
      {"no SECONDARY database", "PUSH \"pa\"\nUSE 1\nPUSH \"out\"\nJOIN_BEGIN 0\nQUIT 0\n",
       "No SECONDARY data base in use !"},
      {"no PRIMARY database", "SELECT 1\nPUSH \"sa\"\nUSE 1\nPUSH \"out\"\nJOIN_BEGIN 0\nQUIT 0\n",
       "No PRIMARY data base in use !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("OUT.DBF", existing);
    run_error(c.program, c.message);
    // The old target must survive every refusal, which holds only if all checks come before the
    // file is created.
    EXPECT_EQ(text_of(read_file("OUT.DBF")), text_of(existing));
  }
}

}  // namespace
}  // namespace zev::testing

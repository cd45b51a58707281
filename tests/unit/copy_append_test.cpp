// COPY TO and APPEND FROM run as compiled programs run them: the record
// loop of ordinary instructions around the begin, record and end steps.
// Every expected file is built here from the rules (the header, records
// and end bytes of a database; the text lines and the 0x1A fill of a text).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "database/dbf_format.h"
#include "database/work_area.h"
#include "database_fixture.h"
#include "machine/handlers.h"
#include "machine/run_end.h"
#include "values/value_stack.h"

namespace zev::testing {
namespace {

using Rows = std::vector<std::string>;

// NAME C 3, QTY N 4, OK L 1, CITY C 5.
const std::vector<FieldSpec> kStock = {{"NAME", 'C', 3}, {"QTY", 'N', 4}, {"OK", 'L', 1}, {"CITY", 'C', 5}};

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Files compared as strings, so that a failure shows the bytes as text.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A text as COPY leaves it: the lines, then 0x1A to the end of the
// 512-byte block that lies wholly after them.
Bytes copied_text(const std::string& lines) {
  Bytes b = bytes_of(lines);
  const size_t end = (lines.size() + 512) / 512 * 512;
  b.resize(end, 0x1A);
  return b;
}

// A database file as a run of 03/05/87 closes it.
Bytes closed_dbf(const std::vector<FieldSpec>& fields, const Rows& rows) {
  Bytes f = dbf_file(fields, rows);
  f[3] = 3;
  f[4] = 5;
  f[5] = 87;
  return f;
}

// COPY's compiled loop over the whole file: `begin` pushes the names and
// the delimiter and holds COPY_BEGIN.
std::string copy_program(const std::string& begin) {
  return "PUSH \"stock\"\nUSE 1\nPUSH \"out\"\n" + begin +
         "\nGO_TOP_JUMP_IF_EMPTY done\n"
         "loop: COPY_RECORD\n"
         "SKIP_JUMP_AT_END done\n"
         "JUMP loop\n"
         "done: SCRATCH_CLOSE 0\n"
         "QUIT 0\n";
}

// APPEND FROM's compiled loop into DEST; `test` is the FOR condition's
// code (empty: every record), which jumps to `next` to reject.
std::string append_program(const std::string& source, int kind, const std::string& test = "") {
  return "PUSH \"dest\"\nUSE 1\nPUSH \"" + source + "\"\nAPPEND_FROM_BEGIN " + std::to_string(kind) +
         "\nloop: JUMP_IF_SCRATCH_END done\n" + test +
         "APPEND_FROM_STORE\n"
         "next: SCRATCH_STEP 0\n"
         "JUMP loop\n"
         "done: APPEND_FROM_END\n"
         "RECNO\nDISPLAY_VALUE\nEOF\nDISPLAY_VALUE\n"
         "QUIT 0\n";
}

class CopyAppend : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    headless_.settings().fixed_date = true;
    headless_.settings().date = DateParts{1987, 3, 5};
  }
  std::string file_text(const std::string& name) { return text_of(read_file(name)); }
  // Runs the source; expects it to end by QUIT.
  void run_ok(const std::string& source) {
    ASSERT_EQ(run_source(source), kExitQuit) << screen();
  }
};

// ---- COPY TO a text ----------------------------------------------------------------

TEST_F(CopyAppend, CopyToTextWritesEachLayoutByteForByte) {
  const Rows rows = {dbf_record(kStock, {"AB", "12", "T", "OSLO"}),
                     dbf_record(kStock, {"", "-3", "F", "RIGA"}, true)};
  const Bytes source = dbf_file(kStock, rows);
  struct Case {
    const char* what;
    std::string begin;
    std::string lines;
  };
  const Case cases[] = {
      {"SDF, every field at its width", "COPY_BEGIN 64", "AB   12TOSLO \r\n     -3FRIGA \r\n"},
      {"DELIMITED WITH ,: no enclosing, numbers without leading blanks, no trailing blanks",
       "PUSH \",\"\nCOPY_BEGIN 192", "AB,12,T,OSLO\r\n,-3,F,RIGA\r\n"},
      {"DELIMITED, whose delimiter is \": text enclosed, numbers keep their leading blanks",
       "PUSH \"\\\"\"\nCOPY_BEGIN 128", "\"AB\",  12,\"T\",\"OSLO\"\r\n\"\",  -3,\"F\",\"RIGA\"\r\n"},
      {"DELIMITED WITH |, only the first character of the text counts", "PUSH \"|*\"\nCOPY_BEGIN 192",
       "|AB|,  12,|T|,|OSLO|\r\n||,  -3,|F|,|RIGA|\r\n"},
      {"SDF of FIELDS CITY, NAME: the fields in the file's own order", "PUSH \"city\"\nPUSH \"name\"\nCOPY_BEGIN 66",
       "AB OSLO \r\n   RIGA \r\n"},
      {"DELIMITED WITH , of FIELDS QTY", "PUSH \"QTY\"\nPUSH \",\"\nCOPY_BEGIN 193", "12\r\n-3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("STOCK.DBF", source);
    run_ok(copy_program(c.begin));
    EXPECT_EQ(file_text("OUT.TXT"), text_of(copied_text(c.lines)));
    EXPECT_EQ(file_text("STOCK.DBF"), text_of(source));
  }
}

TEST_F(CopyAppend, CopyToTextEndsWithAFullBlockOfEndMarksAfterTheText) {
  // Lines of 70 and 64 bytes: 700 bytes of text give 1,024 bytes, exactly
  // 512 give a second block all 0x1A, none give one block; 7,000 bytes
  // pass the 3,072-byte window twice.
  struct Case {
    int width, records;
    size_t file_size;
  };
  const Case cases[] = {{68, 10, 1024}, {62, 8, 1024}, {68, 0, 512}, {68, 100, 7168}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.width));
    const std::vector<FieldSpec> f = {{"TEXT", 'C', c.width}};
    Rows rows;
    std::string lines;
    for (int i = 0; i < c.records; ++i) {
      rows.push_back(dbf_record(f, {"line " + std::to_string(i)}));
      lines += rows.back().substr(1) + "\r\n";
    }
    write_file("STOCK.DBF", dbf_file(f, rows));
    run_ok(copy_program("COPY_BEGIN 64"));
    const Bytes got = read_file("OUT.TXT");
    EXPECT_EQ(got.size(), c.file_size);
    EXPECT_EQ(got, copied_text(lines));
  }
}

// ---- COPY TO a database ------------------------------------------------------------

TEST_F(CopyAppend, CopyToADatabaseKeepsOrNarrowsTheStructureAndUndeletes) {
  const Rows rows = {dbf_record(kStock, {"AB", "12", "T", "OSLO"}, true),
                     dbf_record(kStock, {"CD", "-3", "F", "RIGA"})};
  const Bytes source = dbf_file(kStock, rows);
  const std::vector<FieldSpec> city_name = {{"CITY", 'C', 5}, {"NAME", 'C', 3}};
  struct Case {
    const char* what;
    std::string begin;
    Bytes want;
  };
  const Case cases[] = {
      {"every field, in the file's order", "COPY_BEGIN 0",
       closed_dbf(kStock, {dbf_record(kStock, {"AB", "12", "T", "OSLO"}), dbf_record(kStock, {"CD", "-3", "F", "RIGA"})})},
      {"FIELDS city, NAME: in the order named, each from its own field", "PUSH \"city\"\nPUSH \"NAME\"\nCOPY_BEGIN 2",
       closed_dbf(city_name, {dbf_record(city_name, {"OSLO", "AB"}), dbf_record(city_name, {"RIGA", "CD"})})},
  };
  // An older, longer OUT.DBF is replaced whole: none of its tail stays.
  const Bytes older = dbf_file(kStock, Rows(300, dbf_record(kStock, {"ZZ", "9", "T", "OLD"})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("STOCK.DBF", source);
    write_file("OUT.DBF", older);
    run_ok(copy_program(c.begin));
    EXPECT_EQ(file_text("OUT.DBF"), text_of(c.want));
    EXPECT_EQ(file_text("STOCK.DBF"), text_of(source));
  }
}

TEST_F(CopyAppend, CopyToADatabaseWithThirtyTwoFieldsNamedEndsTheHeaderAtItsLastByte) {
  // With 32 descriptors the 0x0D that ends them is byte 520, the header's
  // last; the file builder leaves it out, so it is put in here.
  std::vector<FieldSpec> f;
  std::string begin;
  for (int i = 0; i < 32; ++i) {
    f.push_back({"F" + std::to_string(i), 'C', 1});
    begin += "PUSH \"f" + std::to_string(i) + "\"\n";
  }
  auto with_end = [](Bytes b) {
    b[520] = 0x0D;
    return b;
  };
  const Rows rows = {dbf_record(f, {"a", "b"})};
  write_file("STOCK.DBF", with_end(dbf_file(f, rows)));
  run_ok(copy_program(begin + "COPY_BEGIN 32"));
  EXPECT_EQ(file_text("OUT.DBF"), text_of(with_end(closed_dbf(f, rows))));
}

TEST_F(CopyAppend, CopyRefusesABadFieldOrAnOpenTargetBeforeTouchingAnyFile) {
  const Bytes source = dbf_file(kStock, {dbf_record(kStock, {"AB", "12", "T", "OSLO"})});
  const Bytes existing = bytes_of("an earlier file of the same name");
  struct Case {
    const char* what;
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {"a misspelt name in FIELDS", copy_program("PUSH \"name\"\nPUSH \"ctiy\"\nCOPY_BEGIN 2"),
       "BAD field name  : CTIY !"},
      {"a misspelt name in FIELDS of a text", copy_program("PUSH \"nmae\"\nCOPY_BEGIN 65"), "BAD field name  : NMAE !"},
      {"the target is the open database", "PUSH \"stock\"\nUSE 1\nPUSH \"stock\"\nCOPY_BEGIN 0\nQUIT 0\n",
       "File : C:STOCK.DBF  is currently open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("STOCK.DBF", source);
    write_file("OUT.DBF", existing);
    write_file("OUT.TXT", existing);
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    EXPECT_EQ(run_source(c.program), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    EXPECT_EQ(file_text("STOCK.DBF"), text_of(source));
    EXPECT_EQ(file_text("OUT.DBF"), text_of(existing));
    EXPECT_EQ(file_text("OUT.TXT"), text_of(existing));
  }
}

// ---- APPEND FROM a database --------------------------------------------------------

// DEST: NAME C 4, AMOUNT N 6 2, BIG N 6, CODE C 3, NOTE C 2.
const std::vector<FieldSpec> kDest = {
    {"NAME", 'C', 4}, {"AMOUNT", 'N', 6, 2}, {"BIG", 'N', 6}, {"CODE", 'C', 3}, {"NOTE", 'C', 2}};

TEST_F(CopyAppend, AppendFromADatabaseMapsFieldsByNameAndSkipsDeletedAndRejectedRecords) {
  // The source's NAME is longer, its AMOUNT a text, its BIG wider, its
  // CODE shorter; DEST's NOTE is not in it, its EXTRA not in DEST.
  const std::vector<FieldSpec> src = {
      {"EXTRA", 'C', 3}, {"CODE", 'C', 2}, {"BIG", 'N', 9}, {"AMOUNT", 'C', 5}, {"NAME", 'C', 6}};
  write_file("SRC.DBF", dbf_file(src, {dbf_record(src, {"xyz", "A", "123456", "12.5", "ANDERS"}),
                                       dbf_record(src, {"", "B", "7", "1", "BERIT"}, true),
                                       dbf_record(src, {"", "XX", "8", "2", "CARL"}),
                                       dbf_record(src, {"", "C", "-42", "abc", "DAG"}),
                                       dbf_record(src, {"", "XX", "9", "3", "EVA"})}));
  const Rows old = {dbf_record(kDest, {"OLD", "1.00", "1", "Z", "NO"})};
  write_file("DEST.DBF", dbf_file(kDest, old));
  // FOR CODE <> "XX": the last source record is rejected too.
  run_ok(append_program("src", 0, "PUSH \"CODE\"\nPUSH_NAME 0\nPUSH \"XX\"\nBINARY_OP NE\nJUMP_IF_FALSE next\n"));
  EXPECT_EQ(read_file("DEST.DBF"),
            closed_dbf(kDest, {old[0], dbf_record(kDest, {"ANDE", "12.50", "123456", "A"}),
                               dbf_record(kDest, {"DAG", "0.00", "-42", "C"})}));
  // The pointer is on the last record, never on the dropped one.
  EXPECT_NE(screen().find("3 .T."), std::string::npos) << screen();
}

TEST_F(CopyAppend, AppendFromATextFieldOfMoreDigitsThanANumberHoldsStoresStars) {
  const std::vector<FieldSpec> src = {{"AMOUNT", 'C', 70}};
  write_file("SRC.DBF", dbf_file(src, {dbf_record(src, {std::string(70, '1')}), dbf_record(src, {"-0012.345"})}));
  write_file("DEST.DBF", dbf_file(kDest, {}));
  run_ok(append_program("src", 0));
  EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(kDest, {dbf_record(kDest, {"", "******"}),
                                                              dbf_record(kDest, {"", "-12.34"})})));
}

TEST_F(CopyAppend, AppendFromDatabasesThatGiveNothingLeavesNoRecordAndNoPointer) {
  const std::vector<FieldSpec> src = {{"NAME", 'C', 4}, {"CODE", 'C', 3}};
  struct Case {
    const char* what;
    Rows rows;
    std::string test;
  };
  const Case cases[] = {
      {"every source record deleted", {dbf_record(src, {"A", "1"}, true), dbf_record(src, {"B", "2"}, true)}, ""},
      {"no source record", {}, ""},
      {"a FOR condition false for each", {dbf_record(src, {"A", "1"}), dbf_record(src, {"B", "2"})},
       "SHORT_CONST .F.\nJUMP_IF_FALSE next\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("SRC.DBF", dbf_file(src, c.rows));
    write_file("DEST.DBF", dbf_file(kDest, {}));
    run_ok(append_program("src", 0, c.test));
    const Bytes got = read_file("DEST.DBF");
    ASSERT_GT(got.size(), 3u);
    EXPECT_EQ(got[1] | got[2] << 8, 0);
    EXPECT_NE(screen().find("0 .T."), std::string::npos) << screen();
  }
}

TEST_F(CopyAppend, AppendFromStopsQuietlyAtTheLastRecordAFileMayHold) {
  const std::vector<FieldSpec> f = {{"C", 'C', 1}};
  Rows full(kMaxRecords - 1, dbf_record(f, {"o"}));
  write_file("DEST.DBF", dbf_file(f, full));
  write_file("SRC.DBF", dbf_file(f, {dbf_record(f, {"a"}), dbf_record(f, {"b"}), dbf_record(f, {"c"})}));
  run_ok("PUSH \"dest\"\nUSE 1\nPUSH \"src\"\nAPPEND_FROM_BEGIN 0\n"
         "loop: JUMP_IF_SCRATCH_END done\nAPPEND_FROM_STORE\nSCRATCH_STEP 0\nJUMP loop\n"
         "done: APPEND_FROM_END\nQUIT 0\n");
  full.push_back(dbf_record(f, {"a"}));
  EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(f, full)));
}

// ---- APPEND FROM a text ------------------------------------------------------------

TEST_F(CopyAppend, AppendFromTextFillsFieldsByTheLayoutsRules) {
  struct Case {
    const char* what;
    int kind;
    std::string text;
    Rows want;
  };
  const Case cases[] = {
      {"SDF, CR LF and bare LF, a line too long, a short line, 0x1A ends", 1,
       "ANNA 12.5      7ABCXY-too-long\nBO  \r\n\r\nCARL  3\r\n\x1A" "DAVE",
       {dbf_record(kDest, {"ANNA", "12.50", "7", "ABC", "XY"}), dbf_record(kDest, {"BO", "0.00"}),
        dbf_record(kDest, {"CARL", "3.00"})}},
      {"SDF without 0x1A ends at the file's end; the field it ends in is a number all the same", 1, "EVA    1.5",
       {dbf_record(kDest, {"EVA", "1.50", "0"})}},
      {"delimited: each ',' ends one field, none is swallowed", 2, "SMITH,JOHN,NY\r\n",
       {dbf_record(kDest, {"SMIT", "0.00", "0"})}},
      {"delimited: a quoted ',' is text, a quoted number is blank, short lines", 2,
       "\"A,B\",\"12\",5,'x\"y',Q\r\nGUS,3.25\n",
       {dbf_record(kDest, {"A,B", "0.00", "5", "x\"y", "Q"}), dbf_record(kDest, {"GUS", "3.25"})}},
      {"delimited: an empty line is an empty record; the end of the file ends the text", 2, "\r\nHAL,,,ABCDEF,NO",
       {dbf_record(kDest, {}), dbf_record(kDest, {"HAL", "0.00", "0", "ABC", "NO"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("IN.TXT", bytes_of(c.text));
    write_file("DEST.DBF", dbf_file(kDest, {}));
    run_ok(append_program("in", c.kind));
    EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(kDest, c.want)));
  }
}

TEST_F(CopyAppend, TextThatCopyWroteAppendsBackToTheSameRecords) {
  // 700 records: the texts pass several 3,072-byte windows, with lines and
  // their CR LF cut at the window's end.
  Rows rows;
  for (int i = 0; i < 700; ++i)
    rows.push_back(dbf_record(kStock, {i % 7 == 0 ? "" : std::to_string(i % 1000), std::to_string(i % 23 - 11),
                                       i % 2 ? "T" : "F", i % 5 == 0 ? "" : "C" + std::to_string(i)}));
  const char* begins[] = {"COPY_BEGIN 64", "PUSH \",\"\nCOPY_BEGIN 192"};
  for (int kind = 1; kind <= 2; ++kind) {
    SCOPED_TRACE(kind);
    write_file("STOCK.DBF", dbf_file(kStock, rows));
    run_ok(copy_program(begins[kind - 1]));
    write_file("DEST.DBF", dbf_file(kStock, {}));
    run_ok(append_program("out", kind));
    EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(kStock, rows)));
  }
}

}  // namespace
}  // namespace zev::testing

namespace zev::testing {
namespace {

// ---- The loop steps and index upkeep -----------------------------------------------

TEST_F(CopyAppend, TheSkipStepPassesOverOneInstructionOnlyAtTheEnd) {
  const Rows rows = {dbf_record(kStock, {"AB"}), dbf_record(kStock, {"CD"})};
  write_file("STOCK.DBF", dbf_file(kStock, rows));
  write_file("OTHER.DBF", dbf_file(kStock, rows));
  run_ok("PUSH \"stock\"\nUSE 1\nSELECT 1\nPUSH \"other\"\nUSE 1\nSELECT 0\n"
         "SCRATCH_STEP 1\nOUT_CHAR 'a'\n"   // record 1 to 2: goes on
         "SCRATCH_STEP 1\nOUT_CHAR 'b'\n"   // past the end: 'b' passed over
         "OUT_CHAR 'c'\n"
         "SCRATCH_STEP 2\nOUT_CHAR 'd'\n"   // the other area, 1 to 2
         "SCRATCH_STEP 2\nOUT_CHAR 'e'\n"   // the other area at its end
         "OUT_CHAR 'f'\n"
         "RECNO\nDISPLAY_VALUE\nEOF\nDISPLAY_VALUE\n"
         "SELECT 1\nRECNO\nDISPLAY_VALUE\nEOF\nDISPLAY_VALUE\nQUIT 0\n");
    EXPECT_NE(screen().find("acdf 2 .T.  2 .T."), std::string::npos) << screen();
}

TEST_F(CopyAppend, AppendFromGivesEveryOpenIndexTheKeysOfTheKeptRecordsOnly) {
  const std::vector<FieldSpec> f = {{"NAME", 'C', 4}, {"CODE", 'C', 1}};
  write_file("DEST.DBF", dbf_file(f, {dbf_record(f, {"OLD", "M"})}));
  write_file("SRC.DBF", dbf_file(f, {dbf_record(f, {"ANN", "Z"}), dbf_record(f, {"NOT", "B"}),
                                     dbf_record(f, {"BOB", "A"})}));
  // The code index is the second one: APPEND FROM must reach it as well.
  run_ok("PUSH \"dest\"\nUSE 1\n"
         "PUSH \"NAME\"\nPUSH \"byname\"\nINDEX_ON\nPUSH \"CODE\"\nPUSH \"bycode\"\nINDEX_ON\n"
         "PUSH \"dest\"\nPUSH \"byname\"\nPUSH \"bycode\"\nUSE 3\n"
         "PUSH \"src\"\nAPPEND_FROM_BEGIN 0\n"
         "loop: JUMP_IF_SCRATCH_END done\n"
         "PUSH \"NAME\"\nPUSH_NAME 0\nPUSH \"NOT\"\nBINARY_OP NE\nJUMP_IF_FALSE next\n"
         "APPEND_FROM_STORE\n"
         "next: SCRATCH_STEP 0\nJUMP loop\n"
         "done: APPEND_FROM_END\n"
         "OUT_CHAR '['\nCALL walk\n"
         "PUSH \"bycode\"\nSET_INDEX_TO 1\nOUT_CHAR '['\nCALL walk\nQUIT 0\n"
         "walk: GO_TOP_JUMP_IF_EMPTY out\n"
         "list: PUSH \"NAME\"\nPUSH_NAME 0\nDISPLAY_VALUE\nSKIP_JUMP_AT_END out\nJUMP list\n"
         "out: OUT_CHAR ']'\nRETURN\n");
  EXPECT_NE(screen().find("[ANN  BOB  OLD  ][BOB  OLD  ANN  ]"), std::string::npos) << screen();
}

// ---- Runs cut short ----------------------------------------------------------------

const std::vector<FieldSpec> kLine = {{"TEXT", 'C', 99}};

Rows numbered_rows(int n, const char* prefix, bool every_third_deleted = false) {
  Rows rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back(dbf_record(kLine, {prefix + std::to_string(i)}, every_third_deleted && i % 3 == 0));
  return rows;
}

// The file opens, and its count names only records wholly on disk, each
// the one expected in its place. When the write that fails is the header's
// after a window, the count is the one before that window: it may lag the
// records on disk by one window (3,072 bytes), never more.
void expect_whole_prefix(const Bytes& got, const Rows& expected, size_t at_least) {
  DbfLayout layout{};
  ASSERT_GE(got.size(), 521u);
  ASSERT_EQ(dbf_check_header(got.data(), static_cast<int>(got.size()), &layout), 0);
  const size_t count = got[1] | got[2] << 8;
  size_t on_disk = 0;
  while (on_disk < expected.size() && 521 + (on_disk + 1) * 100 <= got.size() &&
         std::string(got.begin() + 521 + on_disk * 100, got.begin() + 521 + (on_disk + 1) * 100) ==
             expected[on_disk])
    ++on_disk;
  EXPECT_GE(count, at_least);
  EXPECT_LE(count, on_disk);
  EXPECT_LE(on_disk - std::min(count, on_disk), 3072u / 100);
}

TEST_F(CopyAppend, AFailedWriteInTheMiddleOfCopyLeavesATargetWhoseCountIsTrue) {
  const Rows rows = numbered_rows(100, "record ", true);
  Rows undeleted;
  for (const std::string& r : rows) undeleted.push_back(" " + r.substr(1));
  const Bytes source = dbf_file(kLine, rows);
  for (int nth = 2; nth <= 8; ++nth) {
    for (bool full_disk : {false, true}) {
      SCOPED_TRACE("write " + std::to_string(nth) + (full_disk ? " and every later one" : "") + " fails");
      TearDown();
      SetUp();
      write_file("STOCK.DBF", source);
      char error[100];
      ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
      fault_.fail(FaultPlatform::Kind::Write, nth, full_disk);
      EXPECT_EQ(run_source(copy_program("COPY_BEGIN 0")), kExitError);
      EXPECT_NE(screen().find("Error writing file  : C:OUT.DBF !"), std::string::npos) << screen();
      EXPECT_EQ(read_file("STOCK.DBF"), source);
      expect_whole_prefix(read_file("OUT.DBF"), undeleted, 0);
    }
  }
}

TEST_F(CopyAppend, AFailedWriteInTheMiddleOfAppendFromLeavesADestinationWhoseCountIsTrue) {
  const Rows old = numbered_rows(7, "old ");
  const Rows rows = numbered_rows(100, "new ", true);
  const Bytes source = dbf_file(kLine, rows);
  Rows expected = old;
  for (const std::string& r : rows)
    if (r[0] != '*') expected.push_back(r);
  // Six writes in all: two windows, each with the header after it, then
  // closing's last window and header.
  for (int nth = 1; nth <= 6; ++nth) {
    for (bool full_disk : {false, true}) {
      SCOPED_TRACE("write " + std::to_string(nth) + (full_disk ? " and every later one" : "") + " fails");
      TearDown();
      SetUp();
      write_file("SRC.DBF", source);
      write_file("DEST.DBF", dbf_file(kLine, old));
      char error[100];
      ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
      fault_.fail(FaultPlatform::Kind::Write, nth, full_disk);
      EXPECT_EQ(run_source(append_program("src", 0)), kExitError);
      EXPECT_NE(screen().find("Error writing file  : C:DEST.DBF !"), std::string::npos) << screen();
      EXPECT_EQ(read_file("SRC.DBF"), source);
      expect_whole_prefix(read_file("DEST.DBF"), expected, old.size());
    }
  }
}

TEST_F(CopyAppend, AFailedWriteInTheMiddleOfCopyToTextLeavesWholeLinesOfTheCopy) {
  const Rows rows = numbered_rows(100, "record ");
  std::string lines;
  for (const std::string& r : rows) lines += r.substr(1) + "\r\n";
  write_file("STOCK.DBF", dbf_file(kLine, rows));
  char error[100];
  ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
  fault_.fail(FaultPlatform::Kind::Write, 2);
  EXPECT_EQ(run_source(copy_program("COPY_BEGIN 64")), kExitError);
  EXPECT_NE(screen().find("Error writing file  : C:OUT.TXT !"), std::string::npos) << screen();
  const std::string got = file_text("OUT.TXT");
  EXPECT_EQ(got.size(), 3072u);
  EXPECT_EQ(got, lines.substr(0, 3072));
}

TEST_F(CopyAppend, AnErrorInTheLoopEndsCopyAndAppendWithFilesThatHoldWhatWasDone) {
  // The FOR condition fails on the third record: the records before it are
  // in the files, the tentative record of APPEND FROM is not.
  const Rows rows = {dbf_record(kStock, {"AB", "1"}), dbf_record(kStock, {"CD", "2"}),
                     dbf_record(kStock, {"X", "3"}), dbf_record(kStock, {"EF", "4"})};
  const std::string fail_on_x =
      "PUSH \"NAME\"\nPUSH_NAME 0\nPUSH \"X\"\nBINARY_OP EQ\nJUMP_IF_FALSE ok\n"
      "PUSH \"nosuch\"\nPUSH_NAME 0\nDISPLAY_VALUE\nok: ";
  char error[100];
  write_file("STOCK.DBF", dbf_file(kStock, rows));
  ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
  EXPECT_EQ(run_source(copy_program("COPY_BEGIN 64").replace(
                std::string(copy_program("COPY_BEGIN 64")).find("COPY_RECORD"), 11, fail_on_x + "COPY_RECORD")),
            kExitError);
  EXPECT_EQ(file_text("OUT.TXT"), text_of(copied_text("AB    1      \r\nCD    2      \r\n")));

  write_file("DEST.DBF", dbf_file(kStock, {}));
  ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
  EXPECT_EQ(run_source(append_program("stock", 0, fail_on_x)), kExitError);
  EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(kStock, {rows[0], rows[1]})));
}

TEST_F(CopyAppend, AppendFromRefusesAnOpenFileAndAMissingOne) {
  const Bytes dest = dbf_file(kDest, {dbf_record(kDest, {"OLD"})});
  struct Case {
    const char* what;
    std::string source;
    int kind;
    std::string message;
  };
  const Case cases[] = {
      {"the database open in the work area", "dest", 0, "File : C:DEST.DBF  is currently open"},
      {"a database that is not there", "none", 0, "Error opening file :  C:NONE.DBF !"},
      {"a text that is not there", "none", 1, "Error opening file :  C:NONE.TXT !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("DEST.DBF", dest);
    char error[100];
    ASSERT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    EXPECT_EQ(run_source(append_program(c.source, c.kind)), kExitError);
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
    EXPECT_EQ(file_text("DEST.DBF"), text_of(dest));
  }
}

}  // namespace
}  // namespace zev::testing

namespace zev::testing {
namespace {

// ---- Real files --------------------------------------------------------------------

namespace fs = std::filesystem;

fs::path realworld_dir() {
  if (const char* d = std::getenv("ZEV_REALWORLD")) return d;
  return fs::path(ZEV_SOURCE_DIR) / ".." / "shared" / "realworld";
}

// Every database that users wrote, in a copy: COPY TO a database gives
// its records undeleted under the same descriptors, COPY TO ... SDF gives
// one line per record of its bytes, and APPEND FROM that text into the
// copy adds the same records again: character and logical fields byte for
// byte, numbers as the field formats their text. The originals are only
// read.
TEST_F(CopyAppend, RealDatabasesCopyAndAppendBackWhole) {
  const fs::path root = realworld_dir();
  if (!fs::is_directory(root)) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI is set and there are no real files at " << root;
    GTEST_SKIP() << "no real files at " << root << " (set ZEV_REALWORLD to their directory)";
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && ext == ".DBF") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int records_seen = 0, blank_numbers = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const Bytes source{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(source.size(), 521u);
    int length = 1, fields = 0;
    std::vector<std::pair<int, char>> layout;  // offset and type of each field
    for (; fields < 32 && source[8 + 16 * fields] != 0x0D; ++fields) {
      layout.emplace_back(length, static_cast<char>(source[8 + 16 * fields + 11]));
      length += source[8 + 16 * fields + 12];
    }
    const size_t count = source[1] | source[2] << 8;
    auto record = [&](size_t r) {  // as the engine reads it: blanks past the file's end
      std::string s(static_cast<size_t>(length), ' ');
      for (int k = 0; k < length; ++k)
        if (521 + r * length + k < source.size()) s[k] = static_cast<char>(source[521 + r * length + k]);
      s[0] = ' ';
      return s;
    };
    write_file("STOCK.DBF", source);
    run_ok(copy_program("COPY_BEGIN 0"));
    const Bytes copied = read_file("OUT.DBF");
    ASSERT_GE(copied.size(), 521 + count * length);
    EXPECT_EQ(copied[1] | copied[2] << 8, static_cast<int>(count));
    EXPECT_TRUE(std::equal(source.begin() + 8, source.begin() + 8 + 16 * fields + 1, copied.begin() + 8));
    std::string lines;
    for (size_t r = 0; r < count; ++r) {
      EXPECT_EQ(std::string(copied.begin() + 521 + r * length, copied.begin() + 521 + (r + 1) * length), record(r))
          << "record " << r + 1;
      lines += record(r).substr(1) + "\r\n";
    }
    run_ok(copy_program("COPY_BEGIN 64"));
    EXPECT_EQ(file_text("OUT.TXT"), text_of(copied_text(lines)));
    run_ok("PUSH \"out\"\nUSE 1\nPUSH \"out\"\nAPPEND_FROM_BEGIN 1\n"
           "loop: JUMP_IF_SCRATCH_END done\nAPPEND_FROM_STORE\nSCRATCH_STEP 0\nJUMP loop\n"
           "done: APPEND_FROM_END\nQUIT 0\n");
    const Bytes twice = read_file("OUT.DBF");
    ASSERT_GE(twice.size(), 521 + 2 * count * length);
    EXPECT_EQ(twice[1] | twice[2] << 8, static_cast<int>(2 * count));
    for (size_t r = 0; r < count; ++r) {
      const std::string want = record(r);
      const std::string got(twice.begin() + 521 + (count + r) * length,
                            twice.begin() + 521 + (count + r + 1) * length);
      for (int f = 0; f < fields; ++f) {
        const int at = layout[f].first;
        const int width = (f + 1 < fields ? layout[f + 1].first : length) - at;
        if (layout[f].second == 'N') {
          // A number's text comes back as it was; only a blank field, no
          // number at all, comes back as zero.
          if (got.compare(at, width, want, at, width) == 0) continue;
          ++blank_numbers;
          EXPECT_EQ(want.substr(at, width), std::string(width, ' ')) << "record " << r + 1 << " field " << f + 1;
          const std::string zero = got.substr(at, width);
          EXPECT_EQ(zero.find_first_not_of(" .0"), std::string::npos) << zero;
          EXPECT_NE(zero.find('0'), std::string::npos) << zero;
        } else {
          EXPECT_EQ(got.substr(at, width), want.substr(at, width)) << "record " << r + 1 << " field " << f + 1;
        }
      }
    }
    records_seen += static_cast<int>(count);
    EXPECT_EQ(read_file("STOCK.DBF"), source);
  }
  std::printf("%zu real databases, %d records copied and appended back; %d blank numeric fields came back as zero\n",
              files.size(), records_seen, blank_numbers);
}

}  // namespace
}  // namespace zev::testing

namespace zev::testing {
namespace {

// A stop signal is seen by the keyboard poll between instructions, which
// ends the run as end_run_by_signal does: here it comes after the third
// tentative record of APPEND FROM (not yet kept) and after two lines of
// COPY TO ... SDF.
TEST_F(CopyAppend, AStopSignalInTheMiddleLeavesWhatWasDoneAndNoTentativeRecord) {
  const Rows rows = {dbf_record(kStock, {"AB", "1"}), dbf_record(kStock, {"CD", "2"}),
                     dbf_record(kStock, {"EF", "3"}), dbf_record(kStock, {"GH", "4"})};
  write_file("STOCK.DBF", dbf_file(kStock, rows));
  write_file("DEST.DBF", dbf_file(kStock, {}));
  auto push_text = [](Machine& m, const char* text) {
    vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
  };
  engine();
  EXPECT_EQ(attempt([&](Machine& m) {
              open_slot(0, "C:DEST.DBF");
              push_text(m, "stock");
              m.regs.operand = 0;
              op_append_from_begin(m);
              for (int kept = 0; kept < 2; ++kept) {
                op_append_from_store(m);
                m.regs.operand = 0;
                op_scratch_step(m);
              }
              end_run_by_signal(m);
            }),
            kExitQuit);
  EXPECT_EQ(file_text("DEST.DBF"), text_of(closed_dbf(kStock, {rows[0], rows[1]})));

  engine();
  EXPECT_EQ(attempt([&](Machine& m) {
              open_slot(0, "C:STOCK.DBF");
              db_go_top(m);
              push_text(m, "out");
              m.regs.operand = 1 << 6;
              op_copy_begin(m);
              op_copy_record(m);
              db_skip(m, 1);
              op_copy_record(m);
              end_run_by_signal(m);
            }),
            kExitQuit);
  EXPECT_EQ(file_text("OUT.TXT"), text_of(copied_text("AB    1      \r\nCD    2      \r\n")));
  EXPECT_EQ(file_text("STOCK.DBF"), text_of(dbf_file(kStock, rows)));
}

}  // namespace
}  // namespace zev::testing

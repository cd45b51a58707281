// SORT: the new file byte for byte in ascending and descending order of
// character and numeric keys, deleted records left out, the master index
// open again afterwards, the temporary index on the target's drive, the
// errors, and an interrupted sort that leaves the old target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "database/index_seam.h"
#include "database/work_area.h"
#include "error_message.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/fault_platform.h"
#include "scratch_machine.h"
#include "test_files.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

// Keeps the name of every file created.
class CreateLog : public HeadlessPlatform {
 public:
  // Names are kept in call order, and each goes in before the base class tries to create the file,
  // so a failed creation is listed too.
  std::vector<std::string> created;
  int file_create(const char* name) override {
    created.push_back(name);
    return HeadlessPlatform::file_create(name);
  }
};

// A record is 13 bytes: the deletion mark, NAME in 6 and NUM in 6 with one decimal. That is why
// substr(1, 6) on a record further down gives the padded name.
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 6}, {"NUM", 'N', 6, 1}};

std::string row(const std::string& name, const std::string& num, bool deleted = false) {
  return dbf_record(kFields, {name, num}, deleted);
}

// The date the machine's system date gives (03/05/87).
DbfOptions run_dated() {
  DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return o;
}

class SortMachine : public ScratchMachineOn<CreateLog> {
 protected:
  // The key goes on the stack before the target, so the target is on top when op_sort runs. The
  // operand carries the direction: 1 descending, 0 ascending.
  void sort(const std::string& key, const std::string& target, bool descending = false) {
    push(key);
    push(target);
    m->regs.operand = descending ? 1 : 0;
    op_sort(*m);
  }
};

// Records 1 to 6; record 4 is deleted. Equal names B keep their file order
// ascending and reverse it descending.
const std::vector<std::string> kRows = {row("B", "10"), row("A", "-5"),  row("B", "0"),
                                        row("C", "7", true), row("a", "-12.5"), row("B", "-0.5")};

TEST_F(SortMachine, WritesTheLiveRecordsInKeyOrder) {
  struct Case {
    const char* key;
    bool descending;
    bool skip_deleted;
    // Names compare by character code, so "A" comes first and lower-case "a" after "B". The live B
    // records 1, 3 and 6 tie: ascending gives 2, 1, 3, 6, 5 and descending the exact reverse.
    // Record 4 is in no case, whether the deleted flag is set or clear.
    std::vector<int> order;  // records of kRows, 1-based
  };
  const Case cases[] = {
      {"NAME", false, false, {2, 1, 3, 6, 5}},
      {"NAME", true, false, {5, 6, 3, 1, 2}},
      {"NAME", false, true, {2, 1, 3, 6, 5}},
      {"NUM", false, false, {5, 2, 6, 3, 1}},  // negatives before zero
      {"NUM", true, true, {1, 3, 6, 2, 5}},
      {"NAME+STR(NUM,6,1)", false, false, {2, 3, 6, 1, 5}},  // "   0.0" < "  -0.5" < "  10.0"
  };
  const Bytes source = dbf_file(kFields, kRows);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.descending ? " descending" : "") + (c.skip_deleted ? " skip-deleted" : ""));
    write("P.DBF", source);
    if (c.skip_deleted)
      flag_set(*m, flag::kDeleted);
    else
      flag_clear(*m, flag::kDeleted);
    use("p");
    sort(c.key, "out", c.descending);
    std::vector<std::string> rows;
    for (int r : c.order) rows.push_back(kRows[r - 1]);
    EXPECT_EQ(read("OUT.DBF"), dbf_file(kFields, rows, true, run_dated()));
    EXPECT_EQ(slot().record_pointer, 1) << "GO TOP in file order";
    EXPECT_FALSE(slot().index_open);
    EXPECT_FALSE(exists("TEMP.$$$"));
    EXPECT_FALSE(exists("SORTNEW.$$$"));
    EXPECT_FALSE(m->db.slot[kScratchSlot].open);
    // Closing comes before the source is read back, so a change that reaches the disk only at the
    // close is caught as well.
    close();
    EXPECT_EQ(read("P.DBF"), source) << "the source is not changed";
  }
}

TEST_F(SortMachine, ReplacesAnOldTargetAndSortsAnEmptyFile) {
  // The old target is longer than the new one: none of its tail stays.
  write("OUT.DBF", dbf_file(kFields, std::vector<std::string>(200, row("OLD", "1"))));
  write("E.DBF", dbf_file(kFields, {}));
  use("e");
  sort("NAME", "out", true);
  EXPECT_EQ(read("OUT.DBF"), dbf_file(kFields, {}, true, run_dated()));
  EXPECT_EQ(slot().record_pointer, 0);
  EXPECT_FALSE(exists("TEMP.$$$"));
}

TEST_F(SortMachine, TheMasterIndexIsOpenAgainWithThePointerOnItsFirstRecord) {
  write("P.DBF", dbf_file(kFields, kRows));
  use("p");
  index_on("NUM", "nums");
  const Bytes index = read("NUMS.NDX");
  // The pointer starts on record 3, which is first neither in the file nor in the index, so record
  // 5 below can only come from repositioning.
  db_goto(*m, 3);
  sort("NAME", "out");
  EXPECT_TRUE(slot().index_open);
  EXPECT_STREQ(slot().index_names[0], "C:NUMS.NDX");
  EXPECT_EQ(slot().record_pointer, 5) << "the smallest NUM";
  // NUM runs from -12.5 in record 5 to -5 in record 2, so one step in index order reaches 2; a
  // step in file order would reach 6.
  db_skip(*m, 1);
  EXPECT_EQ(slot().record_pointer, 2) << "steps go on in the master index's order";
  // The B records stay 1, 3, 6 as in the file. Read through the open index on NUM they would come
  // as 6, 3, 1 (-0.5, 0, 10), so this order also shows that the master index has no say in the
  // result.
  std::vector<std::string> rows = {kRows[1], kRows[0], kRows[2], kRows[5], kRows[4]};
  EXPECT_EQ(read("OUT.DBF"), dbf_file(kFields, rows, true, run_dated()));
  close();
  EXPECT_EQ(read("NUMS.NDX"), index) << "the master index is not written";
}

TEST_F(SortMachine, TheTemporaryIndexLiesOnTheTargetsDrive) {
  std::filesystem::create_directory(dir_ + "/b");
  const std::string b = dir_ + "/b";
  // The settings hold only a pointer into b, so the entry is cleared at the end of the test,
  // before b is destroyed.
  p.settings().drive_dir['B' - 'A'] = b.c_str();
  write("P.DBF", dbf_file(kFields, kRows));
  use("p");
  sort("NAME", "B:OUT");
  // Both work files are gone once the sort ends, so the creation log is what shows the drive they
  // were on.
  EXPECT_NE(std::find(p.created.begin(), p.created.end(), "B:TEMP.$$$"), p.created.end());
  EXPECT_NE(std::find(p.created.begin(), p.created.end(), "B:SORTNEW.$$$"), p.created.end());
  EXPECT_TRUE(exists("b/OUT.DBF"));
  EXPECT_FALSE(exists("OUT.DBF"));
  for (const char* left : {"TEMP.$$$", "b/TEMP.$$$", "b/SORTNEW.$$$"}) EXPECT_FALSE(exists(left)) << left;
  p.settings().drive_dir['B' - 'A'] = nullptr;
}

TEST_F(SortMachine, ManyRecordsAgainstAModel) {
  // Enough records for a tree of many levels and a file of many windows,
  // and keys with many repeats, against a stable sort of the live records.
  std::mt19937 rng(14);
  std::vector<std::string> rows;
  std::vector<std::pair<std::string, int>> model;
  for (int i = 1; i <= 3000; ++i) {
    // One to three letters out of four give at most 4 + 16 + 64 = 84 names for 3000 records, so
    // equal keys are certain. The record number stored in NUM makes each row distinct, so a wrong
    // order among equal names shows in the bytes.
    std::string name(1 + rng() % 3, ' ');
    for (char& c : name) c = static_cast<char>('A' + rng() % 4);
    const bool deleted = rng() % 7 == 0;
    rows.push_back(row(name, std::to_string(i), deleted));
    if (!deleted) model.push_back({rows.back().substr(1, 6), i});
  }
  write("P.DBF", dbf_file(kFields, rows));
  use("p");
  for (bool descending : {false, true}) {
    sort("NAME", "out", descending);
    auto order = model;
    // The comparison looks at the name alone, so ties keep record order. Reversing the whole list
    // turns the ties round too, as a descending sort must: names A, B, B in records 1, 2, 3 come
    // out as 3, 2, 1.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (descending) std::reverse(order.begin(), order.end());
    std::vector<std::string> expected;
    for (auto& [key, r] : order) expected.push_back(rows[r - 1]);
    EXPECT_EQ(read("OUT.DBF"), dbf_file(kFields, expected, true, run_dated())) << (descending ? "descending" : "ascending");
  }
}

TEST_F(SortMachine, Errors) {
  write("P.DBF", dbf_file(kFields, kRows));
  EXPECT_EQ(error_line([&] { sort("NAME", "out"); }), "No PRIMARY data base in use !");
  // The error reporter closes every file, so P.DBF is opened again before each further attempt;
  // otherwise the sort would stop at the missing primary data base.
  use("p");
  EXPECT_EQ(error_line([&] { sort("NAME", "p"); }), "File : C:P.DBF  is currently open");
  use("p");
  // Every unmapped drive is the current directory: A:P.DBF is the open file.
  EXPECT_EQ(error_line([&] { sort("NAME", "a:p"); }), "File : A:P.DBF  is currently open");
  EXPECT_EQ(read("P.DBF"), dbf_file(kFields, kRows));
  use("p");
  EXPECT_EQ(error_line([&] { sort("NAME", ""); }), "Empty file name not allowed !");
  use("p");
  EXPECT_EQ(error_line([&] { sort("name+nosuch", "out"); }), "Illegal key :NAME+NOSUCH !");
  EXPECT_FALSE(exists("OUT.DBF"));
}

TEST_F(SortMachine, ATemporaryIndexOpenInTheOtherAreaIsNotOverwritten) {
  write("P.DBF", dbf_file(kFields, kRows));
  write("Q.DBF", dbf_file(kFields, kRows));
  std::vector<std::pair<uint16_t, std::string>> keys;
  for (uint16_t r = 1; r <= kRows.size(); ++r) keys.emplace_back(r, kRows[r - 1].substr(1, 6));
  const Bytes index = ndx_file("NAME", 6, 0, keys);
  write("TEMP.$$$", index);
  m->current_area = 1;
  push("q");
  push("temp.$$$");
  // Operand 2 is one index plus 1: USE takes the data base name and one index name. TEMP.$$$ is
  // then open in area 1, under the very name the sort below gives its temporary index.
  m->regs.operand = 2;
  op_use(*m);
  m->current_area = 0;
  use("p");
  EXPECT_EQ(error_line([&] { sort("NAME", "out"); }), "File : C:TEMP.$$$  is currently open");
  EXPECT_EQ(read("TEMP.$$$"), index);
  EXPECT_FALSE(exists("OUT.DBF"));
}

TEST_F(SortMachine, AFailedSortLeavesTheOldTarget) {
  const Bytes old = dbf_file(kFields, {row("OLD", "1")});
  write("P.DBF", dbf_file(kFields, kRows));
  use("p");
  // The sort writes what INDEX ON on its key writes, then the new file:
  // its sectors, then its header.
  fault.writes = 0;
  index_on("NAME", "names");
  // The writes of an equal INDEX ON are what the sort spends on its temporary index, so the faults
  // below can be aimed at the first and second write after it without a fixed figure.
  const int index_writes = fault.writes;
  close();
  struct Case {
    FaultPlatform::Kind kind;
    int nth;
    const char* message;
  };
  // The second creation is the new file, since the first is the temporary index. The messages name
  // the target OUT.DBF although the sort writes to SORTNEW.$$$.
  const Case cases[] = {
      {FaultPlatform::Kind::Create, 2, "Error creating file :  C:OUT.DBF !"},
      {FaultPlatform::Kind::Write, index_writes + 1, "Error writing file  : C:OUT.DBF !"},
      {FaultPlatform::Kind::Write, index_writes + 2, "Error writing file  : C:OUT.DBF !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::string(" at ") + std::to_string(c.nth));
    write("OUT.DBF", old);
    use("p");
    fault.fail(c.kind, c.nth);
    EXPECT_EQ(error_line([&] { sort("NAME", "out"); }), c.message);
    fault.fail(FaultPlatform::Kind::None, 0);
    EXPECT_EQ(read("OUT.DBF"), old);
    EXPECT_FALSE(exists("SORTNEW.$$$"));
    db_close_all(*m);
  }
  use("p");
  sort("NAME", "out");
  EXPECT_EQ(read("OUT.DBF").size(), 1024u) << "the same sort without a fault";
}

}  // namespace
}  // namespace zev::testing

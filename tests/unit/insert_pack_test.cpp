// INSERT and PACK against a model of the file's records: insertion after
// and before the current record, with an index and on an empty file; PACK
// with two open indexes that must match ones built afresh; moves in many
// batches; a failed write at every write of a PACK; a stop signal and a
// confirmed Esc that arrive in the middle and are acted on at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "database/index_seam.h"
#include "database/work_area.h"
#include "error_message.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/fault_platform.h"
#include "scratch_machine.h"
#include "test_files.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

// Asks the run to stop once `stop_after_writes` file writes have been made;
// runs `before_cut` (when set) just before a file is cut to a length.
class StopLater : public HeadlessPlatform {
 public:
  int writes = 0;
  // A negative value turns the stop off; 0 would ask for it at once.
  int stop_after_writes = -1;
  std::function<void(uint32_t)> before_cut;
  int32_t file_write(int h, const void* b, uint32_t n) override {
    // Counted before the write is tried, so a write that fails counts as well.
    ++writes;
    return HeadlessPlatform::file_write(h, b, n);
  }
  int file_truncate(int h, uint32_t length) override {
    // Called before the cut, so the callback still finds the file at its old length.
    if (before_cut) before_cut(length);
    return HeadlessPlatform::file_truncate(h, length);
  }
  // The request stays on once the count is reached. A test must set stop_after_writes back to -1
  // before it opens files again.
  bool stop_requested() override { return stop_after_writes >= 0 && writes >= stop_after_writes; }
};

// A record is 14 bytes: the deletion mark, 8 of NAME and 5 of NUM.
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 8}, {"NUM", 'N', 5}};

// Row 1 is named Hb1, row 2 Oc2, row 3 Vd3 and row 4 Ce4, so by name row 4 comes before row 1. The
// number at the end makes each name unique, and a record that is lost or moved can be recognised.
std::string row(int i, bool deleted = false) {
  // Names in an order other than the records' so that an index by NAME
  // that names old record numbers shows.
  const char name[] = {static_cast<char>('A' + (i * 7) % 26), static_cast<char>('a' + i % 26), 0};
  return dbf_record(kFields, {name + std::to_string(i), std::to_string(i)}, deleted);
}

std::string blank() { return std::string(1 + 8 + 5, ' '); }

// The header date of a file the machine's date (03/05/87) updated.
const DbfOptions packed_on = [] {
  DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return o;
}();

class InsertPack : public ScratchMachineOn<StopLater> {
 protected:
  void insert(bool before) {
    m->regs.operand = before ? 1 : 0;
    op_insert(*m);
  }
  // The records of the open file, in file order, as stored.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    DbSlot& s = slot();
    for (int n = 1; n <= db_record_count(s); ++n) {
      // This brings the record into the buffer without moving record_pointer: PackEdges still
      // expects 1 there after a walk through the whole file.
      db_position(*m, m->current_area, static_cast<uint16_t>(n));
      // Copied by length, so the deletion mark in the first byte is compared too.
      out.emplace_back(reinterpret_cast<const char*>(db_record(s)), s.record_length);
    }
    return out;
  }
  // Record numbers in the master index's order.
  std::vector<int> key_order() {
    // The walk leaves the area at its end, so a test must check the current record before calling
    // this.
    std::vector<int> out;
    db_go_top(*m);
    while (!db_at_end(slot())) {
      out.push_back(slot().record_pointer);
      db_skip_one(*m, Direction::Forward);
    }
    return out;
  }
};

std::vector<std::string> rows(int n) {
  std::vector<std::string> r;
  for (int i = 1; i <= n; ++i) r.push_back(row(i));
  return r;
}

TEST_F(InsertPack, InsertOpensABlankRecordAfterOrBeforeTheCurrentOne) {
  struct Case {
    int count, current;
    bool before;
  };
  // 300 records of 14 bytes take two batches and several windows.
  const Case cases[] = {{5, 3, false}, {5, 1, true}, {5, 5, false}, {5, 5, true}, {300, 2, false}, {300, 150, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " records, on " + std::to_string(c.current) + (c.before ? " before" : ""));
    std::vector<std::string> model = rows(c.count);
    write("P.DBF", dbf_file(kFields, model));
    use("p");
    db_goto(*m, static_cast<uint16_t>(c.current));
    insert(c.before);
    // On record 3 of 5, inserting after gives 4: the blank takes that number and the old 4 and 5
    // become 5 and 6. Inserting before keeps the current number for the blank.
    const int at = c.before ? c.current : c.current + 1;
    model.insert(model.begin() + (at - 1), blank());
    EXPECT_EQ(slot().record_pointer, at);
    EXPECT_FALSE(db_at_end(slot()));
    EXPECT_EQ(records(), model);
    // Closing and opening again makes the second comparison read what reached the file, not what
    // was still in memory.
    use("");
    use("p");
    EXPECT_EQ(records(), model) << "as written";
    use("");
  }
}

TEST_F(InsertPack, WithNoCurrentRecordOrAnIndexInsertAppendsABlankRecord) {
  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "before" : "after");
    write("E.DBF", dbf_file(kFields, {}));
    use("e");
    insert(before);
    EXPECT_EQ(records(), std::vector<std::string>{blank()});
    EXPECT_EQ(slot().record_pointer, 1);
    use("");
    // Record 1 starts at byte 521 and the end mark follows at 535, past the first 512 bytes, so
    // the file takes two sectors.
    EXPECT_EQ(read("E.DBF").size(), 1024u) << "one record, the header intact";
    use("e");
    EXPECT_EQ(records(), std::vector<std::string>{blank()});
    use("");
  }
  write("P.DBF", dbf_file(kFields, rows(5)));
  use("p");
  index_on("NAME", "names");
  db_goto(*m, 2);
  // Although record 2 is current and BEFORE is asked, the open index makes the blank record number
  // 6, and no record moves.
  insert(true);
  std::vector<std::string> model = rows(5);
  model.push_back(blank());
  EXPECT_EQ(records(), model);
  EXPECT_EQ(slot().record_pointer, 6);
  EXPECT_EQ(key_order().front(), 6) << "the blank key is in the index, first";
  EXPECT_EQ(key_order().size(), 6u);
}

TEST_F(InsertPack, PackKeepsTheUndeletedRecordsInOrderAndRebuildsEveryIndex) {
  std::vector<std::string> all, kept;
  for (int i = 1; i <= 400; ++i) {
    // Every third record is deleted, which leaves 267 of 400, so almost all kept records change
    // their number and an index that was not rebuilt would point to wrong ones.
    all.push_back(row(i, i % 3 == 0));
    if (i % 3 != 0) kept.push_back(all.back());
  }
  write("P.DBF", dbf_file(kFields, all));
  use("p");
  index_on("NAME", "names");
  index_on("STR(NUM,5)+NAME", "nums");
  // The first index named is the master, so key_order follows NAME. The second is open just to be
  // kept up to date.
  use("p", {"names", "nums"});
  db_goto(*m, 7);
  op_pack(*m);
  EXPECT_EQ(db_record_count(slot()), kept.size());
  EXPECT_EQ(records(), kept);
  EXPECT_TRUE(slot().index_open);
  EXPECT_STREQ(slot().index_names[0], "C:NAMES.NDX");
  std::vector<int> by_name(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) by_name[i] = static_cast<int>(i) + 1;
  // Record numbers start at 1, hence the - 1, and substr skips the deletion mark to compare NAME
  // alone.
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](int a, int b) { return kept[a - 1].substr(1, 8) < kept[b - 1].substr(1, 8); });
  db_go_top(*m);
  EXPECT_EQ(slot().record_pointer, by_name.front()) << "on the top in key order";
  EXPECT_EQ(key_order(), by_name);
  // The files are read only after closing, when all buffered changes have been written.
  use("");
  const Bytes packed = read("P.DBF");
  const Bytes names = read("NAMES.NDX"), nums = read("NUMS.NDX");
  // Indexes built afresh on the packed file.
  use("p");
  // The fresh indexes use the same key expressions on the packed file, so equal bytes show that
  // PACK left no trace of the old record numbers.
  index_on("NAME", "fresh1");
  index_on("STR(NUM,5)+NAME", "fresh2");
  use("");
  EXPECT_EQ(names, read("FRESH1.NDX"));
  EXPECT_EQ(nums, read("FRESH2.NDX"));
  DbfOptions dated;
  dated.date[0] = 3, dated.date[1] = 5, dated.date[2] = 87;
  EXPECT_EQ(packed, dbf_file(kFields, kept, true, dated)) << "the records past the new count are cut away";
}

TEST_F(InsertPack, PackEdges) {
  const std::vector<FieldSpec> wide = {{"TEXT", 'C', 254}, {"MORE", 'C', 245}};  // 500 bytes: 8 a batch
  auto wide_row = [&](int i, bool deleted) { return dbf_record(wide, {std::to_string(i), std::string(245, 'a' + i % 26)}, deleted); };
  struct Case {
    const char* what;
    std::vector<FieldSpec> fields;
    std::vector<std::string> all, kept;
  };
  std::vector<Case> cases = {{"none deleted", kFields, rows(4), rows(4)},
                             {"all deleted", kFields, {row(1, true), row(2, true)}, {}},
                             {"empty", kFields, {}, {}},
                             {"500-byte records", wide, {}, {}}};
  for (int i = 1; i <= 26; ++i) {
    const bool deleted = i % 5 == 1;  // 20 kept: batches of 8, 8 and 4
    // The wide case must stay last in the list, since back() fills it. Records 1, 6, 11, 16, 21
    // and 26 are deleted, so both ends of the file are affected.
    cases.back().all.push_back(wide_row(i, deleted));
    if (!deleted) cases.back().kept.push_back(cases.back().all.back());
  }
  ASSERT_EQ(cases.back().kept.size(), 20u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("P.DBF", dbf_file(c.fields, c.all));
    use("p");
    op_pack(*m);
    EXPECT_EQ(records(), c.kept);
    // With nothing kept there is no current record and the number is 0; otherwise PACK ends on
    // record 1.
    EXPECT_EQ(slot().record_pointer, c.kept.empty() ? 0 : 1);
    use("");
    EXPECT_EQ(read("P.DBF"), dbf_file(c.fields, c.kept, true, packed_on)) << "no record past the count";
    use("p");
    EXPECT_EQ(records(), c.kept) << "as written";
    use("");
  }
}

TEST_F(InsertPack, PackCutsTheFileOnlyOnceRecordsEndMarkAndHeaderAreOnDisk) {
  std::vector<std::string> all, kept;
  for (int i = 1; i <= 300; ++i) {
    all.push_back(row(i, i > 100 || i % 2 == 0));  // 50 kept, 14 bytes each
    if (i <= 100 && i % 2 != 0) kept.push_back(all.back());
  }
  write("P.DBF", dbf_file(kFields, all));
  const Bytes packed = dbf_file(kFields, kept, true, packed_on);
  ASSERT_EQ(packed.size(), 1536u) << "the end mark at 521 + 50 * 14 = 1221 lies in sector 2";
  int cuts = 0;
  // Runs inside op_pack at the moment of the cut and reads the file from disk, so it sees just
  // what has been written by then.
  p.before_cut = [&](uint32_t length) {
    ++cuts;
    EXPECT_EQ(length, packed.size());
    const Bytes now = read("P.DBF");
    ASSERT_GT(now.size(), packed.size());
    EXPECT_EQ(Bytes(now.begin(), now.begin() + static_cast<long>(packed.size())), packed)
        << "records, end mark and header first";
  };
  use("p");
  op_pack(*m);
  // The callback refers to locals of this test, so it is removed before they go out of scope.
  p.before_cut = nullptr;
  // Without this count the checks in the callback would pass unnoticed if no cut were ever made.
  EXPECT_EQ(cuts, 1);
  use("");
  EXPECT_EQ(read("P.DBF"), packed);
}

TEST_F(InsertPack, APackWhoseCutFailsEndsWithTheKeptRecordsInALongerFile) {
  std::vector<std::string> all, kept;
  for (int i = 1; i <= 300; ++i) {
    all.push_back(row(i, i % 3 == 0));
    if (i % 3 != 0) kept.push_back(all.back());
  }
  const Bytes source = dbf_file(kFields, all);
  write("P.DBF", source);
  use("p");
  index_on("NAME", "names");
  // Only the first cut fails, and op_pack is expected to return normally, with no error to catch.
  fault.fail(FaultPlatform::Kind::Truncate, 1);
  op_pack(*m);
  fault.fail(FaultPlatform::Kind::None, 0);
  EXPECT_EQ(records(), kept);
  EXPECT_EQ(key_order().size(), kept.size()) << "the index is built afresh all the same";
  use("");
  const Bytes packed = dbf_file(kFields, kept, false, packed_on);
  const Bytes now = read("P.DBF");
  ASSERT_EQ(now.size(), source.size()) << "the old length";
  EXPECT_EQ(Bytes(now.begin(), now.begin() + static_cast<long>(packed.size())), packed);
  // Old records still lie after the kept ones, but the count in the header decides what is read,
  // so they do not come back.
  use("p");
  EXPECT_EQ(records(), kept);
}

TEST_F(InsertPack, AFailedWriteDuringPackLeavesEveryKeptRecordInAFileThatOpens) {
  std::vector<std::string> all, kept;
  for (int i = 1; i <= 700; ++i) {
    all.push_back(row(i, i % 3 == 1));
    if (i % 3 != 1) kept.push_back(all.back());
  }
  const Bytes source = dbf_file(kFields, all);
  write("P.DBF", source);
  use("p");
  fault.writes = 0;
  op_pack(*m);
  // An undisturbed run counts the writes of a PACK, so the loops below can fail each of them in
  // turn.
  const int total = fault.writes;
  use("");
  ASSERT_GT(total, 4);
  for (bool sticky : {false, true}) {
    for (int nth = 1; nth <= total; ++nth) {
      SCOPED_TRACE(std::string(sticky ? "every write from " : "write ") + std::to_string(nth));
      // The source is written afresh for each round, because the round before left its file partly
      // packed.
      write("P.DBF", source);
      use("p");
      fault.fail(FaultPlatform::Kind::Write, nth, sticky);
      EXPECT_EQ(error_line([&] { op_pack(*m); }), "Error writing file  : C:P.DBF !");
      // Closing may try to write again and fail again when the fault is sticky. The end of the run
      // that this raises is expected and dropped.
      try {
        db_close_all(*m);
      } catch (const RunEnd&) {
      }
      fault.fail(FaultPlatform::Kind::None, 0);
      use("p");
      std::vector<std::string> live;
      for (const std::string& r : records())
        if (r[0] != '*') live.push_back(r);
      // A record may be there twice, once moved and once in its old place, so each kept record is
      // looked for and neither count nor order is compared.
      for (const std::string& k : kept) ASSERT_NE(std::find(live.begin(), live.end(), k), live.end()) << k;
      use("");
    }
  }
}

TEST_F(InsertPack, AStopOrAConfirmedEscInTheMiddleEndsTheRunOnlyOnceTheCommandHasFinished) {
  std::vector<std::string> all, kept;
  for (int i = 1; i <= 2000; ++i) {
    all.push_back(row(i, i % 3 == 0));
    if (i % 3 != 0) kept.push_back(all.back());
  }
  char error[64];
  struct Case {
    const char* what;
    int stop_after_writes;
    const char* keys;
  };
  // The first case asks for the stop after three writes. The second leaves that off and supplies
  // an Esc, with Y to confirm it, while the command is at work.
  const Case cases[] = {{"stop", 3, ""}, {"Esc", -1, "{poll}{Esc}Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("P.DBF", dbf_file(kFields, all));
    use("p");
    ASSERT_TRUE(p.load_keys_text(c.keys, error, sizeof error)) << error;
    p.writes = 0;
    p.stop_after_writes = c.stop_after_writes;
    // Stays -1 if op_pack returns without ending the run, which the check on the status then
    // shows.
    int status = -1;
    try {
      op_pack(*m);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    // Switched off before the file is opened again, or the request would still stand.
    p.stop_after_writes = -1;
    EXPECT_EQ(status, kExitQuit);
    EXPECT_FALSE(slot().open) << "the run's end closed the file";
    use("p");
    EXPECT_EQ(records(), kept);
    use("");
  }
  // The same for INSERT BEFORE on record 1, which moves every record.
  write("P.DBF", dbf_file(kFields, rows(2000)));
  use("p");
  db_goto(*m, 1);
  p.writes = 0;
  // The stop is asked for after the first write, when most of the 2000 records have still to move
  // up by one.
  p.stop_after_writes = 1;
  int status = -1;
  try {
    insert(true);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  p.stop_after_writes = -1;
  EXPECT_EQ(status, kExitQuit);
  // No closing call is needed first, because the end of the run has already closed the file.
  use("p");
  std::vector<std::string> model = rows(2000);
  model.insert(model.begin(), blank());
  EXPECT_EQ(records(), model);
}

TEST_F(InsertPack, BothNeedADatabase) {
  EXPECT_EQ(error_line([&] { op_pack(*m); }), "No PRIMARY data base in use !");
  // Area 1 is the secondary one, so the message names it instead of the primary.
  m->current_area = 1;
  EXPECT_EQ(error_line([&] { insert(false); }), "No SECONDARY data base in use !");
}

}  // namespace
}  // namespace zev::testing

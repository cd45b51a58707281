// The sector window's moves, the record pointer's moves with their end and
// top flags, skip-deleted, and the jump and scope instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/work_area.h"
#include "database_fixture.h"
#include "machine/settings.h"

namespace zev::testing {
namespace {

// Records of exactly 100 bytes: record 1 at 521 (sector 1, byte 9).
const std::vector<FieldSpec> kHundred = {{"TEXT", 'C', 99}};

Bytes hundred_byte_file(int n) {
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  return dbf_file(kHundred, rows);
}

class DbWindow : public DbTest {};

TEST_F(DbWindow, MovesForwardBackwardAndInKeyOrder) {
  const Bytes file = hundred_byte_file(250);
  write_file("W.DBF", file);
  Machine& m = engine();
  DbSlot& s = m.db.slot[0];
  struct Move {
    uint16_t record;
    bool key_order;
    uint32_t base;
    int reads;  // file reads made so far (key order keeps what it read)
  };
  const Move moves[] = {
      {1, false, 0, 1},     // the window read on opening holds sectors 0 to 5
      {25, false, 0, 1},    // ends at 3020, still inside
      {26, false, 5, 2},    // 3021-3120 ends in sector 6: based on its first sector
      {30, false, 5, 2},
      {1, false, 1, 3},     // backwards: never sector 0
      {201, false, 40, 4},  // forwards: base = first sector (20521 / 512)
      {98, false, 15, 5},   // backwards to end sector 20: base 20 - 5
      {95, false, 15, 5},
      {201, true, 37, 6},   // key order: three sectors before the record
      {1, true, 1, 7},
      {32, true, 4, 8},     // first sector 7
      {50, true, 7, 9},     // first sector 10
      {55, true, 7, 9},     // first sector 11: inside
  };
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              for (const Move& mv : moves) {
                SCOPED_TRACE("record " + std::to_string(mv.record));
                s.index_open = mv.key_order;
                s.record_pointer = mv.record;
                db_position(mm, 0, mv.record);
                s.index_open = false;
                EXPECT_EQ(s.window.base, mv.base);
                EXPECT_EQ(fault_.reads, mv.reads);
                EXPECT_TRUE(db_check_invariants(mm, 0));
                // The whole record is in the window, also when it straddles
                // two sectors.
                const uint32_t offset = 521 + (mv.record - 1) * 100u;
                EXPECT_TRUE(std::equal(file.begin() + offset, file.begin() + offset + 100, db_record(s)));
              }
            }),
            -1);
}

TEST_F(DbWindow, KeyOrderReloadsFromKeptSectorsSeeWhatWasWritten) {
  const Bytes file = hundred_byte_file(60);
  write_file("W.DBF", file);
  Machine& m = engine();
  DbSlot& s = m.db.slot[0];
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              // Key order: windows centred on the record, reloaded often.
              auto go = [&](uint16_t n) {
                s.index_open = true;
                s.record_pointer = n;
                db_position(mm, 0, n);
                s.index_open = false;
              };
              go(26);  // sectors 2-7
              db_mark(mm, false);
              for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                go(50);  // sectors 7-12: the change to 2-7 is written first
                EXPECT_TRUE(std::equal(file.begin() + 521 + 49 * 100, file.begin() + 521 + 50 * 100, db_record(s)));
                go(1);  // sectors 1-6
                EXPECT_EQ(db_record(s)[0], ' ');
                go(26);  // 2-7 again, as last written
                EXPECT_EQ(db_record(s)[0], round % 2 == 0 ? '*' : ' ');
                db_mark(mm, round % 2 == 0);
              }
              EXPECT_EQ(fault_.reads, 4);  // opening, 2-7, 7-12, 1-6: then all kept
              EXPECT_EQ(fault_.writes, 4);
              db_close_all(mm);
            }),
            -1);
  EXPECT_EQ(fault_.writes, 5);  // the last change, when closing
  EXPECT_EQ(read_file("W.DBF")[521 + 25 * 100], '*');
}

TEST_F(DbWindow, AChangeIsWrittenWhenTheWindowMovesAndOnlyThen) {
  write_file("W.DBF", hundred_byte_file(60));
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              db_goto(mm, 26);  // straddles sectors 5 and 6
              db_mark(mm, false);
              db_goto(mm, 27);
              EXPECT_EQ(fault_.writes, 0);
              db_goto(mm, 1);  // the window moves: written back
              EXPECT_EQ(fault_.writes, 1);
              db_goto(mm, 2);
              db_close_all(mm);
            }),
            -1);
  EXPECT_EQ(fault_.writes, 1);  // only a mark changed: no header write
  const Bytes got = read_file("W.DBF");
  EXPECT_EQ(got[521 + 25 * 100], '*');
  EXPECT_EQ(got[521 + 26 * 100], ' ');
}

// A scan in file order: after two reloads in a row that each go on from the
// window before, a reload reads 64 sectors at once and the windows after it
// are copied from those, with every write seen.
TEST_F(DbWindow, AScanReadsAheadAndSeesWhatWasWritten) {
  const Bytes file = hundred_byte_file(700);  // 138 sectors
  write_file("W.DBF", file);
  Machine& m = engine();
  DbSlot& s = m.db.slot[0];
  auto expect_record = [&](int n, char mark) {
    const uint32_t offset = 521 + (n - 1) * 100u;
    EXPECT_EQ(db_record(s)[0], mark) << "record " << n;
    EXPECT_TRUE(std::equal(file.begin() + offset + 1, file.begin() + offset + 100, db_record(s) + 1)) << "record " << n;
  };
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              db_go_top(mm);
              for (int n = 1; n < 400; ++n) {
                expect_record(n, ' ');
                db_skip(mm, 1);
              }
              // Opening (sectors 0-5), record 26 (5-10), record 52 (10-73
              // read ahead), record 366 (71-134 read ahead).
              EXPECT_EQ(fault_.reads, 4);
              db_mark(mm, false);  // record 400
              db_goto(mm, 450);    // the window with the mark is written back
              EXPECT_EQ(fault_.writes, 1);
              expect_record(450, ' ');
              db_goto(mm, 400);  // backwards, still inside what was read ahead
              expect_record(400, '*');
              db_goto(mm, 380);
              expect_record(380, ' ');
              EXPECT_EQ(fault_.reads, 4);
              db_close_all(mm);
            }),
            -1);
  EXPECT_EQ(read_file("W.DBF")[521 + 399 * 100], '*');
}

// What was read ahead up to the end of the file is forgotten when the file
// grows past it: records appended after a scan read as they were written.
TEST_F(DbWindow, RecordsAppendedAfterAScanReadBack) {
  write_file("W.DBF", hundred_byte_file(120));  // sectors 1-24 hold records
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              db_go_top(mm);
              while (!mm.db.slot[0].end_flag) db_skip(mm, 1);
              for (int i = 1; i <= 40; ++i) {
                db_append_blank(mm, 0);
                const std::string text = "appended " + std::to_string(i);
                vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int>(text.size()));
                ASSERT_TRUE(field_store(mm, 0, "TEXT", vs_pop(mm)));
              }
              for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE("pass " + std::to_string(pass));
                db_go_top(mm);
                for (int n = 1; n <= 160; ++n) {
                  ASSERT_TRUE(field_push(mm, 0, "TEXT"));
                  const std::string want = n <= 120 ? "record " + std::to_string(n) : "appended " + std::to_string(n - 120);
                  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vs_pop(mm))), want + std::string(99 - want.size(), ' '))
                      << "record " << n;
                  db_skip(mm, 1);
                }
                EXPECT_TRUE(mm.db.slot[0].end_flag);
              }
              db_close_all(mm);
            }),
            -1);
}

// In key order, the window at the end of a file that ends inside a sector
// is read once and then served from the sector cache up to the end; records
// appended there read back as written, and the file gets them.
TEST_F(DbWindow, KeyOrderAtAFileEndReadsItOnceAndSeesAppends) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 60; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  Bytes model = dbf_file(kHundred, rows, false);  // 6,522 bytes: sector 12 holds 378
  write_file("W.DBF", model);
  Machine& m = engine();
  DbSlot& s = m.db.slot[0];
  auto go = [&](uint16_t n) {
    s.index_open = true;
    s.record_pointer = n;
    db_position(m, 0, n);
    s.index_open = false;
  };
  auto text_is = [&](const std::string& want) {
    ASSERT_TRUE(field_push(m, 0, "TEXT"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vs_pop(m))), want + std::string(99 - want.size(), ' '));
  };
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              go(58);  // sectors 9-14, of which the file holds 9-12
              go(1);
              const int reads = fault_.reads;
              go(58);
              EXPECT_EQ(fault_.reads, reads);
              EXPECT_EQ(s.window.count, 4);
              text_is("record 58");
              EXPECT_TRUE(sector_cache_check_invariants(*mm.db.cache));
              db_append_blank(mm, 0);
              const std::string text = "appended";
              vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
              ASSERT_TRUE(field_store(mm, 0, "TEXT", vs_pop(mm)));
              go(1);  // the window with the new record is written back
              go(61);
              text_is("appended");
              go(60);
              text_is("record 60");
              EXPECT_TRUE(sector_cache_check_invariants(*mm.db.cache));
              db_close_all(mm);
            }),
            -1);
  model.resize(6521);
  const std::string added = dbf_record(kHundred, {"appended"});
  model.insert(model.end(), added.begin(), added.end());
  model.resize(13 * 512, 0x1A);
  model[1] = 61;
  db_date_stamp(m, model.data() + 3);
  EXPECT_EQ(read_file("W.DBF"), model);
}

// A reload in key order that finds its six sectors kept copies in only the
// sectors of the record. Whatever looks past the record afterwards must see
// the window as a whole reload would have left it, and every write-back
// must put the file's own bytes around the changes.
class DbPartialWindow : public DbWindow {
 protected:
  static constexpr int kRecords = 60;  // sectors 1-12 hold records; 13 sectors in all
  static uint32_t at(int n) { return 521 + (n - 1) * 100u; }

  // Opens the file and leaves the window on record 47 (sectors 7-12), with
  // only sector 10 copied in and the other five holding sectors 1-6 of the
  // window before it.
  void partial_on_47() {
    open_slot(0, "C:W.DBF");
    go_in_key_order(47);
    go_in_key_order(1);
    go_in_key_order(47);
    const SectorWindow& w = machine_->db.slot[0].window;
    ASSERT_EQ(w.base, 7u);
    ASSERT_EQ(w.missing, 0b110111);
    ASSERT_TRUE(db_check_invariants(*machine_, 0));
  }
  void go_in_key_order(uint16_t n) {
    DbSlot& s = machine_->db.slot[0];
    s.index_open = true;
    s.record_pointer = n;
    db_position(*machine_, 0, n);
    s.index_open = false;
  }
  // REPLACE TEXT WITH text on the current record, and the same in the model.
  void replace(const std::string& text, Bytes& model) {
    Machine& m = *machine_;
    vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    ASSERT_TRUE(field_store(m, 0, "TEXT", vs_pop(m)));
    const std::string stored = text + std::string(99 - text.size(), ' ');
    std::copy(stored.begin(), stored.end(), model.begin() + at(m.db.slot[0].record_pointer) + 1);
  }
  // The current record is the model's.
  void expect_record(const Bytes& model) {
    DbSlot& s = machine_->db.slot[0];
    const uint32_t offset = at(s.record_pointer);
    EXPECT_TRUE(std::equal(model.begin() + offset, model.begin() + offset + 100, db_record(s)))
        << "record " << s.record_pointer;
  }
  // Closing rewrites the header with the date when a field was written.
  void header_written(Bytes& model) { db_date_stamp(*machine_, model.data() + 3); }
};

TEST_F(DbPartialWindow, WhatLooksPastTheRecordSeesTheWholeWindow) {
  std::vector<std::string> rows;
  for (int i = 1; i <= kRecords; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  const Bytes file = dbf_file(kHundred, rows);
  struct Case {
    const char* what;
    std::function<void(Machine&, Bytes&)> act;
  };
  const Case cases[] = {
      {"REPLACE, then the window moves on in key order",
       [this](Machine&, Bytes& model) {
         replace("changed", model);
         go_in_key_order(1);
         header_written(model);
       }},
      {"DELETE, then closing",
       [](Machine& m, Bytes& model) {
         db_mark(m, false);
         model[at(47)] = '*';
       }},
      {"GOTO a record of a sector not copied in, then REPLACE",
       [this](Machine& m, Bytes& model) {
         db_goto(m, 33);  // sector 7
         expect_record(model);
         replace("thirty-three", model);
         header_written(model);
       }},
      {"skips back and forth across the window, marking some",
       [this](Machine& m, Bytes& model) {
         for (int n = 47; n > 32; --n) {
           db_skip(m, -1);
           expect_record(model);
           if (n % 4 == 0) {
             db_mark(m, false);
             model[at(n - 1)] = '*';
           }
         }
         for (int n = 32; n < kRecords; ++n) {
           db_skip(m, 1);
           expect_record(model);
         }
         EXPECT_FALSE(m.db.slot[0].end_flag);
       }},
      {"APPEND BLANK in the window's last sector, then REPLACE",
       [this](Machine& m, Bytes& model) {
         db_append_blank(m, 0);
         EXPECT_EQ(m.db.slot[0].record_pointer, kRecords + 1);
         model[1] = kRecords + 1;
         const std::string blank(100, ' ');
         std::copy(blank.begin(), blank.end(), model.begin() + at(kRecords + 1));
         expect_record(model);
         replace("appended", model);
         // The end mark after it, and 0x1A to the end of its sector, the last.
         std::fill(model.begin() + at(kRecords + 2), model.end(), 0x1A);
         EXPECT_EQ(model.size(), 13u * 512);
         header_written(model);
       }},
      {"another program ran: the kept sectors are forgotten",
       [this](Machine& m, Bytes& model) {
         db_forget_kept_sectors(m);
         EXPECT_TRUE(db_check_invariants(m, 0));
         replace("after a program", model);
         header_written(model);
       }},
      {"the kept sectors are lost behind the window's back: they come from the file",
       [this](Machine& m, Bytes& model) {
         sector_cache_forget(*m.db.cache, 0);
         replace("refetched", model);
         const int reads = fault_.reads;
         db_window_flush(m, 0);
         EXPECT_EQ(fault_.reads, reads + 1);
         header_written(model);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("W.DBF", file);
    engine();
    Bytes model = file;
    ASSERT_EQ(attempt([&](Machine& mm) {
                partial_on_47();
                expect_record(model);
                c.act(mm, model);
                EXPECT_TRUE(db_check_invariants(mm, 0));
                db_close_all(mm);
              }),
              -1);
    const Bytes got = read_file("W.DBF");
    EXPECT_EQ(got.size(), model.size());
    const auto differ = std::mismatch(got.begin(), got.end(), model.begin(), model.end());
    EXPECT_TRUE(differ.first == got.end() && differ.second == model.end())
        << "first difference at byte " << (differ.first - got.begin());
  }
}

// The other work area reading a window in key order may take the places of
// the cache that hold this window's missing sectors: they are copied in
// first. Its file is long enough to reach them (places wrap at 8,192).
TEST_F(DbPartialWindow, TheOtherAreaTakingTheSameCachePlacesCompletesTheWindow) {
  std::vector<std::string> rows;
  for (int i = 1; i <= kRecords; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  Bytes model = dbf_file(kHundred, rows);
  write_file("W.DBF", model);
  const std::vector<FieldSpec> wide = {{"TEXT", 'C', 999}};
  std::vector<std::string> long_rows(2810, dbf_record(wide, {"x"}));
  write_file("L.DBF", dbf_file(wide, long_rows));
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              partial_on_47();
              replace("kept through", model);
              // Record 2800 of L starts in sector 5467: its window, 5464-5469,
              // lies in the places of sectors 7-12 of area 0 (see place_of).
              DbSlot& o = mm.db.slot[1];
              open_slot(1, "C:L.DBF");
              o.index_open = true;
              o.record_pointer = 2800;
              db_position(mm, 1, 2800);
              o.index_open = false;
              EXPECT_EQ(mm.db.slot[0].window.missing, 0);
              EXPECT_TRUE(db_check_invariants(mm, 0));
              expect_record(model);
              db_close_all(mm);
            }),
            -1);
  header_written(model);
  EXPECT_EQ(read_file("W.DBF"), model);
}

// The sectors a scan read ahead serve a window in key order too, copied in
// partly; a change made there and the sectors copied in later reach the
// file as they were, also when the other area then reads its own file.
TEST_F(DbPartialWindow, AWindowCopiedPartlyFromAScansRunIsWrittenWhole) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 700; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  Bytes model = dbf_file(kHundred, rows);  // sectors 1-137 hold records
  write_file("W.DBF", model);
  write_file("O.DBF", hundred_byte_file(700));
  engine();
  ASSERT_EQ(attempt([&](Machine& mm) {
              open_slot(0, "C:W.DBF");
              db_go_top(mm);
              for (int n = 1; n < 100; ++n) db_skip(mm, 1);  // the run 10-73 read ahead
              const int reads = fault_.reads;
              go_in_key_order(300);  // sectors 56-61, all in the run: only 59 copied in
              EXPECT_EQ(fault_.reads, reads);
              EXPECT_NE(mm.db.slot[0].window.missing, 0);
              expect_record(model);
              replace("in key order", model);
              // The other area scans its own file through its own stream.
              open_slot(1, "C:O.DBF");
              mm.current_area = 1;
              db_go_top(mm);
              for (int n = 1; n < 700; ++n) db_skip(mm, 1);
              mm.current_area = 0;
              EXPECT_TRUE(db_check_invariants(mm, 0));
              EXPECT_TRUE(sector_cache_check_invariants(*mm.db.cache));
              db_skip(mm, -1);
              expect_record(model);
              db_close_all(mm);
            }),
            -1);
  header_written(model);
  EXPECT_EQ(read_file("W.DBF"), model);
}

// A missing sector that can be had neither from the cache nor from the file
// is never written: the run ends with the read error and the file as it was.
TEST_F(DbPartialWindow, AFailedCopyWritesNothing) {
  std::vector<std::string> rows;
  for (int i = 1; i <= kRecords; ++i) rows.push_back(dbf_record(kHundred, {"record " + std::to_string(i)}));
  const Bytes file = dbf_file(kHundred, rows);
  write_file("W.DBF", file);
  engine();
  Bytes model = file;
  const int status = attempt([&](Machine& mm) {
    partial_on_47();
    replace("never written", model);
    sector_cache_forget(*mm.db.cache, 0);
    fault_.fail(FaultPlatform::Kind::Read, 1, true);
    db_window_flush(mm, 0);
  });
  EXPECT_NE(status, -1);
  EXPECT_NE(screen().find("Error reading file  : C:W.DBF !"), std::string::npos) << screen();
  EXPECT_EQ(read_file("W.DBF"), file);
}

// ---- The record pointer -------------------------------------------------------

class DbMoves : public DbTest {
 protected:
  // Ten records of the 100-byte kind, those in `deleted` marked.
  Machine& ten(const std::set<int>& deleted = {}) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back(dbf_record(kHundred, {std::to_string(i)}, deleted.count(i) > 0));
    write_file("T.DBF", dbf_file(kHundred, rows));
    Machine& m = engine();
    EXPECT_EQ(attempt([&](Machine&) { open_slot(0, "C:T.DBF"); }), -1);
    return m;
  }
};

struct Where {
  uint16_t pointer;
  bool end, top;
};

void expect_at(const Machine& m, Where w) {
  const DbSlot& s = m.db.slot[0];
  EXPECT_EQ(s.record_pointer, w.pointer);
  EXPECT_EQ(s.end_flag, w.end);
  EXPECT_EQ(s.top_flag, w.top);
  EXPECT_TRUE(db_check_invariants(m, 0));
}

TEST_F(DbMoves, SkipStopsOnTheLastRecordReached) {
  struct Case {
    uint16_t from;  // 0: no current record
    int32_t by;
    Where want;
  };
  const Case cases[] = {
      {8, 5, {10, true, false}},
      {3, -20, {1, false, true}},
      {4, 3, {7, false, false}},
      {5, 0, {5, false, false}},
      {1, -1, {1, false, true}},
      {10, 1, {10, true, false}},
      {4, 1, {5, false, false}},
      {9, 1, {10, false, false}},
      {5, INT32_MAX, {10, true, false}},
      {5, INT32_MIN, {1, false, true}},
      {0, 2, {10, true, false}},  // to the bottom first, then on
      {0, -2, {1, false, true}},  // to the top first
      {0, 0, {1, false, false}},  // 0 is a backward skip: the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.by));
    Machine& m = ten();
    ASSERT_EQ(attempt([&](Machine& mm) {
                if (c.from != 0) db_goto(mm, c.from);
                db_skip(mm, c.by);
              }),
              -1);
    expect_at(m, c.want);
  }
}

TEST_F(DbMoves, SkipDeletedPassesOverMarkedRecords) {
  enum class Op { Top, Bottom, Skip };
  struct Case {
    const char* what;
    std::set<int> deleted;
    uint16_t from;
    Op op;
    int32_t by;
    Where want;
  };
  const Case cases[] = {
      {"GO TOP over 1 and 2", {1, 2}, 5, Op::Top, 0, {3, false, false}},
      {"GO TOP, all deleted", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5, Op::Top, 0, {10, true, false}},
      {"GO BOTTOM onto a deleted last record", {10}, 5, Op::Bottom, 0, {10, false, false}},
      {"SKIP -1 from 3 over deleted 1 and 2", {1, 2}, 3, Op::Skip, -1, {3, false, false}},
      {"SKIP -2 onto deleted 4", {4}, 6, Op::Skip, -2, {3, false, false}},
      {"SKIP 1 onto deleted 9 and 10", {9, 10}, 8, Op::Skip, 1, {10, true, false}},
      {"SKIP 1 over deleted 5 and 6", {5, 6}, 4, Op::Skip, 1, {7, false, false}},
      {"SKIP 2 over deleted 5", {5}, 2, Op::Skip, 2, {4, false, false}},
      {"SKIP 3 lands on deleted 5", {5}, 2, Op::Skip, 3, {6, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine& m = ten(c.deleted);
    ASSERT_EQ(attempt([&](Machine& mm) {
                db_goto(mm, c.from);
                flag_set(mm, flag::kDeleted);
                switch (c.op) {
                  case Op::Top:
                    db_go_top(mm);
                    break;
                  case Op::Bottom:
                    db_go_bottom(mm);
                    break;
                  case Op::Skip:
                    db_skip(mm, c.by);
                    break;
                }
              }),
              -1);
    expect_at(m, c.want);
  }
}

TEST_F(DbMoves, GotoOutsideTheFileIsError56) {
  for (uint16_t n : {0, 11}) {
    ten();
    EXPECT_EQ(attempt([&](Machine& mm) { db_goto(mm, n); }), kExitError);
    EXPECT_NE(screen().find("Record out of range C:T.DBF !"), std::string::npos);
  }
}

// ---- Instructions ----------------------------------------------------------------

class DbInstructions : public DbTest {};

TEST_F(DbInstructions, JumpsAndScopeCountersOfTheRecordLoops) {
  write_file("E.DBF", dbf_file(kHundred, {}));
  write_file("T.DBF", dbf_file(kHundred, {dbf_record(kHundred, {"one"}), dbf_record(kHundred, {"two"}, true)}));
  // Each test prints a letter when its jump is taken, a dot when not.
  // A jump expected to be taken skips a '!'; one expected not to be taken
  // falls through to its letter.
  const char* program = R"(
        PUSH "e"
        USE 1
        JUMP_IF_EMPTY a1          ; empty: jumps
        OUT_CHAR '!'
a1:     OUT_CHAR 'a'
        SELECT 1
        PUSH "t"
        USE 1
        JUMP_IF_EMPTY b1          ; two records: no jump
        OUT_CHAR 'b'
b1:     JUMP_IF_OTHER_EMPTY c1    ; PRIMARY is empty: jumps
        OUT_CHAR '!'
c1:     OUT_CHAR 'c'
        SELECT 0
        JUMP_IF_OTHER_EMPTY d1    ; SECONDARY is not
        OUT_CHAR 'd'
d1:     SELECT 1
        INT_CONST 2
        GOTO_RECORD
        PUSH "TEXT"
        PUSH "x"
        REPLACE
        CLEAR_CHANGED_JUMP_IF_DELETED e1   ; record 2 is deleted: jumps
        OUT_CHAR '!'
e1:     OUT_CHAR 'e'
        INT_CONST 1
        GOTO_RECORD
        CLEAR_CHANGED_JUMP_IF_DELETED f1   ; record 1 is not
        OUT_CHAR 'f'
f1:     INT_CONST 2
        GOTO_RECORD
        SELECT 0
        GO_TOP_SECONDARY          ; SECONDARY to the top, PRIMARY selected
        JUMP_IF_EMPTY g1          ; PRIMARY again: empty
        OUT_CHAR '!'
g1:     SELECT 1
        RECNO
        DISPLAY_VALUE
        INT_CONST 5
        NEXT_N 0
        INT_CONST 3
        NEXT_N 1
        QUIT 0
)";
  EXPECT_EQ(run_source(program), kExitQuit);
  EXPECT_NE(screen().find("abcdef 1\n"), std::string::npos) << screen();
  const Machine& m = *machine_;
  EXPECT_EQ(m.control.scope_counter[0], 4);
  EXPECT_EQ(m.control.scope_counter[1], 2);
  EXPECT_EQ(m.db.slot[1].changed_length, 0);  // emptied by 0x03
}

}  // namespace
}  // namespace zev::testing

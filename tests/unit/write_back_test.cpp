// Writing a database back before a wait: the file then holds exactly what
// closing would have written, the slot stays on its record, a second
// write-back with nothing changed writes nothing, and closing adds nothing.
// Also the notice of a header count that the file's length contradicts.
#include <gtest/gtest.h>

#include <functional>

#include "database/work_area.h"
#include "database_fixture.h"
#include "values/value_stack.h"

namespace zev::testing {
namespace {

// With the deletion mark a record is exactly 100 bytes, which keeps file offsets easy to work out.
const std::vector<FieldSpec> kText = {{"TEXT", 'C', 99}};

// Records are numbered from 1 as in the database, so record 2 holds "record 2". With n = 0 the
// result is empty and gives a file without records.
std::vector<std::string> rows(int n) {
  std::vector<std::string> r;
  for (int i = 1; i <= n; ++i) r.push_back(dbf_record(kText, {"record " + std::to_string(i)}));
  return r;
}

struct Change {
  const char* what;
  int records;  // in the file at the start
  std::function<void(Machine&)> apply;
  uint16_t record_after;  // the record the slot must stay on
};

// Takes the text the way a program would, through the value stack, and pops it again, so the stack
// is left as it was. A failed store ends only this helper, not the change that called it.
void store_text(Machine& m, const char* text) {
  vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
  ASSERT_TRUE(field_store(m, 0, "TEXT", vs_pop(m)));
}

class DbWriteBack : public DbTest {};

TEST_F(DbWriteBack, HoldsWhatClosingWritesAndStaysOnItsRecord) {
  const Change cases[] = {
      {"an append inside the window", 3,
       [](Machine& m) {
         db_append_blank(m, 0);
         store_text(m, "new one");
       },
       4},
      {"a field write, no append", 3,
       [](Machine& m) {
         db_goto(m, 2);
         store_text(m, "changed");
       },
       2},
      // 60 records of 100 bytes: the end lies far past the window of record 1.
      {"an append, then back to record 1 far from the end", 60,
       [](Machine& m) {
         // The new record 61 starts at 521 + 60 * 100 = 6521. Going back to record 1 leaves
         // changes at both ends of the file, and both must be written.
         db_append_blank(m, 0);
         store_text(m, "appended");
         db_goto(m, 1);
         store_text(m, "first");
       },
       1},
      {"two appends in an empty file", 0,
       [](Machine& m) {
         db_append_blank(m, 0);
         store_text(m, "one");
         db_append_blank(m, 0);
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What closing writes after the change.
    TearDown();
    SetUp();
    write_file("T.DBF", dbf_file(kText, rows(c.records)));
    engine();
    // This first run is the reference: the same file and the same change, finished by closing.
    ASSERT_EQ(attempt([&](Machine& m) {
                open_slot(0, "C:T.DBF");
                db_go_top(m);
                c.apply(m);
                db_close_all(m);
              }),
              -1);
    const Bytes closed = read_file("T.DBF");

    TearDown();
    SetUp();
    write_file("T.DBF", dbf_file(kText, rows(c.records)));
    Machine& m = engine();
    ASSERT_EQ(attempt([&](Machine& mm) {
                open_slot(0, "C:T.DBF");
                db_go_top(mm);
                c.apply(mm);
                db_write_back(mm, 0);
              }),
              -1);
    // The file is read while the slot is still open, so what it holds is due to the write-back
    // alone.
    EXPECT_EQ(read_file("T.DBF"), closed);
    const DbSlot& s = m.db.slot[0];
    EXPECT_EQ(s.record_pointer, c.record_after);
    EXPECT_TRUE(db_check_invariants(m, 0));
    // The count is taken after the first write-back. Neither the second one, nor reading the
    // field, nor closing may raise it.
    const int writes = fault_.writes;
    ASSERT_EQ(attempt([&](Machine& mm) {
                db_write_back(mm, 0);
                // Reading the field shows that the slot is still usable after two write-backs; the
                // pop keeps the value stack balanced.
                ASSERT_TRUE(field_push(mm, 0, "TEXT"));
                vs_pop(mm);
              }),
              -1);
    EXPECT_EQ(fault_.writes, writes) << "a write-back with nothing changed wrote";
    ASSERT_EQ(attempt([&](Machine& mm) { db_close_all(mm); }), -1);
    EXPECT_EQ(fault_.writes, writes) << "closing after the write-back wrote again";
    EXPECT_EQ(read_file("T.DBF"), closed);
  }
}

class DbCountNotice : public DbTest {};

TEST_F(DbCountNotice, SaysOnceWhenTheLengthContradictsTheCount) {
  struct Case {
    const char* what;
    int records;        // stored
    uint16_t count;     // in the header
    const char* notice;  // nullptr: nothing said
  };
  const Case cases[] = {
      {"count and records agree", 5, 5, nullptr},
      {"an empty file", 0, 0, nullptr},
      {"a count past the records", 3, 60000, "the header counts 60000 records, the file holds 3\n"},
      {"records past the count", 8, 2, "the header counts 2 records, the file holds 6 more past them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bytes file = dbf_file(kText, rows(c.records));
    // The builder stores the true count, so it is overwritten here, low byte first: 60000 is
    // 0xEA60 and becomes 0x60, 0xEA.
    file[1] = static_cast<uint8_t>(c.count & 0xFF);
    file[2] = static_cast<uint8_t>(c.count >> 8);
    write_file("T.DBF", file);
    engine();
    ::testing::internal::CaptureStderr();
    // Opening and closing both run under the capture, so a notice repeated on closing would be
    // caught too.
    const int end = attempt([&](Machine& m) {
      open_slot(0, "C:T.DBF");
      db_close_all(m);
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(end, -1);
    if (c.notice == nullptr) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(std::string("zev: C:T.DBF: ") + c.notice), std::string::npos) << said;
      // The first notice begins at position 0, so a search from 1 finds only a second one.
      EXPECT_EQ(said.find("zev:", 1), std::string::npos) << "said more than once: " << said;
    }
    // The notice only reports: the contradicting count must stay in the file as it was.
    EXPECT_EQ(read_file("T.DBF"), file) << "opening and closing changed the file";
  }
}

}  // namespace
}  // namespace zev::testing

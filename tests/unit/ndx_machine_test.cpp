// Indexes in the work areas: INDEX ON, FIND, key order through the
// database engine, upkeep after APPEND BLANK and REPLACE across the master
// and a further index, REINDEX, the large build, and a seeded model run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "ndx_test_support.h"
#include "scratch_machine.h"
#include "test_files.h"
#include "values/value_stack.h"
#include "values/variables.h"
#include "error_message.h"

namespace zev::testing {
namespace {

// A file of whole records (each cut or padded to the record length), not
// padded to a sector, with no date of last update.
std::vector<uint8_t> dbf_bytes(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records) {
  // The length has to count the deletion mark as well as the fields, because the rows come with
  // the mark in front: 1 + 10 + 4 + 8 = 23 bytes for kPeople.
  const int length = record_length_of(fields);
  std::vector<std::string> rows;
  // Adding a full record of blanks before cutting gives exactly the record length for a short, an
  // exact and an overlong row alike.
  for (const std::string& r : records) rows.push_back((r + std::string(length, ' ')).substr(0, length));
  DbfOptions undated;
  undated.date[0] = undated.date[1] = undated.date[2] = 0;
  return dbf_file(fields, rows, false, undated);
}

// The fixture drives the machine through its instruction handlers: operands go on the value stack,
// an op_ call consumes them, and the outcome is read from the current area's slot.
class IndexMachine : public ScratchMachineOn<HeadlessPlatform> {
 protected:
  void find(const std::string& text) {
    push(text);
    op_find(*m);
  }
  // REPLACE of one or more fields of the current record, then the index
  // update instruction.
  void replace(const std::vector<std::pair<std::string, std::string>>& values) {
    DbSlot& s = db_current(*m);
    // Cleared once before the loop and not between fields, so that the whole list counts as one
    // REPLACE.
    s.changed_length = 0;
    for (auto& [field, value] : values) {
      push(field);
      // The field's type picks the tag, so a numeric field receives its value as number text. A
      // name that is not found falls back to a character value.
      const FieldInfo* f = field_find(s, field.c_str());
      vs_push_value(*m, f && f->type == 'N' ? tag::kNumberText : tag::kChar,
                    reinterpret_cast<const uint8_t*>(value.data()), static_cast<int>(value.size()));
      op_replace(*m);
    }
    // Runs once after the last field, so a REPLACE that changes two keys reaches the indexes as a
    // single update.
    op_update_indexes(*m);
  }
  void select(int area) {
    // Sets the operand and the current area directly, without running a select instruction.
    m->regs.operand = static_cast<uint16_t>(area);
    m->current_area = area;
  }
  uint16_t recno() { return slot().record_pointer; }
  // Lists the records by walking the area from the top with db_skip, so it moves the record
  // pointer. A test that needs the old position must save it first.
  std::vector<uint16_t> key_order() {
    std::vector<uint16_t> out;
    db_go_top(*m);
    // Record 0 at the top means there is nothing to walk.
    if (recno() == 0) return out;
    for (;;) {
      out.push_back(recno());
      db_skip(*m, 1);
      // The end flag is tested after the step and before the next push, so the last record is
      // listed once. The size limit lies above the 65535 records a 16-bit number can name, so a
      // walk that goes round in circles ends as a failed comparison instead of a hang.
      if (slot().end_flag || out.size() > 70000) break;
    }
    return out;
  }
};

const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 10}, {"CODE", 'C', 4}, {"AMOUNT", 'N', 8, 2}};

// The body of a record of kPeople (deletion mark first).
std::string person(const std::string& name, const std::string& code, const std::string& amount = "",
                   bool deleted = false) {
  // Cuts a long text to n, or fills a short one with blanks on the right, or on the left if
  // `right` is set. Amounts are right-justified: "5" becomes seven blanks and a 5.
  auto pad = [](std::string s, int n, bool right) {
    if (static_cast<int>(s.size()) >= n) return s.substr(0, n);
    return right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
  };
  return std::string(deleted ? "*" : " ") + pad(name, 10, false) + pad(code, 4, false) + pad(amount, 8, true);
}

TEST_F(IndexMachine, IndexOnAnEmptyFileMakesAnEmptyRootLeaf) {
  write("EMPTY.DBF", dbf_bytes(kPeople, {}));
  use("empty");
  index_on("NAME", "empty");
  std::vector<uint8_t> f = read("EMPTY.NDX");
  // One 512-byte header block and one 512-byte node. INDEX ON writes a root node even when there
  // are no records.
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(get_u16(f.data() + 2), 1) << "root";
  EXPECT_EQ(get_u16(f.data() + 4), 2) << "next free";
  // For the 10-byte NAME key, byte 6 is 10 + 2. Byte 7 is the entry length: record number 2, key
  // 10, right child 2, so 14. Byte 8 is the number of entries that fit after the node's 3-byte
  // head: (512 - 3) / 14 = 36.
  EXPECT_EQ(f[6], 12);
  EXPECT_EQ(f[7], 14);
  EXPECT_EQ(f[8], 36);
  EXPECT_EQ(f[512], 0) << "node 1 has no entries";
  // A leftmost child pointer of 0 marks the node as a leaf.
  EXPECT_EQ(get_u16(f.data() + 513), 0);
  EXPECT_EQ(recno(), 0);
  // An empty index over records gives record 1 at the top and bottom.
  op_append_blank(*m);
  EXPECT_EQ(key_order(), std::vector<uint16_t>{1});
}

TEST_F(IndexMachine, IndexOnLeavesTheFirstRecordInKeyOrderWithTheEndFlag) {
  write("P.DBF", dbf_bytes(kPeople, {person("Miller", "A1", "5"), person("adams", "B2", "-1.5"),
                                     person("Baker", "C3", "123"), person("Adams", "D4", "0.05")}));
  use("p");
  index_on("NAME", "names");
  // Record 4, "Adams", comes first because keys compare by byte and capitals sort before small
  // letters. That puts "adams" after "Miller".
  EXPECT_EQ(recno(), 4);
  EXPECT_TRUE(slot().end_flag);
  EXPECT_FALSE(slot().top_flag);
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{4, 3, 1, 2}));
  index_on("!(NAME)", "upper");
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{2, 4, 3, 1})) << "upper-cased keys, equal ones by record";
  index_on("AMOUNT", "amount");
  // The order is by value: -1.5, 0.05, 5, 123. Comparing the right-justified texts would give 1,
  // 3, 2, 4 instead, since the leading blanks would decide.
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{2, 4, 1, 3}));
  std::vector<uint8_t> f = read("AMOUNT.NDX");
  // A numeric key takes 6 bytes in the index, and 6 + 2 = 8. Byte 9 holds the same number here for
  // another reason: AMOUNT is 8 wide.
  EXPECT_EQ(f[6], 8);
  EXPECT_EQ(f[9], 8) << "numeric key: the field's length";
  db_go_bottom(*m);
  EXPECT_EQ(recno(), 3);
  db_skip(*m, -1);
  EXPECT_EQ(recno(), 1);
  // Record 1 is third in the order 2, 4, 1, 3, so five steps back run past the start. The pointer
  // stays on the first record and the top flag reports the overrun.
  db_skip(*m, -5);
  EXPECT_EQ(recno(), 2);
  EXPECT_TRUE(slot().top_flag);
  db_goto(*m, 4);
  db_skip(*m, 1);
  EXPECT_EQ(recno(), 1) << "GOTO makes the record's entry current";
}

TEST_F(IndexMachine, FindWithExactOffAndOn) {
  write("P.DBF", dbf_bytes(kPeople, {person("JONES", "1"), person("SMITHERS", "2"), person("SMITH", "3"),
                                     person("SMYTHE", "4"), person("SMITH", "5")}));
  use("p");
  index_on("NAME", "names");
  struct Case {
    const char* text;
    bool exact;
    uint16_t record;  // 0: not found
  };
  // Key order is JONES 1, SMITH 3, SMITH 5, SMITHERS 2, SMYTHE 4. With exact off a prefix matches
  // and the first such entry wins; with exact on, the text filled with blanks must equal the whole
  // key. A matching pair of quotes or brackets is taken off, while an unmatched quote finds
  // nothing.
  const Case cases[] = {
      {"SMI", false, 3},        {"SMI", true, 0},        {"SMITH", true, 3},       {"SMITHERS", true, 2},
      {"'SMY'", false, 4},      {"\"SMY\"", false, 4},   {"[SMY]", false, 4},      {"'SMY\"", false, 0},
      {"SMITHSONIAN", false, 0},  // longer than the key
      {"J", false, 1},          {"ZZ", false, 0},        {"", false, 0},           {"'", false, 0},
  };
  for (const Case& c : cases) {
    // Set or cleared for every row, because the flag stays in the machine from one FIND to the
    // next.
    if (c.exact)
      flag_set(*m, flag::kExact);
    else
      flag_clear(*m, flag::kExact);
    find(c.text);
    EXPECT_EQ(recno(), c.record) << c.text << (c.exact ? " exact" : "");
    EXPECT_EQ(slot().end_flag, c.record == 0) << c.text;
  }
  flag_clear(*m, flag::kExact);
  find("SMITH");
  db_skip(*m, 1);
  EXPECT_EQ(recno(), 5) << "steps go on from the found entry";
}

TEST_F(IndexMachine, FindPassesOverADeletedOnlyMatchAndThenFails) {
  write("P.DBF", dbf_bytes(kPeople, {person("ALPHA", "1"), person("BETA", "2", "", true), person("GAMMA", "3")}));
  use("p");
  index_on("NAME", "names");
  find("BETA");
  EXPECT_EQ(recno(), 2) << "skip-deleted off: found";
  flag_set(*m, flag::kDeleted);
  // The search must not settle on GAMMA, the next entry that is not deleted, because its key does
  // not match.
  find("BETA");
  EXPECT_EQ(recno(), 0);
  EXPECT_TRUE(slot().end_flag);
  find("GAMMA");
  EXPECT_EQ(recno(), 3);
}

TEST_F(IndexMachine, NumericFind) {
  write("P.DBF", dbf_bytes(kPeople, {person("A", "1", "12.50"), person("B", "2", "-3"), person("C", "3", "12.5")}));
  use("p");
  index_on("AMOUNT", "amount");
  // 12.50 and 12.5 give equal keys, so the lower record number, 1, comes first. The text is
  // compared as a number, which is also why -3.00 finds -3.
  find("12.5");
  EXPECT_EQ(recno(), 1);
  find("-3.00");
  EXPECT_EQ(recno(), 2);
  find("7");
  EXPECT_EQ(recno(), 0);
  find("   -3.0000");  // longer than the key, as a field's text may be
  EXPECT_EQ(recno(), 2);
}

TEST_F(IndexMachine, CommandErrors) {
  write("P.DBF", dbf_bytes(kPeople, {person("A", "1")}));
  use("p");
  EXPECT_EQ(error_line([&] { find("A"); }), "No INDEX file in use !");
}

TEST_F(IndexMachine, IllegalKeyShowsTheExpressionAsCompiled) {
  write("P.DBF", dbf_bytes(kPeople, {person("A", "1")}));
  use("p");
  // Adding a number to a character field is refused. The message shows the expression in capitals
  // and without its blanks, not as it was typed.
  EXPECT_EQ(error_line([&] { index_on("amount + name", "bad"); }), "Illegal key :AMOUNT+NAME !");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/BAD.NDX")) << "no file for a refused key";
}

TEST_F(IndexMachine, ReplaceOfANonKeyFieldLeavesTheIndexAlone) {
  write("P.DBF", dbf_bytes(kPeople, {person("B", "1"), person("A", "2"), person("C", "3")}));
  use("p");
  index_on("NAME", "names");
  use("p", {"names"});
  std::vector<uint8_t> before = read("NAMES.NDX");
  db_goto(*m, 2);
  replace({{"CODE", "ZZ"}});
  // The file is compared only after closing, since a changed node may stay in the cache until
  // then.
  use("");  // closes the area and its index
  EXPECT_EQ(read("NAMES.NDX"), before);
  use("p", {"names"});
  db_goto(*m, 2);
  // The key of record 2 goes from A to D, so its entry must move from the front to the back: B 1,
  // C 3, D 2.
  replace({{"NAME", "D"}});
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{1, 3, 2}));
  EXPECT_EQ(ndx_check_invariants(ndx_area(*m, 0).index, 3), "");
}

TEST_F(IndexMachine, AppendBlankAndReplaceKeepEveryIndex) {
  write("P.DBF", dbf_bytes(kPeople, {person("B", "9"), person("A", "8")}));
  use("p");
  index_on("CODE", "codes");
  index_on("NAME", "names");
  use("p", {"names", "codes"});
  op_append_blank(*m);
  EXPECT_EQ(recno(), 3);
  // Both keys change in one REPLACE, so the update has to move record 3 from its blank key in the
  // master and in the further index.
  replace({{"NAME", "C"}, {"CODE", "7"}});
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{2, 1, 3}));
  // Listing codes first makes it the master, so the walk now shows what upkeep wrote while it was
  // the further index.
  use("p", {"codes", "names"});
  EXPECT_EQ(key_order(), (std::vector<uint16_t>{3, 2, 1}));
}

TEST_F(IndexMachine, AFurtherIndexWithoutTheOldKeyIsError58) {
  write("P.DBF", dbf_bytes(kPeople, {person("B", "1"), person("A", "2")}));
  use("p");
  index_on("CODE", "codes");
  index_on("NAME", "names");
  use("");
  // The database changes behind the indexes' back.
  std::vector<uint8_t> f = read("P.DBF");
  // Record 1 starts at byte 521, and its CODE follows the deletion mark and the 10 bytes of NAME.
  // CODES.NDX still holds "1" for this record.
  f[521 + 11] = 'X';  // record 1's CODE
  write("P.DBF", f);
  use("p", {"names", "codes"});
  db_goto(*m, 1);
  // The update looks for the old key as the record now gives it, "X", and CODES has no such entry.
  // NAME is unchanged, so the error names the further index.
  EXPECT_EQ(error_line([&] { replace({{"CODE", "5"}}); }), "No such record in index :C:CODES.NDX !");
}

TEST_F(IndexMachine, ReindexRebuildsEveryIndexAsIndexOnWould) {
  write("P.DBF", dbf_bytes(kPeople, {person("D", "1"), person("B", "2"), person("C", "3")}));
  use("p");
  index_on("CODE", "codes");
  index_on("NAME", "names");
  use("p", {"names", "codes"});
  for (int i = 0; i < 40; ++i) {
    // 97 * i % 41 gives 40 different names in scattered order (0, 15, 30, 4, ...), so entries land
    // all over the tree. The codes "1", "2" and "3" repeat those of the first three records, which
    // adds equal keys.
    op_append_blank(*m);
    replace({{"NAME", std::to_string(97 * i % 41)}, {"CODE", std::to_string(i)}});
  }
  op_reindex(*m);
  // Saved first, because key_order moves the pointer.
  const uint16_t top = recno();
  EXPECT_EQ(top, key_order().front()) << "REINDEX ends at the top";
  use("");
  std::vector<uint8_t> names = read("NAMES.NDX"), codes = read("CODES.NDX");
  use("p");
  index_on("NAME", "fresh1");
  index_on("CODE", "fresh2");
  use("");
  // Whole files are compared, so REINDEX must pack its nodes just as INDEX ON does; a tree with
  // the same order but another shape would fail.
  EXPECT_EQ(read("FRESH1.NDX"), names);
  EXPECT_EQ(read("FRESH2.NDX"), codes);
}

// A build large enough to borrow the other work area's memory closes that
// area and opens it again on the record it was on, its last one here, with
// its index current there.
TEST_F(IndexMachine, ALargeBuildRestoresTheOtherWorkArea) {
  std::vector<std::string> many;
  // Names run from "1000" for record 1 down to "701" for record 300. As text "1000" sorts first,
  // so key order is 1, 300, 299, ..., 2, nearly the reverse of file order.
  for (int i = 0; i < 300; ++i) many.push_back(person(std::to_string(1000 - i), "X"));
  write("BIG.DBF", dbf_bytes(kPeople, many));
  write("SMALL.DBF", dbf_bytes(kPeople, {person("B", "1"), person("C", "2"), person("A", "3")}));
  select(1);
  use("small");
  index_on("NAME", "small");
  use("small", {"small"});
  db_goto(*m, 2);  // the last record in key order
  select(0);
  use("big");
  index_on("NAME", "big");
  EXPECT_EQ(recno(), 1) << "\"1000\" is the first name in key order";
  select(1);
  EXPECT_TRUE(slot().open);
  EXPECT_TRUE(ndx_in_use(*m, 1));
  EXPECT_EQ(recno(), 2);
  // Key order in the small file is A 3, B 1, C 2, so one step back from record 2 gives 1.
  db_skip(*m, -1);
  EXPECT_EQ(recno(), 1) << "the restored index continues in key order";
  db_goto(*m, 2);
  db_skip(*m, 1);
  EXPECT_TRUE(slot().end_flag);
  select(0);
  EXPECT_EQ(ndx_check_invariants(ndx_area(*m, 0).index, 300), "");
}

// A seeded model run over two indexes of one file: a long key (nodes of 4
// entries) as the master and a short one as the further index. APPEND
// BLANK with REPLACE, REPLACEs of either key, FINDs and SKIPs, each checked
// against the order the records' fields give, with both trees' invariants
// checked after every change.
TEST_F(IndexMachine, ModelRunAgreesWithTheRecords) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 120}, {"CODE", 'C', 3}};
  write("M.DBF", dbf_bytes(fields, {}));
  use("m");
  index_on("CODE", "code");
  index_on("NAME", "name");
  // The first name listed becomes the master, so the walks and FINDs below follow NAME.
  use("m", {"name", "code"});
  std::mt19937 rng(20240607);
  std::vector<std::string> names(1), codes(1);  // by record number; [0] unused
  auto random_text = [&](int max) {
    std::string s;
    int n = 1 + static_cast<int>(rng() % max);
    // Three letters and short lengths make equal keys frequent: a code has only 3 + 9 + 27 = 39
    // possible values.
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 3);
    return s;
  };
  auto pad = [](std::string s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); };
  auto order_by = [&](const std::vector<std::string>& keys) {
    std::vector<uint16_t> v;
    for (size_t r = 1; r < keys.size(); ++r) v.push_back(static_cast<uint16_t>(r));
    // The numbers start in ascending order and the sort is stable, so equal keys stay in record
    // order, the same tie rule the index follows.
    std::stable_sort(v.begin(), v.end(), [&](uint16_t a, uint16_t b) { return keys[a] < keys[b]; });
    return v;
  };
  auto check_trees = [&] {
    const int count = static_cast<int>(names.size()) - 1;
    ASSERT_EQ(ndx_check_invariants(ndx_area(*m, 0).index, count), "");
    TestIndex other("C:CODE.NDX");
    NdxIndex& x = other.x;
    // Points the helper at the machine's files instead of its own memory, so this second index
    // reads the CODE.NDX that the machine maintains.
    x.platform = &p;
    ndx_file_open(x);
    ASSERT_EQ(ndx_check_invariants(x, count), "");
    std::vector<uint16_t> got;
    for (uint16_t r = ndx_first(x); r != 0 && !x.end_reached; r = ndx_step(x, NdxDirection::Forward))
      got.push_back(r);
    ASSERT_EQ(got, order_by(codes));
    ndx_file_abandon(x);
    // The check runs after every change, so the second handle is closed each time and does not
    // stay open for the rest of the run.
    p.file_close(x.handle);
  };
  for (int op = 0; op < 400; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op));
    const int what = static_cast<int>(rng() % 100);
    const int count = static_cast<int>(names.size()) - 1;
    // An empty file forces an append, since the other branches draw a record or position modulo
    // the count.
    if (what < 35 || count == 0) {
      op_append_blank(*m);
      // The new record first has blank keys in both indexes; the REPLACE below must then remove
      // those entries and add the real ones.
      names.push_back(pad("", 120));
      codes.push_back(pad("", 3));
      std::string n = random_text(4), c = random_text(3);
      replace({{"NAME", n}, {"CODE", c}});
      names.back() = pad(n, 120);
      codes.back() = pad(c, 3);
    } else if (what < 65) {
      uint16_t r = static_cast<uint16_t>(1 + rng() % count);
      db_goto(*m, r);
      std::vector<std::pair<std::string, std::string>> values;
      if (rng() % 2) {
        std::string n = random_text(4);
        values.push_back({"NAME", n});
        names[r] = pad(n, 120);
      }
      // The code is changed too if no name was chosen, so the REPLACE list is never empty.
      if (rng() % 2 || values.empty()) {
        std::string c = random_text(3);
        values.push_back({"CODE", c});
        codes[r] = pad(c, 3);
      }
      replace(values);
      // Moving the record's index entries must not move the record pointer.
      ASSERT_EQ(recno(), r);
    } else if (what < 85) {
      std::string prefix = random_text(3);
      find(prefix);
      // Stays 0 if no name begins with the prefix, which is also the record number a failed FIND
      // leaves.
      uint16_t want = 0;
      for (uint16_t r : order_by(names))
        if (names[r].compare(0, prefix.size(), prefix) == 0) {
          want = r;
          break;
        }
      ASSERT_EQ(recno(), want) << "FIND " << prefix;
      // A search or a step changes no key, so the tree checks are passed over.
      continue;
    } else {
      std::vector<uint16_t> order = order_by(names);
      int at = static_cast<int>(rng() % order.size());
      int n = static_cast<int>(rng() % 7) - 3;
      db_goto(*m, order[at]);
      db_skip(*m, n);
      // Position at + n is held inside the list, and the flags tell of the overrun. With 10
      // records, 3 steps from position 8 aim at 11, stop at 9 and set the end flag.
      int to = std::clamp(at + n, 0, static_cast<int>(order.size()) - 1);
      ASSERT_EQ(recno(), order[to]) << "SKIP " << n << " from position " << at;
      ASSERT_EQ(slot().end_flag, at + n > static_cast<int>(order.size()) - 1);
      ASSERT_EQ(slot().top_flag, at + n < 0);
      continue;
    }
    check_trees();
    if (op % 25 == 0) {
      // This walk leaves the pointer at the end, which does no harm because each operation sets
      // its own position first.
      ASSERT_EQ(key_order(), order_by(names));
    }
  }
  ASSERT_EQ(key_order(), order_by(names));
}

}  // namespace
}  // namespace zev::testing

// Database and index files that dBASE II users wrote in the 1980s, read
// from a directory outside the repository (ZEV_REALWORLD, else
// ../shared/realworld beside the source tree). Without it the tests fail
// when CI is set and are skipped otherwise. Every file is worked on in a
// copy, so nothing here can touch the originals, and each copy is compared
// with its original afterwards.
//
// Databases: each opens, every record reads back as its bytes in the file
// and lists, and a run that only reads leaves the file byte-identical.
// Indexes fall into three kinds, told apart by what the files hold:
// - agreeing: a database of its directory gives every record the key the
//   index holds for it, one entry per record. Its leaves ascend, walking it
//   in key order gives each leaf entry once, GOTO of each record finds its
//   entry, FIND of each key lands on its first entry, and INDEX ON with the same expression builds the same tree
//   node for node.
// - stale: the databases whose fields its key names disagree with it
//   (entries for records past the count, keys that no longer match, equal
//   keys whose records do not ascend, as changes left them). With
//   each of them, USE with the index, walks both ways, GO TOP, GO BOTTOM,
//   SKIP and FIND reach only records 1 to the count, in the order the tree
//   gives, ending in the index SYNC error where the tree names a record past
//   the count; nothing reads past a file's end or changes a byte of it.
// - without its database: no database of its directory has the fields its
//   key names; USE with it is an illegal key.
// The counts of each kind are printed. The agenda index of the planner
// folder, whose run of equal keys is out of record order, is positioned on
// and changed through. Beside the real files, small ones made here: a
// stale tree worked through by hand, a key joined with '-' on dates with
// trailing blanks, and index headers whose text has no end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/coding.h"
#include "database/dbf_format.h"
#include "database/index_seam.h"
#include "database/key_expr.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "database_fixture.h"
#include "error_message.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

namespace fs = std::filesystem;

fs::path realworld_dir() {
  if (const char* d = std::getenv("ZEV_REALWORLD")) return d;
  return fs::path(ZEV_SOURCE_DIR) / ".." / "shared" / "realworld";
}

Bytes read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool has_extension(const fs::path& p, const char* ext) { return upper(p.extension().string()) == ext; }

// The files of one kind under the copy, by directory.
std::vector<fs::path> files_with(const fs::path& root, const char* ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && has_extension(e.path(), ext)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// An index file read straight from its bytes, independently of the tree
// code: the leaf entries in order and the nodes reachable from the root.
struct RawIndex {
  int key_length = 0, entry_length = 0;
  bool numeric = false;
  uint16_t root = 0, next_free = 0;
  std::string expression;
  struct Entry {
    uint16_t record;
    Bytes key;
  };
  std::vector<Entry> leaves;
  std::vector<uint16_t> reachable;
  std::string problem;
};

RawIndex read_raw_index(const Bytes& f) {
  RawIndex x;
  if (f.size() < kNdxBlockSize) {
    x.problem = "shorter than a header";
    return x;
  }
  x.root = get_u16(f.data() + 2);
  x.next_free = get_u16(f.data() + 4);
  x.key_length = f[6] - 2;
  x.entry_length = f[7];
  x.numeric = f[9] != 0;
  for (size_t i = 10; i < kNdxBlockSize && f[i] != 0; ++i) x.expression += static_cast<char>(f[i]);
  std::vector<bool> seen(x.next_free + 1u, false);
  // Depth-first from the root; a node with no entries has no subtrees,
  // whatever its leftmost pointer says.
  auto walk = [&](auto& self, uint16_t n, int depth) -> void {
    if (!x.problem.empty()) return;
    if (n == 0 || n >= x.next_free || (n + 1u) * kNdxBlockSize > f.size() || seen[n] || depth > 30) {
      x.problem = "bad node " + std::to_string(n);
      return;
    }
    seen[n] = true;
    x.reachable.push_back(n);
    const uint8_t* node = f.data() + n * kNdxBlockSize;
    const int count = node[0];
    if (count == 0) return;
    const uint16_t leftmost = get_u16(node + 1);
    if (leftmost != 0) self(self, leftmost, depth + 1);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = node + 3 + i * x.entry_length;
      if (leftmost == 0) {
        x.leaves.push_back({get_u16(e), Bytes(e + 2, e + 2 + x.key_length)});
      } else {
        self(self, get_u16(e + 2 + x.key_length), depth + 1);
      }
    }
  };
  if (x.root != 0) walk(walk, x.root, 0);
  return x;
}

// Character keys order as their bytes. A numeric key orders by its first
// six bytes: negative ones (bit 7 of byte 0) first, and among them the
// larger bytes first.
int compare_keys(const RawIndex& x, const Bytes& a, const Bytes& b) {
  if (!x.numeric) return a < b ? -1 : a == b ? 0 : 1;
  const bool na = a[0] & 0x80, nb = b[0] & 0x80;
  if (na != nb) return na ? -1 : 1;
  const Bytes p(a.begin(), a.begin() + 6), q(b.begin(), b.begin() + 6);
  const int c = p < q ? -1 : p == q ? 0 : 1;
  return na ? -c : c;
}

// The headless platform, watching the files: a read that starts at or past
// its file's end, and a write that changes a byte of its file, are noted.
// Handles are the host's descriptors.
class WatchingPlatform : public HeadlessPlatform {
 public:
  int reads_past_end = 0, changing_writes = 0;

  int32_t file_read(int handle, void* buffer, uint32_t count) override {
    struct stat st {};
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (count > 0 && fstat(handle, &st) == 0 && at >= st.st_size) ++reads_past_end;
    return HeadlessPlatform::file_read(handle, buffer, count);
  }
  int32_t file_write(int handle, const void* buffer, uint32_t count) override {
    Bytes there(count);
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (pread(handle, there.data(), count, at) != static_cast<ssize_t>(count) ||
        std::memcmp(there.data(), buffer, count) != 0)
      ++changing_writes;
    return HeadlessPlatform::file_write(handle, buffer, count);
  }
};

// A machine driven directly, in a scratch copy of some files.
class EngineInCopy : public ::testing::Test {
 protected:
  void make_copy() {
    char tmpl[] = "/tmp/zev-realworld-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    copy_ = tmpl;
    old_ = fs::current_path();
  }
  void TearDown() override {
    if (copy_.empty()) return;
    end_machine();
    fs::current_path(old_);
    fs::remove_all(copy_);
  }

  // A fresh machine working in the directory of `file`.
  void start_machine(const fs::path& file) {
    end_machine();
    fs::current_path(file.parent_path());
    platform_ = std::make_unique<WatchingPlatform>();
    m_ = std::make_unique<Machine>(*platform_);
    std::strcpy(m_->system_date, "12/22/26");
    vs_init(m_->stack);
    var_clear_all(m_->vars);
  }
  void end_machine() {
    if (!m_) return;
    try {
      db_close_all(*m_);
    } catch (const RunEnd&) {
    }
    m_.reset();
  }
  // Runs f; the reporter's message if it ended the run, else "".
  template <class F>
  std::string attempt(F f) {
    std::string message = error_message_of(*platform_, f);
    return message == "no error" ? "" : message;
  }
  void push(const std::string& text) {
    vs_push_value(*m_, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
  void use(const std::string& db, const std::string& index = "") {
    push(db);
    if (!index.empty()) push(index);
    m_->regs.operand = static_cast<uint16_t>(index.empty() ? 1 : 2);
    op_use(*m_);
  }
  std::string relative(const fs::path& p) const { return fs::relative(p, copy_).generic_string(); }
  DbSlot& slot() { return db_current(*m_); }

  fs::path copy_, old_;
  // Kept after the machine ends, so that what closing did is seen too.
  std::unique_ptr<WatchingPlatform> platform_;
  std::unique_ptr<Machine> m_;
};

class RealFiles : public EngineInCopy {
 protected:
  void SetUp() override {
    source_ = realworld_dir();
    if (!fs::is_directory(source_)) {
      if (std::getenv("CI") != nullptr) FAIL() << "CI is set and there are no real files at " << source_;
      GTEST_SKIP() << "no real files at " << source_ << " (set ZEV_REALWORLD to their directory)";
    }
    make_copy();
    fs::copy(source_, copy_, fs::copy_options::recursive);
  }
  fs::path original(const fs::path& p) const { return source_ / fs::relative(p, copy_); }

  fs::path source_;
};

// What one database of an index's directory makes of the index: whether
// every record has the key the index holds for it, one entry per record,
// and if not, how they differ.
struct Pairing {
  fs::path dbf;
  uint16_t count = 0;
  int past_count = 0;     // entries for record 0 or records past the count
  int other_keys = 0;     // entries whose record's key is not the one held
  int repeated = 0;       // further entries for a record that has one
  int unindexed = 0;      // records with no entry
  int out_of_record_order = 0;  // equal keys whose records do not ascend
  std::vector<std::string> number_texts;  // a numeric key's field texts, by leaf
  bool agrees() const { return past_count + other_keys + repeated + unindexed + out_of_record_order == 0; }
  std::string how() const {
    std::string out = dbf.filename().string() + " (" + std::to_string(count) + " records):";
    if (past_count) out += " " + std::to_string(past_count) + " entries past the count;";
    if (other_keys) out += " " + std::to_string(other_keys) + " keys that no longer match;";
    if (repeated) out += " " + std::to_string(repeated) + " repeated records;";
    if (unindexed) out += " " + std::to_string(unindexed) + " records without an entry;";
    if (out_of_record_order)
      out += " " + std::to_string(out_of_record_order) + " equal keys out of record order;";
    return out;
  }
};

// The text FIND is given for a numeric key: the number the key holds.
// Empty when no text names exactly this key.
std::string number_text_of(const Bytes& key) {
  std::string digits;
  for (int i = 1; i < 6; ++i) {
    digits += static_cast<char>('0' + (key[i] >> 4));
    digits += static_cast<char>('0' + (key[i] & 15));
  }
  std::string text = "0";
  if (key[0] != 0) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int e = (key[0] & 0x7F) - 0x40;
    if (e >= 0) {
      if (digits.size() < static_cast<size_t>(e + 1)) digits.append(e + 1 - digits.size(), '0');
      text = digits.substr(0, e + 1);
      if (digits.size() > static_cast<size_t>(e + 1)) text += "." + digits.substr(e + 1);
    } else {
      text = "0." + std::string(-e - 1, '0') + digits;
    }
    if (key[0] & 0x80) text = "-" + text;
  }
  uint8_t back[6];
  char bad[256];
  if (key_from_number_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), back, bad) !=
          0 ||
      !std::equal(back, back + 6, key.begin()))
    return "";
  return text;
}

class RealWorld : public RealFiles {
 protected:
  // The pairing of the index with database d, or none when d's fields do
  // not make a key of the index's length and kind.
  bool pair(const RawIndex& raw, const fs::path& d, Pairing* p) {
    start_machine(d);
    if (!attempt([&] { use(d.stem().string()); }).empty()) return false;
    uint8_t text[kNdxBlockSize] = {};
    std::memcpy(text, raw.expression.data(), std::min<size_t>(raw.expression.size(), kKeyExpressionMax));
    uint8_t list[kKeyListSize];
    KeyShape shape;
    DbSlot& s = slot();
    if (key_compile(text, s.fields, s.field_count, list, &shape) != 0 || shape.key_length != raw.key_length ||
        (shape.numeric_length != 0) != raw.numeric)
      return false;
    p->dbf = d;
    p->count = db_record_count(s);
    const FieldInfo* number_field = raw.numeric ? field_find(s, reinterpret_cast<char*>(text)) : nullptr;
    std::vector<int> entries_of(p->count + 1u, 0);
    for (const auto& e : raw.leaves) {
      if (e.record == 0 || e.record > p->count) {
        ++p->past_count;
        p->number_texts.emplace_back();
        continue;
      }
      if (entries_of[e.record]++ > 0) ++p->repeated;
      db_goto(*m_, e.record);
      uint8_t built[256];
      char bad[256];
      if (key_build(list, s.fields, db_record(s), built, bad) != 0 ||
          std::memcmp(built, e.key.data(), e.key.size()) != 0)
        ++p->other_keys;
      p->number_texts.emplace_back(number_field ? std::string(reinterpret_cast<const char*>(db_record(s)) +
                                                                  number_field->offset,
                                                              number_field->length)
                                                : "");
    }
    for (uint16_t r = 1; r <= p->count; ++r) p->unindexed += entries_of[r] == 0;
    end_machine();
    return true;
  }

  // USE of the database with the index, then f; the error message, or "".
  template <class F>
  std::string with_index(const Pairing& p, const fs::path& ndx, F f) {
    start_machine(ndx);
    return attempt([&] {
      use(p.dbf.stem().string(), ndx.stem().string());
      f(slot());
    });
  }

  // The first leaf entry FIND of the i-th entry's key lands on, and the
  // text it is found by; false when FIND cannot name that key.
  static bool find_text(const RawIndex& raw, size_t i, std::string* text, size_t* first) {
    const Bytes& key = raw.leaves[i].key;
    if (raw.numeric) {
      *text = number_text_of(key);
      *first = i;
      return !text->empty();
    }
    text->assign(key.begin(), std::find(key.begin(), key.end(), 0));
    // FIND would take a quoted key for a quoted text; nothing to find for
    // an empty one.
    if (text->empty() || (*text)[0] == '\'' || (*text)[0] == '"' || (*text)[0] == '[') return false;
    *first = 0;
    while (!std::equal(text->begin(), text->end(), raw.leaves[*first].key.begin())) ++*first;
    return true;
  }

  void check_agreeing(const fs::path& ndx, const RawIndex& raw, const Bytes& stored, const Pairing& p);
  void check_stale(const fs::path& ndx, const RawIndex& raw, const Pairing& p);
};

const char* const kSyncError = "Index SYNC error : ";

void RealWorld::check_agreeing(const fs::path& ndx, const RawIndex& raw, const Bytes& stored, const Pairing& p) {
  const fs::path& dbf = p.dbf;
  const Bytes dbf_before = read_bytes(dbf);

  // Key order through the engine is leaf order, each entry once.
  std::vector<uint16_t> walked, leaf_order;
  for (const auto& e : raw.leaves) leaf_order.push_back(e.record);
  ASSERT_EQ(with_index(p, ndx,
                       [&](DbSlot& s) {
                         db_go_top(*m_);
                         while (!raw.leaves.empty() && !s.end_flag && walked.size() <= raw.leaves.size()) {
                           walked.push_back(s.record_pointer);
                           db_skip(*m_, 1);
                         }
                       }),
            "");
  EXPECT_EQ(walked, leaf_order);

  // GOTO of each record finds its entry: SKIP goes on to the next one.
  std::vector<uint16_t> next_of(leaf_order.size()), want_next(leaf_order.size());
  ASSERT_EQ(with_index(p, ndx,
                       [&](DbSlot& s) {
                         for (size_t i = 0; i < leaf_order.size(); ++i) {
                           db_goto(*m_, leaf_order[i]);
                           db_skip(*m_, 1);
                           next_of[i] = s.end_flag ? 0 : s.record_pointer;
                           want_next[i] = i + 1 < leaf_order.size() ? leaf_order[i + 1] : 0;
                         }
                       }),
            "");
  EXPECT_EQ(next_of, want_next);

  // FIND of each stored key lands on the first entry it matches. A numeric
  // key is found by its field's text.
  start_machine(ndx);
  ASSERT_EQ(attempt([&] { use(dbf.stem().string(), ndx.stem().string()); }), "");
  DbSlot& s = slot();
  for (size_t i = 0; i < raw.leaves.size(); ++i) {
    if (i > 0 && compare_keys(raw, raw.leaves[i - 1].key, raw.leaves[i].key) == 0) continue;
    std::string text;
    size_t first = i;
    if (!find_text(raw, i, &text, &first)) continue;
    if (raw.numeric) text = p.number_texts[i];
    ASSERT_EQ(attempt([&] {
                push(text);
                op_find(*m_);
              }),
              "");
    ASSERT_EQ(s.record_pointer, raw.leaves[first].record) << "FIND " << text;
  }
  end_machine();
  EXPECT_EQ(platform_->reads_past_end, 0);
  EXPECT_EQ(platform_->changing_writes, 0);
  EXPECT_EQ(read_bytes(ndx), stored) << "walking and FIND changed the index";
  EXPECT_EQ(read_bytes(dbf), dbf_before) << "walking and FIND changed the database";
  if (raw.leaves.empty()) return;

  // INDEX ON with the same expression builds the same tree.
  start_machine(dbf);
  ASSERT_EQ(attempt([&] {
              use(dbf.stem().string());
              push(raw.expression);
              push("ZZREBILT");
              op_index_on(*m_);
            }),
            "");
  end_machine();
  const Bytes built = read_bytes(dbf.parent_path() / "ZZREBILT.NDX");
  fs::remove(dbf.parent_path() / "ZZREBILT.NDX");
  ASSERT_GE(built.size(), static_cast<size_t>(kNdxBlockSize));
  EXPECT_EQ(get_u16(built.data() + 2), raw.root) << "root";
  EXPECT_EQ(get_u16(built.data() + 4), raw.next_free) << "next free node";
  for (uint16_t n : raw.reachable) {
    const size_t at = static_cast<size_t>(n) * kNdxBlockSize;
    const size_t used = 3 + static_cast<size_t>(stored[at]) * raw.entry_length;
    ASSERT_GE(built.size(), at + used) << "node " << n;
    EXPECT_TRUE(std::equal(stored.begin() + at, stored.begin() + at + used, built.begin() + at)) << "node " << n;
  }
  EXPECT_EQ(read_bytes(dbf), dbf_before) << "INDEX ON changed the database";
}

// The tree decides every move; a record it names past the count is the
// index SYNC error, never a read of what lies beyond the file's records.
void RealWorld::check_stale(const fs::path& ndx, const RawIndex& raw, const Pairing& p) {
  SCOPED_TRACE(p.how());
  const std::string sync = kSyncError + ("C:" + upper(ndx.filename().string())) + " !";
  auto reachable = [&](uint16_t r) { return r >= 1 && r <= p.count; };
  // Every position a move leaves must be a record of the file, or none in
  // an empty one.
  auto in_file = [&](const DbSlot& s) {
    return p.count == 0 ? s.record_pointer == 0 : reachable(s.record_pointer);
  };

  // USE moves to the top: the first entry, or nothing in an empty file.
  const bool top_reachable = p.count == 0 || raw.leaves.empty() || reachable(raw.leaves.front().record);
  std::string used = with_index(p, ndx, [&](DbSlot& s) { EXPECT_TRUE(in_file(s)); });
  EXPECT_EQ(used, top_reachable ? "" : sync) << "USE";
  if (!top_reachable) return;

  // Forward and backward walks give the leaf entries in their order, up to
  // the first that names a record past the count.
  for (const bool forward : {true, false}) {
    std::vector<uint16_t> want, walked;
    bool ends_in_error = false;
    if (p.count > 0) {
      for (size_t k = 0; k < raw.leaves.size(); ++k) {
        const uint16_t r = raw.leaves[forward ? k : raw.leaves.size() - 1 - k].record;
        if (!reachable(r)) {
          ends_in_error = true;
          break;
        }
        want.push_back(r);
      }
      if (raw.leaves.empty()) want.push_back(1);
    }
    const std::string message = with_index(p, ndx, [&](DbSlot& s) {
      if (!forward) db_go_bottom(*m_);
      while (p.count > 0 && !db_at_end(s) && walked.size() <= raw.leaves.size()) {
        ASSERT_TRUE(in_file(s)) << "record " << s.record_pointer;
        walked.push_back(s.record_pointer);
        db_skip(*m_, forward ? 1 : -1);
      }
      EXPECT_TRUE(in_file(s));
    });
    EXPECT_EQ(message, ends_in_error ? sync : "") << (forward ? "GO TOP and SKIP" : "GO BOTTOM and SKIP -1");
    EXPECT_EQ(walked, want) << (forward ? "GO TOP and SKIP" : "GO BOTTOM and SKIP -1");
  }

  // FIND of each key: the first entry that matches, found when it names a
  // record of the file. One machine serves until a FIND ends its run.
  start_machine(ndx);
  bool open = attempt([&] { use(p.dbf.stem().string(), ndx.stem().string()); }).empty();
  ASSERT_TRUE(open);
  for (size_t i = 0; i < raw.leaves.size(); ++i) {
    if (i > 0 && compare_keys(raw, raw.leaves[i - 1].key, raw.leaves[i].key) == 0) continue;
    std::string text;
    size_t first = i;
    if (!find_text(raw, i, &text, &first)) continue;
    if (!open) {
      start_machine(ndx);
      ASSERT_EQ(attempt([&] { use(p.dbf.stem().string(), ndx.stem().string()); }), "");
      open = true;
    }
    DbSlot& s = slot();
    const uint16_t want = raw.leaves[first].record;
    const std::string message = attempt([&] {
      push(text);
      op_find(*m_);
    });
    if (reachable(want)) {
      ASSERT_EQ(message, "") << "FIND " << text;
      EXPECT_EQ(s.record_pointer, want) << "FIND " << text;
      EXPECT_FALSE(s.end_flag) << "FIND " << text;
    } else {
      ASSERT_EQ(message, sync) << "FIND " << text << " (entry for record " << want << ")";
      open = false;
    }
  }
  end_machine();
  EXPECT_EQ(platform_->reads_past_end, 0);
  EXPECT_EQ(platform_->changing_writes, 0);
}

TEST_F(RealWorld, DatabasesOpenReadAsStoredAndStayUnchanged) {
  for (const fs::path& dbf : files_with(copy_, ".DBF")) {
    SCOPED_TRACE(relative(dbf));
    const Bytes before = read_bytes(dbf);
    start_machine(dbf);
    const std::string opened = attempt([&] { use(dbf.stem().string()); });
    EXPECT_EQ(opened, "");
    if (!opened.empty()) continue;
    DbSlot& s = slot();
    const uint16_t count = db_record_count(s);
    // The record length is 1 + the field lengths, whatever the stored
    // length word says.
    int length = 1;
    for (int i = 0; i < kMaxFields && before[8 + 16 * i] != 0x0D; ++i) length += before[8 + 16 * i + 12];
    EXPECT_EQ(s.record_length, length) << "stored length word " << get_u16(before.data() + 6);
    int mismatched = 0;
    std::string listed = attempt([&] {
      for (uint16_t r = 1; r <= count; ++r) {
        db_goto(*m_, r);
        ASSERT_EQ(s.record_pointer, r);
        const uint8_t* got = db_record(s);
        const size_t at = kDbfHeaderSize + static_cast<size_t>(r - 1) * length;
        for (int k = 0; k < length; ++k) {
          const uint8_t want = at + k < before.size() ? before[at + k] : ' ';
          if (got[k] != want && mismatched++ == 0)
            ADD_FAILURE() << "record " << r << " byte " << k << ": " << int(got[k]) << " for " << int(want);
        }
        db_record_prefix(*m_);
        db_record_display(*m_);
      }
    });
    EXPECT_EQ(listed, "");
    EXPECT_EQ(mismatched, 0);
    end_machine();
    EXPECT_EQ(read_bytes(dbf), before) << "a run that only read the file changed it";
  }
}

TEST_F(RealWorld, IndexesWalkFindAndRebuildAsStored) {
  const std::vector<fs::path> databases = files_with(copy_, ".DBF");
  std::vector<std::string> stale, alone;
  int agreeing = 0;
  for (const fs::path& ndx : files_with(copy_, ".NDX")) {
    const std::string name = relative(ndx);
    SCOPED_TRACE(name);
    const Bytes stored = read_bytes(ndx);
    const RawIndex raw = read_raw_index(stored);
    ASSERT_EQ(raw.problem, "");

    // Leaves ascend by key; among equal keys, by record number, unless the
    // application's changes left them in another order.
    int out_of_record_order = 0;
    for (size_t i = 1; i < raw.leaves.size(); ++i) {
      const auto& a = raw.leaves[i - 1];
      const auto& b = raw.leaves[i];
      const int c = compare_keys(raw, a.key, b.key);
      ASSERT_LE(c, 0) << "leaf entries " << i - 1 << " and " << i;
      out_of_record_order += c == 0 && a.record >= b.record;
    }

    std::vector<Pairing> pairings;
    for (const fs::path& d : databases) {
      Pairing p;
      if (d.parent_path() == ndx.parent_path() && pair(raw, d, &p)) pairings.push_back(p);
    }
    for (Pairing& p : pairings) p.out_of_record_order = out_of_record_order;
    const auto agreeing_pairing =
        std::find_if(pairings.begin(), pairings.end(), [](const Pairing& p) { return p.agrees(); });

    if (agreeing_pairing != pairings.end()) {
      ++agreeing;
      check_agreeing(ndx, raw, stored, *agreeing_pairing);
    } else if (!pairings.empty()) {
      std::string how;
      for (const Pairing& p : pairings) {
        how += " " + p.how();
        check_stale(ndx, raw, p);
      }
      stale.push_back(name + ":" + how);
    } else {
      // Any database of its directory refuses the key.
      for (const fs::path& d : databases) {
        if (d.parent_path() != ndx.parent_path()) continue;
        start_machine(ndx);
        const std::string message = attempt([&] { use(d.stem().string(), ndx.stem().string()); });
        EXPECT_EQ(message.rfind("Illegal key :", 0), 0u) << d.filename() << ": " << message;
      }
      end_machine();
      alone.push_back(name + ": " + raw.expression);
    }
    EXPECT_EQ(read_bytes(ndx), read_bytes(original(ndx))) << "the index changed";
  }
  for (const fs::path& dbf : databases) EXPECT_EQ(read_bytes(dbf), read_bytes(original(dbf))) << relative(dbf);

  std::cout << "[ INDEXES  ] " << agreeing + stale.size() + alone.size() << " indexes: " << agreeing
            << " agree with their database, " << stale.size() << " are stale, " << alone.size()
            << " have no database in their directory\n";
  for (const std::string& line : stale) std::cout << "[ STALE    ] " << line << "\n";
  for (const std::string& line : alone) std::cout << "[ ALONE    ] " << line << "\n";
}

TEST_F(RealWorld, ChecksOpensWithItsDateIndex) {
  // Its key joins the year and the month and day with '-'.
  const fs::path dbf = copy_ / "checksdb" / "CHECKS.DBF";
  const Bytes stored = read_bytes(copy_ / "checksdb" / "CHECKS.NDX");
  start_machine(dbf);
  ASSERT_EQ(attempt([&] { use("CHECKS", "CHECKS"); }), "");
  EXPECT_TRUE(slot().index_open);
  ASSERT_EQ(attempt([&] {
              use("CHECKS");
              push("$(date,7,2)-$(date,1,5)");
              push("ZZREBILT");
              op_index_on(*m_);
            }),
            "");
  end_machine();
  const Bytes built = read_bytes(copy_ / "checksdb" / "ZZREBILT.NDX");
  // The header up to the expression's 0; what follows is not interpreted.
  const size_t used = kNdxExpression + std::strlen("$(date,7,2)-$(date,1,5)") + 1;
  ASSERT_GE(built.size(), used);
  EXPECT_TRUE(std::equal(built.begin() + 2, built.begin() + used, stored.begin() + 2))
      << "INDEX ON gives the header the application's index has";
}

// The planner folder's agenda index holds the key of each of its 16
// records, but its run of blank keys lists records 6, 7, 14, 1, 3, out of
// record order. Positioning to any record and a REPLACE of a key in that
// run find the record's entry where it stands.
class AgendaIndex : public RealWorld {
 protected:
  fs::path dir() const { return copy_ / "sigm299-kphandy-plus"; }
  // REPLACE APPT:DATE WITH date, APPT:TIME WITH time, then the index update.
  void replace_date_time(const std::string& date, const std::string& time) {
    slot().changed_length = 0;
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"APPT:DATE", date}, {"APPT:TIME", time}}) {
      push(field);
      push(value);
      op_replace(*m_);
    }
    op_update_indexes(*m_);
  }
  // GO TOP, then SKIP to the end: the records met.
  std::vector<uint16_t> key_order() {
    std::vector<uint16_t> out;
    DbSlot& s = slot();
    for (db_go_top(*m_); !s.end_flag && out.size() <= 16; db_skip(*m_, 1)) out.push_back(s.record_pointer);
    return out;
  }
};

const std::vector<uint16_t> kAgendaOrder = {6, 7, 14, 1, 3, 16, 5, 4, 2, 9, 8, 10, 11, 12, 13, 15};

TEST_F(AgendaIndex, GotoReachesEveryRecordAndSkipsOnInKeyOrder) {
  const Bytes ndx = read_bytes(dir() / "AGGENDAS.NDX"), dbf = read_bytes(dir() / "AGGENDAS.DBF");
  start_machine(dir() / "AGGENDAS.DBF");
  ASSERT_EQ(attempt([&] { use("AGGENDAS", "AGGENDAS"); }), "");
  DbSlot& s = slot();
  for (size_t i = 0; i < kAgendaOrder.size(); ++i) {
    const uint16_t r = kAgendaOrder[i];
    std::vector<uint16_t> after;
    ASSERT_EQ(attempt([&] {
                db_goto(*m_, r);
                ASSERT_EQ(s.record_pointer, r);
                for (db_skip(*m_, 1); !s.end_flag && after.size() <= 16; db_skip(*m_, 1))
                  after.push_back(s.record_pointer);
              }),
              "")
        << "GOTO " << r;
    EXPECT_EQ(after, std::vector<uint16_t>(kAgendaOrder.begin() + i + 1, kAgendaOrder.end())) << "GOTO " << r;
  }
  end_machine();
  EXPECT_EQ(read_bytes(dir() / "AGGENDAS.NDX"), ndx);
  EXPECT_EQ(read_bytes(dir() / "AGGENDAS.DBF"), dbf);
}

// A REPLACE of the date and time of a record in the run, with the agenda
// index as the master or as a further index behind one on APPT:DESC: the
// record's entry leaves the run and its new key goes in where it sorts.
// The leaf keeps its other entries in their order and nothing else in
// either file changes but the record's fields and the date of the last
// update (the run's date, 12/22/26).
TEST_F(AgendaIndex, AReplaceInTheRunMovesThatRecordsEntryOnly) {
  struct Case {
    const char* how;
    bool further;
    uint16_t record;
    const char* date;
    const char* time;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {"master", false, 14, "04/14/87", "08:00", {6, 7, 1, 3, 16, 5, 14, 4, 2, 9, 8, 10, 11, 12, 13, 15}},
      {"further", true, 1, "04/16/87", "09:00", {6, 7, 14, 3, 16, 5, 4, 2, 9, 8, 10, 11, 12, 13, 15, 1}},
  };
  const fs::path ndx = dir() / "AGGENDAS.NDX", dbf = dir() / "AGGENDAS.DBF";
  const Bytes ndx_before = read_bytes(ndx), dbf_before = read_bytes(dbf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::ofstream(ndx, std::ios::binary).write(reinterpret_cast<const char*>(ndx_before.data()), ndx_before.size());
    std::ofstream(dbf, std::ios::binary).write(reinterpret_cast<const char*>(dbf_before.data()), dbf_before.size());
    start_machine(dbf);
    ASSERT_EQ(attempt([&] {
                if (c.further) {
                  use("AGGENDAS");
                  push("APPT:DESC");
                  push("ZZDESC");
                  op_index_on(*m_);
                  push("AGGENDAS");
                  push("ZZDESC");
                  push("AGGENDAS");
                  m_->regs.operand = 3;
                  op_use(*m_);
                } else {
                  use("AGGENDAS", "AGGENDAS");
                }
                db_goto(*m_, c.record);
                replace_date_time(c.date, c.time);
              }),
              "");
    end_machine();

    // The leaf's entries, worked out from the file's: the record's taken
    // out of the run and its new key in place.
    const std::string new_key = std::string(c.date) + c.time;
    std::vector<std::pair<uint16_t, std::string>> leaf;
    for (const uint16_t r : c.order) {
      const size_t at = kDbfHeaderSize + (r - 1u) * 32 + 1;
      leaf.emplace_back(r, r == c.record ? new_key : std::string(dbf_before.begin() + at, dbf_before.begin() + at + 13));
    }
    Bytes ndx_want = ndx_before;
    ndx_node_bytes(ndx_want, 1, 13, 0, leaf);
    EXPECT_EQ(read_bytes(ndx), ndx_want);
    Bytes dbf_want = dbf_before;
    const uint8_t date[] = {12, 22, 26};
    std::copy(std::begin(date), std::end(date), dbf_want.begin() + 3);
    std::copy(new_key.begin(), new_key.end(), dbf_want.begin() + kDbfHeaderSize + (c.record - 1) * 32 + 1);
    EXPECT_EQ(read_bytes(dbf), dbf_want);

    start_machine(dbf);
    DbSlot* s = nullptr;
    ASSERT_EQ(attempt([&] {
                use("AGGENDAS", "AGGENDAS");
                s = &slot();
                EXPECT_EQ(key_order(), c.order);
                push(new_key);
                op_find(*m_);
              }),
              "");
    EXPECT_EQ(s->record_pointer, c.record) << "FIND " << new_key;
    end_machine();
  }
}

// Small files made here, shaped like real ones.
class HandMade : public EngineInCopy {
 protected:
  void SetUp() override { make_copy(); }
  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path p = copy_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

// An index whose application changed the records behind it: record 1 now
// holds BETA but its entry says ALFA, record 2 the other way round, and the
// last entry is for record 5 of a file that has 2. The root (node 1) has
// the separator (2, BETA); leaf 2 holds (1, ALFA) and (2, BETA), leaf 3
// (5, GAMA).
TEST_F(HandMade, AStaleTreeMovesAsItsEntriesSay) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 4}};
  const fs::path dbf =
      write("HAND.DBF", dbf_file(fields, {dbf_record(fields, {"BETA"}), dbf_record(fields, {"ALFA"})}));
  Bytes ndx(4 * kNdxBlockSize, 0);
  const uint8_t head[] = {0, 0, 1, 0, 4, 0, 6, 8, 63, 0, 'N', 'A', 'M', 'E', 0};
  std::copy(std::begin(head), std::end(head), ndx.begin());
  auto node = [&](int n, uint16_t leftmost, std::vector<std::pair<uint16_t, std::string>> entries, uint16_t right) {
    uint8_t* at = ndx.data() + n * kNdxBlockSize;
    at[0] = static_cast<uint8_t>(entries.size());
    put_u16(at + 1, leftmost);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t* e = at + 3 + 8 * i;
      put_u16(e, entries[i].first);
      std::memcpy(e + 2, entries[i].second.data(), 4);
      put_u16(e + 6, right);
    }
  };
  node(1, 2, {{2, "BETA"}}, 3);
  node(2, 0, {{1, "ALFA"}, {2, "BETA"}}, 0);
  node(3, 0, {{5, "GAMA"}}, 0);
  const fs::path index = write("HAND.NDX", ndx);
  const std::string sync = "Index SYNC error : C:HAND.NDX !";

  // USE moves to the first entry; SKIP follows the entries to record 2,
  // and the next one names a record past the count.
  std::vector<uint16_t> seen;
  start_machine(dbf);
  EXPECT_EQ(attempt([&] {
              use("HAND", "HAND");
              seen.push_back(slot().record_pointer);
              db_skip(*m_, 1);
              seen.push_back(slot().record_pointer);
              db_skip(*m_, -1);
              seen.push_back(slot().record_pointer);
              db_skip(*m_, -1);
              seen.push_back(slot().record_pointer);
              EXPECT_TRUE(slot().top_flag);
              db_skip(*m_, 2);
            }),
            sync);
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 1, 1}));
  start_machine(dbf);
  EXPECT_EQ(attempt([&] {
              use("HAND", "HAND");
              db_go_bottom(*m_);
            }),
            sync);

  // FIND goes by the entries' keys, not the records'.
  struct Find {
    const char* text;
    uint16_t record;  // 0: not found
  };
  const Find finds[] = {{"ALFA", 1}, {"B", 2}, {"BETA", 2}, {"ZULU", 0}, {"AL", 1}};
  start_machine(dbf);
  ASSERT_EQ(attempt([&] { use("HAND", "HAND"); }), "");
  for (const Find& f : finds) {
    ASSERT_EQ(attempt([&] {
                push(f.text);
                op_find(*m_);
              }),
              "");
    EXPECT_EQ(slot().record_pointer, f.record) << f.text;
    EXPECT_EQ(slot().end_flag, f.record == 0) << f.text;
  }
  EXPECT_EQ(attempt([&] {
              push("GAMA");
              op_find(*m_);
            }),
            sync);

  // GOTO looks for the record's own key, which the index does not hold.
  for (uint16_t r : {1, 2}) {
    start_machine(dbf);
    EXPECT_EQ(attempt([&] {
                use("HAND", "HAND");
                db_goto(*m_, r);
              }),
              "No such record in index :C:HAND.NDX !")
        << "GOTO " << r;
  }
  end_machine();
  EXPECT_EQ(read_bytes(index), ndx);
  EXPECT_EQ(platform_->reads_past_end, 0);
  EXPECT_EQ(platform_->changing_writes, 0);
}

// Dates written as 1/5/85 leave blanks at the end of the field; a key that
// joins the year to the month and day with '-' moves them to its end.
TEST_F(HandMade, AMinusKeyOnDatesWithTrailingBlanks) {
  const std::vector<FieldSpec> fields = {{"DATE", 'C', 8}};
  std::vector<std::string> rows;
  for (const char* d : {"12/31/84", "1/5/85", "11/3/85", "2/14/85"}) rows.push_back(dbf_record(fields, {d}));
  const fs::path dbf = write("CHECKS.DBF", dbf_file(fields, rows));
  start_machine(dbf);
  ASSERT_EQ(attempt([&] {
              use("CHECKS");
              push("$(date,7,2)-$(date,1,5)");
              push("CHECKS");
              op_index_on(*m_);
            }),
            "");
  EXPECT_GT(platform_->changing_writes, 0) << "INDEX ON wrote the index";
  end_machine();
  const Bytes built = read_bytes(copy_ / "CHECKS.NDX");
  ASSERT_GE(built.size(), 2u * kNdxBlockSize);
  EXPECT_EQ(built[6], 7 + 2) << "the key length is the parts' lengths added up";
  // One leaf: the keys in order, with their records.
  const RawIndex raw = read_raw_index(built);
  ASSERT_EQ(raw.problem, "");
  std::vector<std::pair<uint16_t, std::string>> leaves;
  for (const auto& e : raw.leaves) leaves.emplace_back(e.record, std::string(e.key.begin(), e.key.end()));
  EXPECT_EQ(leaves, (std::vector<std::pair<uint16_t, std::string>>{
                        {2, "1/5/8  "}, {3, "511/3/ "}, {4, "52/14/ "}, {1, "8412/31"}}));

  start_machine(dbf);
  ASSERT_EQ(attempt([&] { use("CHECKS", "CHECKS"); }), "");
  for (const auto& [text, record] : std::vector<std::pair<std::string, uint16_t>>{
           {"1/5/8", 2}, {"52/14/", 4}, {"8412/31", 1}, {"  1/5/8", 0}}) {
    ASSERT_EQ(attempt([&] {
                push(text);
                op_find(*m_);
              }),
              "");
    EXPECT_EQ(slot().record_pointer, record) << "FIND " << text;
  }
}

// An index header whose key expression runs to the end of the block
// without a 0 byte is damaged: a read error, whatever the text would
// compile to. The same file seeds the index fuzz target.
TEST_F(HandMade, AKeyExpressionWithoutItsEndIsAReadError) {
  const Bytes seed = read_bytes(fs::path(ZEV_SOURCE_DIR) / "tests" / "unit" / "damaged" / "UNENDED.NDX");
  ASSERT_EQ(seed.size(), 2u * kNdxBlockSize);
  ASSERT_EQ(std::find(seed.begin() + 10, seed.begin() + kNdxBlockSize, 0), seed.begin() + kNdxBlockSize);
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 10}};
  const fs::path dbf = write("NAMES.DBF", dbf_file(fields, {dbf_record(fields, {"SMITH"})}));
  write("UNENDED.NDX", seed);
  start_machine(dbf);
  EXPECT_EQ(attempt([&] { use("NAMES", "UNENDED"); }), "Error reading file  : C:UNENDED.NDX !");
  end_machine();
  EXPECT_EQ(read_bytes(copy_ / "UNENDED.NDX"), seed);

  // Ended, but longer than a key expression can be: an illegal key.
  Bytes long_text = seed;
  long_text[10 + 300] = 0;
  write("LONG.NDX", long_text);
  start_machine(dbf);
  EXPECT_EQ(attempt([&] { use("NAMES", "LONG"); }).rfind("Illegal key :NAME", 0), 0u);
  end_machine();
  EXPECT_EQ(read_bytes(copy_ / "LONG.NDX"), long_text);
}


// ---- Memory files and structures ------------------------------------------------

// One record of a memory file in the record layout, read from its bytes.
struct RawVariable {
  std::string name;
  char type;
  std::string value;  // C: the characters as values hold them (0 as FFh); L: T or F
  size_t at, size;    // the record's place in the file
};

// The records up to the end mark; false when the bytes are not records.
bool read_raw_memory(const Bytes& f, std::vector<RawVariable>* out) {
  size_t i = 0;
  while (i < f.size() && f[i] != 0x1A) {
    if (i + 17 > f.size()) return false;
    RawVariable v;
    for (size_t k = 0; k < 10 && f[i + k] != 0; ++k) v.name += static_cast<char>(f[i + k]);
    v.type = static_cast<char>(f[i + 11] & 0x7F);
    v.at = i;
    if (v.type == 'C') {
      v.size = 17u + f[i + 16];
      for (size_t k = 0; k < f[i + 16] && i + 17 + k < f.size(); ++k)
        v.value += static_cast<char>(f[i + 17 + k] == 0 ? 0xFF : f[i + 17 + k]);
    } else if (v.type == 'N') {
      v.size = 22;
    } else if (v.type == 'L') {
      v.size = 17;
      v.value = f[i + 16] != 0 ? "T" : "F";
    } else {
      return false;
    }
    if (i + v.size > f.size()) return false;
    out->push_back(v);
    i += v.size;
  }
  return i < f.size();
}

class RealMemory : public RealFiles {
 protected:
  void restore(const std::string& name) {
    push(name);
    m_->regs.operand = 0;
    op_restore_from(*m_);
  }
  void save(const std::string& name) {
    push(name);
    m_->regs.operand = 0;
    op_save_to(*m_);
  }
  // The variable's type and value: "C:text", "L:T", or "N:" and its number text.
  std::string value_of(int e) {
    uint8_t v[kStoredValueMax + 1];
    const int length = var_read(m_->vars, e, v);
    const char type = static_cast<char>(v[0] & 0x7F);
    std::string out = std::string(1, type) + ":";
    if (type == 'N') {
      char text[kDecFormatMax + 1];
      out.append(text, static_cast<size_t>(dec_display_text(*m_, v + 1, text)));
    } else {
      out.append(reinterpret_cast<char*>(v + 1), static_cast<size_t>(length - 1));
    }
    return out;
  }
};

// Each memory file in the record layout restores every variable with its
// name, type and value, and SAVE gives its bytes back but for two things
// the writer's memory decided: where each value lay (bytes 13-14) and the
// width of a number (byte 12), which here follows from its value. Bytes
// after the end mark are sector filler.
TEST_F(RealMemory, MemoryFilesRestoreAndSaveBack) {
  int files = 0, places = 0, widths = 0;
  for (const fs::path& mem : files_with(copy_, ".MEM")) {
    const Bytes before = read_bytes(mem);
    std::vector<RawVariable> raw;
    if (!read_raw_memory(before, &raw)) continue;  // the table layout, below
    SCOPED_TRACE(relative(mem));
    ++files;
    start_machine(mem);
    ASSERT_EQ(attempt([&] { restore(mem.stem().string()); }), "");
    std::vector<int> used;
    for (int e = var_next_used(m_->vars, -1); e >= 0; e = var_next_used(m_->vars, e)) used.push_back(e);
    ASSERT_EQ(used.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      EXPECT_EQ(m_->vars.entries[used[i]].name, raw[i].name);
      const std::string got = value_of(used[i]);
      EXPECT_EQ(got[0], raw[i].type) << raw[i].name;
      if (raw[i].type != 'N') {
        EXPECT_EQ(got.substr(2), raw[i].value) << raw[i].name;
      }
    }
    ASSERT_EQ(attempt([&] { save("ZZSAVED"); }), "");
    const Bytes after = read_bytes(mem.parent_path() / "ZZSAVED.MEM");
    const size_t end = raw.empty() ? 0 : raw.back().at + raw.back().size;
    ASSERT_EQ(after.size(), end + 1);
    EXPECT_EQ(after[end], 0x1A);
    for (const RawVariable& v : raw) {
      Bytes want(before.begin() + static_cast<long>(v.at), before.begin() + static_cast<long>(v.at + v.size));
      Bytes got(after.begin() + static_cast<long>(v.at), after.begin() + static_cast<long>(v.at + v.size));
      EXPECT_EQ(got[13], 0x00);
      EXPECT_EQ(got[14], 0x64);
      places += want[13] != 0x00 || want[14] != 0x64;
      want[13] = got[13], want[14] = got[14];
      if (v.type == 'N') {
        widths += want[12] != got[12];
        want[12] = got[12];
      }
      EXPECT_EQ(got, want) << v.name;  // the numbers' six-byte forms too
    }
    fs::remove(mem.parent_path() / "ZZSAVED.MEM");
    end_machine();
    EXPECT_EQ(read_bytes(mem), before);
  }
  EXPECT_GT(files, 0);
  std::cout << "[ memory  ] " << files << " files in the record layout restore and save back; " << places
            << " records held another memory place, " << widths << " numbers another width\n";
}

TEST_F(RealMemory, TheTableLayoutFileRestoresItsThreeVariables) {
  const fs::path mem = copy_ / "sigm221-inventory" / "INVNMBR.MEM";
  ASSERT_TRUE(fs::exists(mem));
  start_machine(mem);
  ASSERT_EQ(attempt([&] { restore("INVNMBR"); }), "");
  std::string got;
  for (int e = var_next_used(m_->vars, -1); e >= 0; e = var_next_used(m_->vars, e))
    got += std::string(m_->vars.entries[e].name) + "=" + value_of(e) + " ";
  EXPECT_EQ(got, "INV:NO=C:  85148 GSALES=N:0.00 MEM:TERMS=C:NET 30   ");
}

// Each database lists its structure, and the structure-extended copy of
// it, made into a database by CREATE FROM, has the same fields: names,
// types, lengths, decimals of numeric fields and the record length.
TEST_F(RealMemory, StructuresListAndRoundTrip) {
  int databases = 0, character_decimals = 0;
  for (const fs::path& dbf : files_with(copy_, ".DBF")) {
    SCOPED_TRACE(relative(dbf));
    const Bytes before = read_bytes(dbf);
    start_machine(dbf);
    ASSERT_EQ(attempt([&] { use(dbf.stem().string()); }), "");
    ++databases;
    const DbSlot original = slot();
    ASSERT_EQ(attempt([&] { op_display_structure(*m_); }), "");
    static char buf[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    platform_->screen().dump_displayed(buf, sizeof buf, &n);
    char total[32];
    std::snprintf(total, sizeof total, "**** TOTAL ****         %05d\n", original.record_length);
    EXPECT_NE(std::string(buf, static_cast<size_t>(n)).find(total), std::string::npos);
    ASSERT_EQ(attempt([&] {
                push("ZZEXT");
                op_copy_structure_extended(*m_);
                push("ZZNEW");
                push("ZZEXT");
                op_create_from(*m_);
              }),
              "");
    const DbSlot& made = slot();
    EXPECT_EQ(made.field_count, original.field_count);
    EXPECT_EQ(made.record_length, original.record_length);
    for (int i = 0; i < original.field_count && i < made.field_count; ++i) {
      const FieldInfo &a = original.fields[i], &b = made.fields[i];
      EXPECT_STREQ(b.name, a.name);
      EXPECT_EQ(b.type, a.type) << a.name;
      EXPECT_EQ(b.length, a.length) << a.name;
      if (a.type == 'N') {
        EXPECT_EQ(b.decimals, a.decimals) << a.name;
      }
      character_decimals += a.type != 'N' && a.decimals != 0;
      if (a.type != 'N') {
        EXPECT_EQ(b.decimals, 0) << a.name;
      }
    }
    end_machine();
    fs::remove(dbf.parent_path() / "ZZEXT.DBF");
    fs::remove(dbf.parent_path() / "ZZNEW.DBF");
    EXPECT_EQ(read_bytes(dbf), before);
  }
  std::cout << "[ struct  ] " << databases << " databases round-trip; " << character_decimals
            << " character or logical fields held decimals, which the description leaves out\n";
}

}  // namespace
}  // namespace zev::testing

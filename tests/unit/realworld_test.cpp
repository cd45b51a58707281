// Database and index files that dBASE II users wrote in the 1980s, read
// from a directory outside the repository (ZEV_REALWORLD, else
// ../shared/realworld beside the source tree); skipped when it is absent.
// Every file is worked on in a copy, so nothing here can touch the
// originals, and each copy is compared with its original afterwards.
//
// Databases: each opens, every record reads back as its bytes in the file
// and lists, and a run that only reads leaves the file byte-identical.
// Indexes: each opens with the database of its directory whose fields its
// key expression names; its leaves ascend and walking it in key order gives
// each leaf entry once, in leaf order; FIND of each key lands on its first
// entry; and where every record's key is the one the index holds, INDEX ON
// with the same expression builds the same tree node for node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "error_message.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Indexes known not to agree with their database, and why; everything else
// is rebuilt and compared.
const std::map<std::string, const char*> kDisagreeing = {
    {"sigm199-property-mgmt/CODEA.NDX", "TENANT.DBF's records moved after the index was built"},
};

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

class RealWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = realworld_dir();
    if (!fs::is_directory(source_)) GTEST_SKIP() << "no real files at " << source_;
    char tmpl[] = "/tmp/zev-realworld-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    copy_ = tmpl;
    fs::copy(source_, copy_, fs::copy_options::recursive);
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
    platform_ = std::make_unique<HeadlessPlatform>();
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
  fs::path original(const fs::path& p) const { return source_ / fs::relative(p, copy_); }
  DbSlot& slot() { return db_current(*m_); }

  fs::path source_, copy_, old_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<Machine> m_;
};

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
  for (const fs::path& ndx : files_with(copy_, ".NDX")) {
    const std::string name = relative(ndx);
    SCOPED_TRACE(name);
    const Bytes stored = read_bytes(ndx);
    const RawIndex raw = read_raw_index(stored);
    ASSERT_EQ(raw.problem, "");

    // Leaves ascend by key, then record number.
    for (size_t i = 1; i < raw.leaves.size(); ++i) {
      const auto& a = raw.leaves[i - 1];
      const auto& b = raw.leaves[i];
      const int c = compare_keys(raw, a.key, b.key);
      ASSERT_TRUE(c < 0 || (c == 0 && a.record < b.record)) << "leaf entries " << i - 1 << " and " << i;
    }

    // Its database: the first of its directory whose fields the key names.
    // With the database alone open: does every record have the key the
    // index holds for it? And the field texts a numeric key is found by.
    fs::path dbf;
    std::string disagreement;
    std::vector<std::string> number_texts;
    for (const fs::path& d : databases) {
      if (d.parent_path() != ndx.parent_path()) continue;
      start_machine(d);
      if (!attempt([&] { use(d.stem().string()); }).empty()) continue;
      uint8_t text[kNdxBlockSize] = {};
      std::memcpy(text, raw.expression.data(), raw.expression.size());
      uint8_t list[kKeyListSize];
      KeyShape shape;
      DbSlot& s = slot();
      if (key_compile(text, s.fields, s.field_count, list, &shape) != 0 || shape.key_length != raw.key_length)
        continue;
      dbf = d;
      const uint16_t count = db_record_count(s);
      if (raw.leaves.size() != count)
        disagreement = std::to_string(raw.leaves.size()) + " entries for " + std::to_string(count) + " records";
      const FieldInfo* number_field = raw.numeric ? field_find(s, reinterpret_cast<char*>(text)) : nullptr;
      for (const auto& e : raw.leaves) {
        if (!disagreement.empty()) break;
        if (e.record == 0 || e.record > count) {
          disagreement = "an entry for record " + std::to_string(e.record);
          break;
        }
        db_goto(*m_, e.record);
        uint8_t built[256];
        char bad[256];
        if (key_build(list, s.fields, db_record(s), built, bad) != 0 ||
            std::memcmp(built, e.key.data(), e.key.size()) != 0)
          disagreement = "the key of record " + std::to_string(e.record);
        if (number_field)
          number_texts.emplace_back(reinterpret_cast<const char*>(db_record(s)) + number_field->offset,
                                    number_field->length);
      }
      break;
    }
    end_machine();
    ASSERT_FALSE(dbf.empty()) << "no database of its directory has the fields of " << raw.expression;
    const bool agrees = disagreement.empty();
    const Bytes dbf_before = read_bytes(dbf);

    start_machine(ndx);
    ASSERT_EQ(attempt([&] { use(dbf.stem().string(), ndx.stem().string()); }), "");
    DbSlot& s = slot();

    // Key order through the engine is leaf order, each entry once.
    std::vector<uint16_t> walked, leaf_order;
    for (const auto& e : raw.leaves) leaf_order.push_back(e.record);
    ASSERT_EQ(attempt([&] {
                db_go_top(*m_);
                while (!raw.leaves.empty() && !s.end_flag && walked.size() <= raw.leaves.size()) {
                  walked.push_back(s.record_pointer);
                  db_skip(*m_, 1);
                }
              }),
              "");
    EXPECT_EQ(walked, leaf_order);

    // FIND of each stored key lands on the first entry it matches. A
    // numeric key is found by its field's text, so only when the records
    // agree.
    for (size_t i = 0; i < raw.leaves.size(); ++i) {
      const Bytes& key = raw.leaves[i].key;
      if (i > 0 && compare_keys(raw, raw.leaves[i - 1].key, key) == 0) continue;
      std::string text;
      size_t first = i;
      if (raw.numeric) {
        if (!agrees) break;
        text = number_texts[i];
      } else {
        text.assign(key.begin(), std::find(key.begin(), key.end(), 0));
        // FIND would take a quoted key for a quoted text; nothing to find
        // for an empty one.
        if (text.empty() || text[0] == '\'' || text[0] == '"' || text[0] == '[') continue;
        first = 0;
        while (!std::equal(text.begin(), text.end(), raw.leaves[first].key.begin())) ++first;
      }
      ASSERT_EQ(attempt([&] {
                  push(text);
                  op_find(*m_);
                }),
                "");
      ASSERT_EQ(s.record_pointer, raw.leaves[first].record) << "FIND " << text;
    }
    end_machine();
    EXPECT_EQ(read_bytes(ndx), stored) << "walking and FIND changed the index";
    EXPECT_EQ(read_bytes(dbf), dbf_before) << "walking and FIND changed the database";

    const auto known = kDisagreeing.find(name);
    if (known != kDisagreeing.end()) {
      EXPECT_FALSE(agrees) << "listed as disagreeing (" << known->second << ") but every key matches";
      continue;
    }
    ASSERT_TRUE(agrees) << disagreement << " differs from what the index holds";
    if (raw.leaves.empty()) continue;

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
}

}  // namespace
}  // namespace zev::testing

// Three index workloads over 65,534 records of 41 bytes whose 20-byte NAME
// keys stand in random order, each timed as a whole zev process beside the
// sqlite3 shell doing the same work on the same rows, also as a whole
// process:
//   build  INDEX ON NAME                 beside CREATE INDEX ON t(name)
//   find   100,000 FINDs of existing keys read from a second database in
//          the SECONDARY area, RECNO() summed
//                                        beside the same 100,000 keys in a
//                                        table joined to the indexed table
//   walk   GO TOP, then SKIP to the end, counting
//                                        beside SELECT ... ORDER BY name
//                                        through the index
// Prints the median times and the ratios zev / sqlite3; every run's result
// is checked against what the data says it must be. Both sides of find and
// walk open an index built beforehand (zev's by the build program); the
// join reads only the index (it holds the rowid), while each FIND also
// brings its record into the work area's window, as FIND must.
//
//   ndx_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
// BENCH_KEEP=1 keeps the working directory (its name is printed), with the
// three programs as build_, find_ and walk_ prefixes, for profiling.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_process.h"
#include "file_bytes.h"
#include "machine/opcodes.h"
#include "program_builder.h"
#include "test_files.h"
#include "values/binary_ops.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRecords = 65534;
constexpr int kRecordLength = 41;  // mark + NAME 20 + CITY 15 + QTY 5
constexpr int kKeyRecords = 50000;  // walked twice: 100,000 FINDs
constexpr int kFindPasses = 2;

// ---- The data --------------------------------------------------------------

struct Row {
  char name[21], city[16];
  int qty;
};

struct Data {
  std::vector<Row> rows;
  std::vector<int> keys;  // record numbers whose names the FIND loop looks up
};

Data make_data() {
  Data d;
  d.rows.resize(kRecords);
  uint32_t x = 2024;
  auto next = [&x]() { return x = x * 1103515245u + 12345u; };
  const char* cities[] = {"OSLO", "RIGA", "TURKU", "BERGEN", "TARTU", "UPPSALA"};
  std::unordered_set<std::string> seen;
  for (Row& r : d.rows) {
    std::string name;
    do {
      name.clear();
      for (int i = 0; i < 12; ++i) name += static_cast<char>('A' + (next() >> 16) % 26);
    } while (!seen.insert(name).second);
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    std::snprintf(r.city, sizeof r.city, "%s", cities[(next() >> 16) % 6]);
    r.qty = static_cast<int>((next() >> 12) % 100000);
  }
  for (int i = 0; i < kKeyRecords; ++i) d.keys.push_back(1 + static_cast<int>((next() >> 8) % kRecords));
  return d;
}

zev::testing::DbfOptions bench_date() {
  zev::testing::DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return o;
}

Bytes make_data_dbf(const Data& d) {
  std::vector<std::string> records;
  char rec[64];
  for (const Row& r : d.rows) {
    std::snprintf(rec, sizeof rec, " %-20s%-15s%5d", r.name, r.city, r.qty);
    records.emplace_back(rec, kRecordLength);
  }
  return zev::testing::dbf_file({{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"QTY", 'N', 5}}, records, true, bench_date());
}

Bytes make_keys_dbf(const Data& d) {
  std::vector<std::string> records;
  char rec[32];
  for (int k : d.keys) {
    std::snprintf(rec, sizeof rec, " %-20s", d.rows[k - 1].name);
    records.emplace_back(rec, 21);
  }
  return zev::testing::dbf_file({{"KEY", 'C', 20}}, records, true, bench_date());
}

// ---- The zev programs ----------------------------------------------------------

struct Program : zev::testing::ProgramBuilder {
  // STORE NAME + n TO NAME
  void add_to(const char* name, void (Program::*push_addend)()) {
    push_text(name);
    push_text(name);
    op(zev::OP_PUSH_NAME, 3);
    (this->*push_addend)();
    op(zev::OP_BINARY_OP, zev::binary_op::ADD);
    op(zev::OP_STORE, 1);
  }
  void push_one() { op(zev::OP_INT_CONST, 1); }
  void push_recno() { op(zev::OP_RECNO); }
  void display(const char* name) {
    push_text(name);
    op(zev::OP_PUSH_NAME, 3);
    op(zev::OP_DISPLAY_VALUE);
    op(zev::OP_OUT_CHAR, 13);
  }
  void use_data_with_index() {
    push_text("data");
    push_text("names");
    op(zev::OP_USE, 2);
  }
};

// USE DATA; INDEX ON NAME TO BUILD; GO TOP; ? RECNO(); QUIT.
Program build_program() {
  using namespace zev;
  Program p;
  p.push_text("data");
  p.op(OP_USE, 1);
  p.push_text("NAME");
  p.push_text("build");
  p.op(OP_INDEX_ON);
  p.op(OP_GO_TOP_JUMP_IF_EMPTY, 1);
  p.op(OP_RECNO);
  p.op(OP_DISPLAY_VALUE);
  p.op(OP_QUIT, 0);
  return p;
}

// SELECT SECONDARY; USE KEYS; SELECT PRIMARY; USE DATA INDEX NAMES; then,
// twice over the keys: FIND S.KEY and add RECNO() to SUM; ? SUM; QUIT.
Program find_program() {
  using namespace zev;
  Program p;
  p.push_text("SUM");
  p.op(OP_INT_CONST, 0);
  p.op(OP_STORE, 1);
  p.op(OP_SELECT, 1);
  p.push_text("keys");
  p.op(OP_USE, 1);
  p.op(OP_SELECT, 0);
  p.use_data_with_index();
  for (int pass = 0; pass < kFindPasses; ++pass) {
    p.op(OP_SELECT, 1);
    const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
    const int loop = p.here();
    p.op(OP_SELECT, 0);
    p.push_text("KEY");
    p.op(OP_PUSH_NAME, 2);  // S.KEY
    p.op(OP_FIND);
    p.add_to("SUM", &Program::push_recno);
    p.op(OP_SELECT, 1);
    const int end = p.jump(OP_SKIP_JUMP_AT_END);
    p.jump_back(loop);
    p.land(empty);
    p.land(end);
  }
  p.op(OP_SELECT, 0);
  p.display("SUM");
  p.op(OP_QUIT, 0);
  return p;
}

// USE DATA INDEX NAMES; GO TOP; count every record up to the end of the
// key order; ? CNT; ? RECNO(); QUIT.
Program walk_program() {
  using namespace zev;
  Program p;
  p.push_text("CNT");
  p.op(OP_INT_CONST, 0);
  p.op(OP_STORE, 1);
  p.use_data_with_index();
  const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  p.add_to("CNT", &Program::push_one);
  const int end = p.jump(OP_SKIP_JUMP_AT_END);
  p.jump_back(loop);
  p.land(empty);
  p.land(end);
  p.display("CNT");
  p.op(OP_RECNO);
  p.op(OP_DISPLAY_VALUE);
  p.op(OP_QUIT, 0);
  return p;
}

// ---- Timing ---------------------------------------------------------------------

using bench::median;
using bench::run_timed;
using bench::slurp;

// The numbers of a text, in order.
std::vector<long long> numbers(const std::string& s) {
  std::vector<long long> v;
  for (size_t at = 0; (at = s.find_first_of("0123456789", at)) != std::string::npos;) {
    char* end = nullptr;
    v.push_back(std::strtoll(s.c_str() + at, &end, 10));
    at = static_cast<size_t>(end - s.c_str());
  }
  return v;
}

void write_program(const std::string& prefix, const Program& p) {
  zev::testing::write_bytes(prefix + "ZEV.OV1", p.code);
  zev::testing::write_bytes(prefix + "ZEV.OV2", p.literals);
}

bool sqlite_script(const std::string& db, const std::string& script) {
  FILE* sql = popen(("sqlite3 " + db).c_str(), "w");
  if (!sql) return false;
  std::fputs(script.c_str(), sql);
  return pclose(sql) == 0;
}

struct Case {
  explicit Case(const char* case_name) : name(case_name) {}
  const char* name;
  std::vector<double> zev, sqlite;
  std::vector<long long> want_zev, want_sqlite;
  bool agree = true;  // every run printed what it must
  void check(const std::string& zev_output, const std::string& sqlite_output) {
    agree = agree && numbers(zev_output) == want_zev && numbers(sqlite_output) == want_sqlite;
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::Start start;
  if (!bench::start(argc, argv, "zev", 7, "zev-ndx-bench", start)) return 1;
  const std::string zev = start.program;
  const int runs = start.runs;
  const std::string dir = start.dir;
  const Data data = make_data();
  zev::testing::write_bytes(dir + "/DATA.DBF", make_data_dbf(data));
  zev::testing::write_bytes(dir + "/KEYS.DBF", make_keys_dbf(data));
  write_program(dir + "/build_", build_program());
  write_program(dir + "/find_", find_program());
  write_program(dir + "/walk_", walk_program());

  // What each run must print.
  int first = 0, last = 0;
  for (int i = 1; i < kRecords; ++i) {
    if (std::strcmp(data.rows[i].name, data.rows[first].name) < 0) first = i;
    if (std::strcmp(data.rows[i].name, data.rows[last].name) > 0) last = i;
  }
  long long key_sum = 0;
  for (int k : data.keys) key_sum += k;
  key_sum *= kFindPasses;

  {
    std::ofstream csv(dir + "/t.csv");
    for (const Row& r : data.rows) csv << r.name << ',' << r.city << ',' << r.qty << '\n';
    std::ofstream keys(dir + "/k.csv");
    for (int pass = 0; pass < kFindPasses; ++pass)
      for (int k : data.keys) keys << data.rows[k - 1].name << '\n';
  }
  const std::string pristine = dir + "/pristine.db", indexed = dir + "/indexed.db", work = dir + "/work.db";
  if (!sqlite_script(pristine, "CREATE TABLE t(name TEXT, city TEXT, qty INTEGER);\n"
                               "CREATE TABLE k(key TEXT);\n.mode csv\n"
                               ".import " + dir + "/t.csv t\n.import " + dir + "/k.csv k\n")) {
    std::fprintf(stderr, "sqlite3 could not load the data (is the sqlite3 shell installed?)\n");
    return 1;
  }
  std::filesystem::copy_file(pristine, indexed);
  if (!sqlite_script(indexed, "CREATE INDEX i ON t(name);\n")) return 1;

  const std::string screen = dir + "/screen", out = dir + "/out";
  const std::vector<std::string> zev_env = {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + screen, "ZEV_DRIVE_C=" + dir};
  const std::string find_sql = "SELECT count(*), sum(t.rowid) FROM k CROSS JOIN t ON t.name = k.key;";
  const std::string walk_sql = "SELECT count(*) FROM (SELECT city FROM t ORDER BY name LIMIT -1);";

  // The index the find and walk programs open is the one the build writes.
  run_timed({zev, dir + "/build_"}, out, zev_env);
  std::filesystem::copy_file(dir + "/BUILD.NDX", dir + "/NAMES.NDX");

  Case build("build"), find("find"), walk("walk");
  build.want_zev = {first + 1};
  build.want_sqlite = {};
  find.want_zev = {key_sum};
  find.want_sqlite = {kFindPasses * kKeyRecords, key_sum};
  walk.want_zev = {kRecords, last + 1};
  walk.want_sqlite = {kRecords};
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove(dir + "/BUILD.NDX");
    build.zev.push_back(run_timed({zev, dir + "/build_"}, out, zev_env));
    const std::string build_screen = slurp(screen);
    std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
    build.sqlite.push_back(run_timed({"sqlite3", work, "CREATE INDEX i ON t(name);"}, out, {}));
    build.check(build_screen, slurp(out));

    find.zev.push_back(run_timed({zev, dir + "/find_"}, out, zev_env));
    const std::string find_screen = slurp(screen);
    find.sqlite.push_back(run_timed({"sqlite3", indexed, find_sql}, out, {}));
    find.check(find_screen, slurp(out));

    walk.zev.push_back(run_timed({zev, dir + "/walk_"}, out, zev_env));
    const std::string walk_screen = slurp(screen);
    walk.sqlite.push_back(run_timed({"sqlite3", indexed, walk_sql}, out, {}));
    walk.check(walk_screen, slurp(out));
  }
  const bool same_index = slurp(dir + "/BUILD.NDX") == slurp(dir + "/NAMES.NDX");

  std::printf("records %d of %d bytes, 20-byte character keys in random order; %d FINDs\n", kRecords,
              kRecordLength, kFindPasses * kKeyRecords);
  std::printf("median of %d runs           zev      sqlite3   zev / sqlite3 (target at most 1.0)\n", runs);
  bool agree = same_index;
  for (Case* c : {&build, &find, &walk}) {
    const double z = median(c->zev), s = median(c->sqlite);
    agree = agree && c->agree;
    std::printf("  %-8s            %7.1f ms  %7.1f ms   %.2f%s\n", c->name, z * 1e3, s * 1e3, z / s,
                c->agree ? "" : "   RESULTS DISAGREE");
  }
  if (!same_index) std::printf("THE INDEX FILES OF TWO BUILDS DIFFER\n");
  if (std::getenv("BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return agree ? 0 : 1;
}

// SORT of 65,534 records of 41 bytes on their 20-byte NAME, whose keys
// stand in random order, timed as a whole zev process beside the sqlite3
// shell's CREATE TABLE ... AS SELECT ... ORDER BY name on the same rows,
// also as a whole process, each run from the same unsorted start. Prints
// the median times and the ratio zev / sqlite3; every zev run's file must
// be, byte for byte, the sorted file the data gives, and every sqlite3 run
// must leave all the rows in its new table.
//
//   sort_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
// BENCH_KEEP=1 keeps the working directory (its name is printed).
#include <unistd.h>

#include <algorithm>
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

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRecords = 65534;
constexpr int kRecordLength = 41;  // mark + NAME 20 + CITY 15 + QTY 5

// The records as stored, in random order of their distinct names.
std::vector<std::string> make_records() {
  uint32_t x = 1987;
  auto next = [&x]() { return x = x * 1103515245u + 12345u; };
  const char* cities[] = {"OSLO", "RIGA", "TURKU", "BERGEN", "TARTU", "UPPSALA"};
  std::unordered_set<std::string> seen;
  std::vector<std::string> records;
  char rec[64];
  while (static_cast<int>(records.size()) < kRecords) {
    std::string name;
    for (int i = 0; i < 14; ++i) name += static_cast<char>('A' + (next() >> 16) % 26);
    if (!seen.insert(name).second) continue;
    std::snprintf(rec, sizeof rec, " %-20s%-15s%5d", name.c_str(), cities[(next() >> 16) % 6],
                  static_cast<int>((next() >> 12) % 100000));
    records.emplace_back(rec, kRecordLength);
  }
  return records;
}

zev::testing::DbfOptions bench_date() {
  zev::testing::DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return o;
}

const std::vector<zev::testing::FieldSpec> kFields = {{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"QTY", 'N', 5}};

bool sqlite_script(const std::string& db, const std::string& script) {
  FILE* sql = popen(("sqlite3 " + db).c_str(), "w");
  if (!sql) return false;
  std::fputs(script.c_str(), sql);
  return pclose(sql) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Start start;
  if (!bench::start(argc, argv, "zev", 7, "zev-sort-bench", start)) return 1;
  const std::string zev = start.program;
  const int runs = start.runs;
  const std::string dir = start.dir;
  std::vector<std::string> records = make_records();
  zev::testing::write_bytes(dir + "/DATA.DBF", zev::testing::dbf_file(kFields, records, true, bench_date()));
  {
    std::ofstream csv(dir + "/t.csv");
    for (const std::string& r : records)
      csv << r.substr(1, 20) << ',' << r.substr(21, 15) << ',' << r.substr(36, 5) << '\n';
  }
  std::sort(records.begin(), records.end());  // the names are distinct and lead each record
  const std::string sorted = [&] {
    const Bytes b = zev::testing::dbf_file(kFields, records, true, bench_date());
    return std::string(b.begin(), b.end());
  }();

  // USE DATA; SORT ON NAME TO SORTED; QUIT.
  zev::testing::ProgramBuilder program;
  program.push_text("data");
  program.op(zev::OP_USE, 1);
  program.push_text("NAME");
  program.push_text("sorted");
  program.op(zev::OP_SORT, 0);
  program.op(zev::OP_QUIT, 0);
  zev::testing::write_bytes(dir + "/ZEV.OV1", program.code);
  zev::testing::write_bytes(dir + "/ZEV.OV2", program.literals);

  const std::string pristine = dir + "/pristine.db", work = dir + "/work.db";
  if (!sqlite_script(pristine, "CREATE TABLE t(name TEXT, city TEXT, qty INTEGER);\n.mode csv\n"
                               ".import " + dir + "/t.csv t\n")) {
    std::fprintf(stderr, "sqlite3 could not load the data (is the sqlite3 shell installed?)\n");
    return 1;
  }

  const std::string out = dir + "/out";
  const std::vector<std::string> zev_env = {"ZEV_KEYS=/dev/null", "ZEV_DATE=1987-03-05", "ZEV_DRIVE_C=" + dir};
  const std::string sort_sql = "CREATE TABLE s AS SELECT * FROM t ORDER BY name;";
  std::vector<double> zev_times, sqlite_times;
  bool agree = true;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove(dir + "/SORTED.DBF");
    zev_times.push_back(bench::run_timed({zev, dir + "/"}, out, zev_env));
    agree = agree && bench::slurp(dir + "/SORTED.DBF") == sorted;
    std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
    sqlite_times.push_back(bench::run_timed({"sqlite3", work, sort_sql}, out, {}));
    bench::run_timed({"sqlite3", work, "SELECT count(*) FROM s;"}, out, {});
    agree = agree && std::atoi(bench::slurp(out).c_str()) == kRecords;
  }

  const double z = bench::median(zev_times), s = bench::median(sqlite_times);
  std::printf("records %d of %d bytes, 20-byte character keys in random order\n", kRecords, kRecordLength);
  std::printf("median of %d runs           zev      sqlite3   zev / sqlite3 (target at most 1.0)\n", runs);
  std::printf("  sort                %7.1f ms  %7.1f ms   %.2f%s\n", z * 1e3, s * 1e3, z / s,
              agree ? "" : "   RESULTS DISAGREE");
  if (std::getenv("BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return agree ? 0 : 1;
}

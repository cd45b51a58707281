// PACK of 65,534 records of 50 bytes with every third one deleted, timed as
// a whole zev process, beside the sqlite3 shell deleting the same rows of
// the same table and running VACUUM. Each run starts from a fresh copy of
// the file; after each, outside the timing, the whole packed file is checked
// against the one worked out here, and the rows sqlite3 kept against it.
//
//   pack_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "customer_rows.h"
#include "file_bytes.h"
#include "machine/opcodes.h"
#include "program_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderLength = 521, kSector = 512;

// What PACK must leave: the header with the count of the kept records and
// the date of the run, the kept records in their order, the end mark, 0x1A
// to the end of the mark's sector, and nothing after it.
Bytes expected_pack(const Bytes& source, const std::vector<std::string>& kept, const uint8_t (&date)[3]) {
  Bytes f(source.begin(), source.begin() + kHeaderLength);
  f[1] = kept.size() & 0xFF;
  f[2] = (kept.size() >> 8) & 0xFF;
  std::copy(date, date + 3, f.begin() + 3);
  for (const std::string& r : kept) f.insert(f.end(), r.begin(), r.end());
  const size_t mark = f.size();
  f.resize((mark / kSector + 1) * kSector, 0x1A);
  return f;
}

// The first way the packed file differs from `want`, "" when it is the same.
std::string pack_fault(const std::string& got, const Bytes& want, size_t records, size_t record_length) {
  char text[160];
  const auto differs = [&](size_t from, size_t n) {
    return got.size() < from + n || std::memcmp(want.data() + from, got.data() + from, n) != 0;
  };
  if (got.size() != want.size()) {
    std::snprintf(text, sizeof text, "the file is %zu bytes long, not %zu", got.size(), want.size());
    return text;
  }
  if (differs(1, 2)) {
    std::snprintf(text, sizeof text, "the header counts %u records, not %zu",
                  static_cast<unsigned>(static_cast<uint8_t>(got[1]) | static_cast<uint8_t>(got[2]) << 8), records);
    return text;
  }
  if (differs(0, kHeaderLength)) return "the header differs beyond its count";
  for (size_t i = 0; i < records; ++i)
    if (differs(kHeaderLength + i * record_length, record_length)) {
      std::snprintf(text, sizeof text, "record %zu is not kept record %zu", i + 1, i + 1);
      return text;
    }
  if (differs(kHeaderLength + records * record_length, 1)) return "there is no end mark after the last record";
  if (differs(0, want.size())) return "the end mark's sector is not 0x1A to its end";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  using bench::median;
  using bench::run_timed;
  using bench::slurp;
  bench::Start start;
  if (!bench::start(argc, argv, "zev", 9, "zev-bench", start)) return 1;
  const std::string zev = start.program;
  const int runs = start.runs;
  const std::string dir = start.dir;
  const std::vector<bench::Row> rows = bench::make_rows();
  std::vector<std::string> records = bench::make_records(rows), kept;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i % 3 == 2) {
      records[i][0] = '*';
    } else {
      kept.push_back(records[i]);
    }
  }
  const Bytes data = bench::make_dbf(records);

  // The same rows in sqlite3, rowid i + 1 for record i.
  {
    std::string csv;
    for (const bench::Row& r : rows)
      csv += std::string(r.name) + ',' + r.city + ',' + std::to_string(r.cents) + ',' + std::to_string(r.qty) + ',' +
             (r.active ? 'T' : 'F') + '\n';
    std::ofstream(dir + "/data.csv") << csv;
  }
  const std::string db = dir + "/data.db", work = dir + "/work.db";
  run_timed({"sqlite3", db, "CREATE TABLE t(name TEXT, city TEXT, cents INTEGER, qty INTEGER, active TEXT);",
             ".import --csv " + dir + "/data.csv t"},
            dir + "/out", {});

  zev::testing::ProgramBuilder p;
  p.push_text("data");
  p.op(zev::OP_USE, 1);
  p.op(zev::OP_PACK);
  p.op(zev::OP_QUIT, 0);
  std::filesystem::create_directories(dir + "/pack");
  zev::testing::write_bytes(dir + "/pack/ZEV.OV1", p.code);
  zev::testing::write_bytes(dir + "/pack/ZEV.OV2", p.literals);

  // The date of the run differs from the file's, so that the stamp shows.
  const uint8_t run_date[3] = {4, 9, 87};
  const std::vector<std::string> env = {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + dir + "/screen", "ZEV_DRIVE_C=" + dir,
                                        "ZEV_DATE=1987-04-09"};
  const Bytes want = expected_pack(data, kept, run_date);
  std::vector<double> t_pack, t_sqlite;
  std::string fault;
  for (int i = 0; i < runs; ++i) {
    zev::testing::write_bytes(dir + "/DATA.DBF", data);
    t_pack.push_back(run_timed({zev, dir + "/pack/"}, dir + "/out", env));
    if (fault.empty()) fault = pack_fault(slurp(dir + "/DATA.DBF"), want, kept.size(), bench::kCustomerRecordLength);
    std::filesystem::copy_file(db, work, std::filesystem::copy_options::overwrite_existing);
    t_sqlite.push_back(run_timed({"sqlite3", work, "DELETE FROM t WHERE rowid % 3 = 0; VACUUM;"}, dir + "/out", {}));
  }
  // The names sqlite3 kept, in rowid order, are those of the packed records.
  {
    const char* const names[] = {"sqlite3", work.c_str(), "SELECT name FROM t ORDER BY rowid;", nullptr};
    std::string listed;
    for (const std::string& r : kept) listed += r.substr(1, 20).substr(0, r.find_last_not_of(' ', 20)) + '\n';
    if (fault.empty() && bench::run_output(names) != listed) fault = "sqlite3 kept other rows than those PACK must keep";
  }
  const double z = median(t_pack), s = median(t_sqlite);
  std::printf("records %d of %d bytes, %zu kept\n", bench::kCustomerRows, bench::kCustomerRecordLength, kept.size());
  std::printf("median of %d runs: PACK %.1f ms, sqlite3 DELETE and VACUUM %.1f ms\n", runs, z * 1e3, s * 1e3);
  std::printf("ratio PACK / sqlite3: %.2f (target at most 1.0)\n", z / s);
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  if (!fault.empty()) std::printf("THE PACKED FILE IS WRONG: %s\n", fault.c_str());
  return fault.empty() ? 0 : 1;
}

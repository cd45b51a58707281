// PACK of 65,534 records of 50 bytes with every third one deleted, timed as
// a whole zev process, beside the sqlite3 shell deleting the same rows of
// the same table and running VACUUM. Each run starts from a fresh copy of
// the file; the packed file is checked against the kept records.
//
//   pack_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  const std::string packed = [&] {
    const Bytes b = bench::make_dbf(kept);
    return std::string(b.begin(), b.end());
  }();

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

  const std::vector<std::string> env = {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + dir + "/screen", "ZEV_DRIVE_C=" + dir,
                                        "ZEV_DATE=1987-03-05"};
  std::vector<double> t_pack, t_sqlite;
  bool right = true;
  for (int i = 0; i < runs; ++i) {
    zev::testing::write_bytes(dir + "/DATA.DBF", data);
    t_pack.push_back(run_timed({zev, dir + "/pack/"}, dir + "/out", env));
    right = right && slurp(dir + "/DATA.DBF").compare(0, packed.size(), packed) == 0;
    std::filesystem::copy_file(db, work, std::filesystem::copy_options::overwrite_existing);
    t_sqlite.push_back(run_timed({"sqlite3", work, "DELETE FROM t WHERE rowid % 3 = 0; VACUUM;"}, dir + "/out", {}));
  }
  const double z = median(t_pack), s = median(t_sqlite);
  std::printf("records %d of %d bytes, %zu kept\n", bench::kCustomerRows, bench::kCustomerRecordLength, kept.size());
  std::printf("median of %d runs: PACK %.1f ms, sqlite3 DELETE and VACUUM %.1f ms\n", runs, z * 1e3, s * 1e3);
  std::printf("ratio PACK / sqlite3: %.2f (target at most 1.0)\n", z / s);
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  if (!right) std::printf("THE PACKED FILE DIFFERS FROM THE KEPT RECORDS\n");
  return right ? 0 : 1;
}

// SUM of a numeric field over 65,534 records of 50 bytes (GO TOP, the field
// pushed and added, the scope step, the total printed), timed as a whole zev
// process beside the sqlite3 shell's SELECT sum(...) over the same rows,
// also a whole process. Prints the median times and the ratio; both must
// give the exact total.
//
//   sum_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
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

// USE DATA; SUM AMOUNT as its record loop; QUIT.
zev::testing::ProgramBuilder sum_program() {
  using namespace zev;
  zev::testing::ProgramBuilder p;
  p.push_text("data");
  p.op(OP_USE, 1);
  p.op(OP_SUM_BEGIN);
  const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  p.push_text("AMOUNT");
  p.op(OP_PUSH_NAME, 0);
  p.op(OP_SUM_ADD, 1);
  const int end = p.jump(OP_SKIP_JUMP_AT_END);
  p.op(OP_JUMP, (loop - p.here()) & 0xFFFF);
  p.land(empty);
  p.land(end);
  p.op(OP_SUM_RESULT, 1);
  p.op(OP_QUIT, 0);
  return p;
}

// The first decimal number in the text, in hundredths (rounded, since the
// sqlite3 shell sums NUMERIC columns in binary floating point).
long long first_cents(const std::string& s) {
  const size_t at = s.find_first_of("-0123456789");
  if (at == std::string::npos) return -1;
  const double v = std::strtod(s.c_str() + at, nullptr);
  return static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  bench::Start start;
  if (!bench::start(argc, argv, "zev", 9, "zev-bench", start)) return 1;
  const std::string zev = start.program;
  const int runs = start.runs;
  const std::string dir = start.dir;
  const std::vector<bench::Row> rows = bench::make_rows();
  long long expected = 0;
  for (const bench::Row& r : rows) expected += r.cents;
  zev::testing::write_bytes(dir + "/DATA.DBF", bench::make_dbf(bench::make_records(rows)));
  const zev::testing::ProgramBuilder p = sum_program();
  zev::testing::write_bytes(dir + "/ZEV.OV1", p.code);
  zev::testing::write_bytes(dir + "/ZEV.OV2", p.literals);
  const std::string db = dir + "/data.db";
  if (!bench::load_sqlite_table(dir, rows, db)) return 1;

  const std::string screen = dir + "/screen", out = dir + "/out";
  std::vector<double> t_zev, t_sqlite;
  long long got_zev = -1, got_sqlite = -1;
  std::string zev_text;
  // Each output file is new to each run: emptying a file that holds data
  // costs the process that truncates it far more than writing a new one.
  auto fresh = [&] {
    std::filesystem::remove(screen);
    std::filesystem::remove(out);
  };
  for (int i = 0; i < runs; ++i) {
    fresh();
    t_zev.push_back(bench::run_timed({zev, dir + "/"}, out,
                                     {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + screen, "ZEV_DRIVE_C=" + dir}));
    zev_text = bench::slurp(screen);
    got_zev = first_cents(zev_text);
    fresh();
    t_sqlite.push_back(bench::run_timed({"sqlite3", db, "SELECT sum(amount) FROM t;"}, out, {}));
    got_sqlite = first_cents(bench::slurp(out));
  }
  // zev's total is exact: its text must be the total to the cent.
  char exact[32];
  std::snprintf(exact, sizeof exact, "%lld.%02lld", expected / 100, expected % 100);
  const bool zev_exact = zev_text.find(exact) != std::string::npos;
  std::printf("records %d of %d bytes, SUM(AMOUNT) = %s\n", bench::kCustomerRows, bench::kCustomerRecordLength, exact);
  std::printf("totals in hundredths: zev %lld, sqlite3 %lld\n", got_zev, got_sqlite);
  const double z = bench::median(t_zev), s = bench::median(t_sqlite);
  std::printf("median of %d runs: zev %.1f ms, sqlite3 shell %.1f ms\n", runs, z * 1e3, s * 1e3);
  std::printf("ratio zev / sqlite3: %.2f (target at most 1.0)\n", z / s);
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  const bool agree = zev_exact && got_zev == expected && got_sqlite == expected;
  if (!agree) std::printf("THE TOTALS DISAGREE\n");
  return agree ? 0 : 1;
}

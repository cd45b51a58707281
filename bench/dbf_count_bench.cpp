// A COUNT-style record loop over 65,534 records of 50 bytes (GO TOP, a FOR
// test on a numeric field, the scope step), timed as a whole zev process,
// beside the sqlite3 shell counting the same rows with SELECT count(*) ...
// WHERE, and beside a plain loop that reads the file in 3,072-byte blocks
// and parses the field, each also a whole process. Prints the median times
// and the ratios; all three must agree on the count.
//
//   dbf_count_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
//   dbf_count_bench --plain FILE     the plain loop (run by the bench itself)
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
#include <vector>

#include "bench_process.h"
#include "customer_rows.h"
#include "file_bytes.h"
#include "machine/opcodes.h"
#include "program_builder.h"
#include "values/binary_ops.h"

// Builds one set of rows in memory, writes it as a DBF file and as CSV loaded into a database,
// then times three child processes counting the same rows. One of the children is this same
// executable, started again with --plain. The expected count comes straight from the rows, so the
// children are checked against it as well as against each other. The files must be complete before
// the first timed run, and a child's output must be read before the next child overwrites it.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRecords = bench::kCustomerRows;
constexpr int kRecordLength = bench::kCustomerRecordLength;
constexpr int kAmountOffset = 36;
constexpr int kAmountLength = 8;
constexpr long kThreshold = 500000;  // AMOUNT > 5000.00, in hundredths

// ---- The data --------------------------------------------------------------

using bench::Row;
using bench::make_rows;

// ---- The zev program ----------------------------------------------------------

using Program = zev::testing::ProgramBuilder;

// STORE 0 TO CNT; USE DATA; COUNT FOR AMOUNT > 5000 as a loop adding 1 to
// CNT; ? CNT; QUIT.
Program count_program() {
  using namespace zev;
  Program p;
  p.push_text("CNT");
  p.op(OP_INT_CONST, 0);
  p.op(OP_STORE, 1);
  p.push_text("data");
  p.op(OP_USE, 1);
  const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  p.push_text("AMOUNT");
  p.op(OP_PUSH_NAME, 0);
  p.push_literal({0, 0x84, '5', '0', '0', '0', 0});  // 5000
  p.op(OP_BINARY_OP, binary_op::GT);
  const int skip = p.jump(OP_JUMP_IF_FALSE);
  p.push_text("CNT");
  p.push_text("CNT");
  p.op(OP_PUSH_NAME, 3);
  p.op(OP_INT_CONST, 1);
  p.op(OP_BINARY_OP, binary_op::ADD);
  p.op(OP_STORE, 1);
  p.land(skip);
  const int end = p.jump(OP_SKIP_JUMP_AT_END);
  p.op(OP_JUMP, (loop - p.here()) & 0xFFFF);
  p.land(empty);
  p.land(end);
  p.push_text("CNT");
  p.op(OP_PUSH_NAME, 3);
  p.op(OP_DISPLAY_VALUE);
  p.op(OP_QUIT, 0);
  return p;
}

// ---- The plain loop -------------------------------------------------------------

long parse_cents(const uint8_t* p, int n) {
  // Skipping the point leaves hundredths: " 5000.01" gives 500001. Blanks are skipped too, so a
  // blank field gives 0.
  long v = 0;
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    if (p[i] == '-') negative = true;
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
  }
  return negative ? -v : v;
}

int plain_loop(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 2;
  // The extra 1,024 bytes leave room for a partial record in front of a full 3,072-byte read.
  static uint8_t block[3072 + 1024];
  size_t have = std::fread(block, 1, 3072, f);
  if (have < 521) return 2;
  const long count = block[1] | (block[2] << 8);
  // Offsets start at 1 to pass the mark byte. AMOUNT is found at 1 + 20 + 15 = 36, and the sum
  // ends at the record length, 50.
  long length = 1, amount = -1;
  for (int i = 0; i < 32 && block[8 + 16 * i] != 0x0D; ++i) {
    const uint8_t* d = block + 8 + 16 * i;
    if (std::strcmp(reinterpret_cast<const char*>(d), "AMOUNT") == 0) amount = length;
    length += d[12];
  }
  if (amount < 0) return 2;
  long hits = 0, done = 0;
  size_t at = 521;  // of the next record inside block
  while (done < count) {
    // The first block holds 51 whole records after the header, up to byte 3071, so one byte is
    // carried over.
    if (at + length > have) {
      // Keep the partial record, read the next 3,072 bytes after it.
      const size_t keep = have - at;
      std::memmove(block, block + at, keep);
      const size_t n = std::fread(block + keep, 1, 3072, f);
      // If the file ends before the header's count is reached, the hits so far are printed.
      if (n == 0) break;
      have = keep + n;
      at = 0;
      continue;
    }
    if (parse_cents(block + at + amount, kAmountLength) > kThreshold) ++hits;
    at += length;
    ++done;
  }
  std::fclose(f);
  std::printf("%ld\n", hits);
  return 0;
}

// ---- Timing ---------------------------------------------------------------------

std::string dir;

using bench::median;
using bench::run_timed;
using bench::slurp;

// Text before the first digit is passed over. Output without digits gives -1, which cannot equal a
// real count.
long first_number(const std::string& s) {
  const size_t at = s.find_first_of("0123456789");
  return at == std::string::npos ? -1 : std::strtol(s.c_str() + at, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) return plain_loop(argv[2]);
  bench::Start start;
  if (!bench::start(argc, argv, "zev", 9, "zev-bench", start)) return 1;
  const std::string zev = start.program;
  const int runs = start.runs;
  dir = start.dir;
  const std::vector<Row> rows = make_rows();
  long expected = 0;
  for (const Row& r : rows) expected += r.cents > kThreshold;
  zev::testing::write_bytes(dir + "/DATA.DBF", bench::make_dbf(bench::make_records(rows)));
  const Program p = count_program();
  zev::testing::write_bytes(dir + "/ZEV.OV1", p.code);
  zev::testing::write_bytes(dir + "/ZEV.OV2", p.literals);
  const std::string db = dir + "/data.db";
  if (!bench::load_sqlite_table(dir, rows, db)) return 1;

  const std::string screen = dir + "/screen", out = dir + "/out";
  std::vector<double> t_zev, t_sqlite, t_plain;
  long got_zev = -1, got_sqlite = -1, got_plain = -1;
  for (int i = 0; i < runs; ++i) {
    t_zev.push_back(run_timed({zev, dir + "/"}, out,
                              {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + screen, "ZEV_DRIVE_C=" + dir}));
    got_zev = first_number(slurp(screen));
    t_sqlite.push_back(run_timed({"sqlite3", db, "SELECT count(*) FROM t WHERE amount > 5000;"}, out, {}));
    got_sqlite = first_number(slurp(out));
    t_plain.push_back(run_timed({std::filesystem::canonical("/proc/self/exe").string(), "--plain", dir + "/DATA.DBF"}, out, {}));
    got_plain = first_number(slurp(out));
  }
  std::printf("records %d of %d bytes, %ld with AMOUNT > 5000\n", kRecords, kRecordLength, expected);
  std::printf("counts: zev %ld, sqlite3 %ld, plain %ld\n", got_zev, got_sqlite, got_plain);
  const double z = median(t_zev), s = median(t_sqlite), pl = median(t_plain);
  std::printf("median of %d runs: zev %.1f ms, sqlite3 shell %.1f ms, plain read-and-parse %.1f ms\n", runs, z * 1e3,
              s * 1e3, pl * 1e3);
  std::printf("ratio zev / sqlite3: %.2f (target at most 1.0)\n", z / s);
  std::printf("ratio zev / plain:   %.2f (target at most 3.0)\n", z / pl);
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  const bool agree = got_zev == expected && got_sqlite == expected && got_plain == expected;
  if (!agree) std::printf("THE COUNTS DISAGREE\n");
  return agree ? 0 : 1;
}

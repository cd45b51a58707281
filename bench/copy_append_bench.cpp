// COPY TO ... SDF and APPEND FROM ... SDF over 65,534 records of 50 bytes,
// each timed as a whole zev process, beside the sqlite3 shell exporting the
// same table with .mode csv and importing the same rows with .import into a
// new database. Prints the median times and the ratios; the files zev
// writes are checked against the rows.
//
//   copy_append_bench [ZEV] [RUNS]     ZEV defaults to the zev next to bench/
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
#include "machine/opcodes.h"
#include "program_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Program = zev::testing::ProgramBuilder;

constexpr int kRecords = bench::kCustomerRows;
constexpr int kRecordLength = bench::kCustomerRecordLength;
using bench::Row;
using bench::make_dbf;
using bench::make_records;
using bench::make_rows;

// USE DATA; COPY TO OUT SDF as its compiled loop; QUIT.
Program copy_program() {
  using namespace zev;
  Program p;
  p.push_text("data");
  p.op(OP_USE, 1);
  p.push_text("out");
  p.op(OP_COPY_BEGIN, 1 << 6);
  // The forward jumps are emitted before their target is known; land() settles it later. Both
  // exits of the loop land on the same OP_SCRATCH_CLOSE, so a table with no records also closes
  // the output before quitting.
  const int empty = p.jump(OP_GO_TOP_JUMP_IF_EMPTY);
  const int loop = p.here();
  p.op(OP_COPY_RECORD);
  const int end = p.jump(OP_SKIP_JUMP_AT_END);
  // The argument is evaluated before the instruction is emitted, so the distance counts from the
  // start of this jump. It is negative, and the mask keeps its low 16 bits: 6 bytes back becomes
  // 0xFFFA.
  p.op(OP_JUMP, (loop - p.here()) & 0xFFFF);
  p.land(empty);
  p.land(end);
  p.op(OP_SCRATCH_CLOSE, 0);
  p.op(OP_QUIT, 0);
  return p;
}

// USE EMPTY; APPEND FROM DATA SDF as its compiled loop; QUIT.
Program append_program() {
  using namespace zev;
  Program p;
  p.push_text("empty");
  p.op(OP_USE, 1);
  p.push_text("data");
  p.op(OP_APPEND_FROM_BEGIN, 1);
  const int loop = p.here();
  // The end test stands at the top of the loop, so an input with no lines stores nothing and goes
  // straight to OP_APPEND_FROM_END.
  const int done = p.jump(OP_JUMP_IF_SCRATCH_END);
  p.op(OP_APPEND_FROM_STORE);
  p.op(OP_SCRATCH_STEP, 0);
  p.op(OP_JUMP, (loop - p.here()) & 0xFFFF);
  p.land(done);
  p.op(OP_APPEND_FROM_END);
  p.op(OP_QUIT, 0);
  return p;
}

void write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
void write(const std::string& path, const std::string& s) { write(path, Bytes(s.begin(), s.end())); }

// Each program needs a directory of its own, because the two file names are the same for every
// program; zev is given that directory as its argument.
void write_program(const std::string& dir, const Program& p) {
  std::filesystem::create_directories(dir);
  write(dir + "/ZEV.OV1", p.code);
  write(dir + "/ZEV.OV2", p.literals);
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
  const std::vector<Row> rows = make_rows();
  const std::vector<std::string> records = make_records(rows);
  const Bytes data = make_dbf(records);
  const Bytes empty = make_dbf({});
  write(dir + "/DATA.DBF", data);
  // The SDF text both zev runs agree on: the copy writes it, the append
  // reads it.
  std::string sdf;
  // Dropping the mark leaves 49 characters, and the line end makes 51 bytes per record.
  for (const std::string& r : records) sdf += r.substr(1) + "\r\n";
  std::string sdf_file = sdf;
  // Pads to a 512-byte boundary with at least one 0x1A. The 65,534 lines take 3,342,234 bytes, so
  // the file grows by 102 to 3,342,336; a text already on a boundary would gain a whole block of
  // 512.
  sdf_file.resize((sdf.size() + 512) / 512 * 512, '\x1A');
  write(dir + "/DATA.TXT", sdf_file);
  {
    std::string csv;
    // Cents below 10 need the extra zero: 1205 is written as 12.05, not 12.5.
    for (const Row& r : rows)
      csv += std::string(r.name) + ',' + r.city + ',' + std::to_string(r.cents / 100) + '.' +
             (r.cents % 100 < 10 ? "0" : "") + std::to_string(r.cents % 100) + ',' + std::to_string(r.qty) + ',' +
             (r.active ? 'T' : 'F') + '\n';
    write(dir + "/data.csv", csv);
  }
  const std::string table = "CREATE TABLE t(name TEXT, city TEXT, amount NUMERIC, qty INTEGER, active TEXT);";
  const std::string db = dir + "/data.db";
  {
    const std::vector<std::string> load = {"sqlite3", db, table, ".import --csv " + dir + "/data.csv t"};
    // The time is dropped, since this only fills the table that the export reads. A failing shell
    // ends the whole bench inside run_timed.
    run_timed(load, dir + "/out", {});
  }
  write_program(dir + "/copy", copy_program());
  write_program(dir + "/append", append_program());

  // run_timed drops inherited ZEV_ variables, so these settings are the only ones zev sees.
  const std::vector<std::string> env = {"ZEV_KEYS=/dev/null", "ZEV_SCREEN=" + dir + "/screen", "ZEV_DRIVE_C=" + dir};
  const std::string out = dir + "/out", imported = dir + "/imported.db";
  std::vector<double> t_copy, t_export, t_append, t_import;
  bool copy_right = true, append_right = true;
  for (int i = 0; i < runs; ++i) {
    // With the old file gone, a run that writes nothing reads back as an empty string and fails
    // the comparison.
    std::filesystem::remove(dir + "/OUT.TXT");
    t_copy.push_back(run_timed({zev, dir + "/copy/"}, out, env));
    copy_right = copy_right && slurp(dir + "/OUT.TXT") == sdf_file;
    t_export.push_back(run_timed({"sqlite3", db, ".mode csv", "SELECT * FROM t;"}, out, {}));

    // Every append starts from zero records; otherwise the rows of earlier runs would pile up.
    write(dir + "/EMPTY.DBF", empty);
    t_append.push_back(run_timed({zev, dir + "/append/"}, out, env));
    const std::string got = slurp(dir + "/EMPTY.DBF");
    // The size test must come first, because compare() throws when its position lies past the end.
    // The file may be up to 512 bytes shorter than the built one; only the record count in bytes 1
    // and 2 and the records from offset 521 are compared. One failed run keeps the flag false.
    append_right = append_right && got.size() >= data.size() - 512 &&
                   got.compare(1, 2, reinterpret_cast<const char*>(data.data()) + 1, 2) == 0 &&
                   got.compare(521, records.size() * kRecordLength,
                               reinterpret_cast<const char*>(data.data()) + 521, records.size() * kRecordLength) == 0;
    // The command creates table t, which must not exist yet, so the timed import includes making
    // the database.
    std::filesystem::remove(imported);
    t_import.push_back(run_timed({"sqlite3", imported, table, ".import --csv " + dir + "/data.csv t"}, out, {}));
  }
  std::printf("records %d of %d bytes\n", kRecords, kRecordLength);
  const double c = median(t_copy), e = median(t_export), a = median(t_append), im = median(t_import);
  std::printf("median of %d runs: COPY TO ... SDF %.1f ms, sqlite3 .mode csv export %.1f ms\n", runs, c * 1e3, e * 1e3);
  std::printf("median of %d runs: APPEND FROM ... SDF %.1f ms, sqlite3 .import %.1f ms\n", runs, a * 1e3, im * 1e3);
  std::printf("ratio COPY / export:   %.2f (target at most 1.0)\n", c / e);
  std::printf("ratio APPEND / import: %.2f (target at most 1.0)\n", a / im);
  // Setting BENCH_KEEP to any value, even an empty one, keeps the files for inspection after a
  // mismatch.
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  if (!copy_right) std::printf("THE COPY DIFFERS FROM THE ROWS\n");
  if (!append_right) std::printf("THE APPENDED RECORDS DIFFER FROM THE ROWS\n");
  // Only wrong contents fail the run; a ratio above its target still returns 0.
  return copy_right && append_right ? 0 : 1;
}

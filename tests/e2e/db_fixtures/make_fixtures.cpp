// Writes the database and index fixtures of the end-to-end cases: the
// files/ a case starts with and the expect/ files it must leave, worked out
// from the file formats by the test file builder, never taken from a run,
// so that a case fails when the run-time writes anything else.
//
//   make_fixtures E2E_DIR           rewrites those files (after changing a fixture)
//   make_fixtures --check E2E_DIR   fails when a file there is not as built
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

using namespace zev::testing;
namespace fs = std::filesystem;

bool g_check = false;
fs::path g_root;
int g_differences = 0;

void put(const char* test_case, const char* sub, const char* name, const Bytes& data) {
  const fs::path path = g_root / test_case / sub / name;
  if (g_check) {
    std::ifstream in(path, std::ios::binary);
    const Bytes have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || have != data) {
      std::printf("%s is not as the builder makes it\n", path.c_str());
      ++g_differences;
    }
    return;
  }
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

DbfOptions dated(uint8_t month, uint8_t day, uint8_t year) {
  DbfOptions o;
  o.date[0] = month, o.date[1] = day, o.date[2] = year;
  return o;
}
// The date the case runner gives every run (ZEV_DATE=1987-03-05).
const DbfOptions kDatedByRun = dated(3, 5, 87);

void build() {
  // db_list: a file the system did not write (not padded, stored record
  // length wrong) is listed as stored and left byte for byte unchanged.
  const std::vector<FieldSpec> cust = {{"NAME", 'C', 8}, {"AMOUNT", 'N', 7, 2}, {"PAID", 'L', 1}, {"CITY", 'C', 6}};
  {
    DbfOptions o;
    o.stored_length = 99;
    const Bytes data = dbf_file(cust,
                                {dbf_record(cust, {"ALICE", "12.50", "T", "OSLO"}),
                                 dbf_record(cust, {"BOB", "-3.00", "F", "RIGA"}, true),
                                 dbf_record(cust, {"CAROL", "1234.56", "y", "TURKU"})},
                                false, o);
    put("db_list", "files", "CUST.DBF", data);
    put("db_list", "expect", "CUST.DBF", data);
  }

  // db_append: two blank records appended and filled; the header gets the
  // count, the run's date and the computed record length; 0x1A to 1024.
  const std::vector<FieldSpec> fresh = {{"NAME", 'C', 5}, {"AMOUNT", 'N', 6, 2}, {"PAID", 'L', 1}};
  Bytes start = dbf_header(fresh, 0, 0);
  start.push_back(0x1A);
  put("db_append", "files", "NEW.DBF", start);
  put("db_append", "expect", "NEW.DBF",
      dbf_file(fresh, {dbf_record(fresh, {"AB", "123.45", " "}), dbf_record(fresh, {"ABCDE", "******", "T"})}, true,
               kDatedByRun));

  // db_mark: only deletion marks change, so the date of last update stays.
  const std::vector<FieldSpec> num = {{"NUM", 'N', 3}, {"TEXT", 'C', 4}};
  auto numbered = [&](const std::string& prefix, int n, auto deleted) {
    std::vector<std::string> rows;
    for (int i = 1; i <= n; ++i) rows.push_back(dbf_record(num, {std::to_string(i), prefix + std::to_string(i)}, deleted(i)));
    return dbf_file(num, rows);
  };
  put("db_mark", "files", "MARK.DBF", numbered("R", 3, [](int i) { return i == 2; }));
  put("db_mark", "expect", "MARK.DBF", numbered("R", 3, [](int i) { return i == 1 || i == 3; }));

  // db_moves: ten records, read only.
  const Bytes ten = numbered("R", 10, [](int) { return false; });
  put("db_moves", "files", "TEN.DBF", ten);
  put("db_moves", "expect", "TEN.DBF", ten);

  // db_status_report: SECONDARY read only, PRIMARY gets one record.
  put("db_status_report", "files", "TEN.DBF", ten);
  put("db_status_report", "expect", "TEN.DBF", ten);
  put("db_status_report", "files", "NEW.DBF", start);
  put("db_status_report", "expect", "NEW.DBF", dbf_file(fresh, {dbf_record(fresh, {"XY", "2.50", " "})}, true, kDatedByRun));
  // forms_read_fields: READ fills one appended record.
  put("forms_read_fields", "files", "NEW.DBF", start);
  put("forms_read_fields", "expect", "NEW.DBF",
      dbf_file(fresh, {dbf_record(fresh, {"XYZ", "125.00", "t"})}, true, kDatedByRun));

  // db_skip_deleted: records 1, 2 and 5 deleted; and a file all deleted.
  put("db_skip_deleted", "files", "DEL.DBF", numbered("R", 5, [](int i) { return i == 1 || i == 2 || i == 5; }));
  put("db_skip_deleted", "files", "ALLDEL.DBF", numbered("R", 3, [](int) { return true; }));

  // db_linked: five records in PRIMARY, three in SECONDARY with the second
  // deleted.
  put("db_linked", "files", "A.DBF", numbered("A", 5, [](int) { return false; }));
  put("db_linked", "files", "B.DBF", numbered("B", 3, [](int i) { return i == 2; }));

  // db_names: names cut to 8 characters and extensions to 3.
  put("db_names", "files", "CUSTOMER.DBF", dbf_file(num, {dbf_record(num, {"1", "CUST"})}));
  put("db_names", "files", "DATA.DBF", dbf_file(num, {dbf_record(num, {"2", "DATA"})}));

  // db_sum_count: four sales, one of them negative; an empty file; both
  // read only.
  const std::vector<FieldSpec> sale = {{"NAME", 'C', 5}, {"AMOUNT", 'N', 6, 2}, {"QTY", 'N', 3}};
  const Bytes sales = dbf_file(sale, {dbf_record(sale, {"A", "1.50", "2"}), dbf_record(sale, {"B", "2.25", "3"}),
                                      dbf_record(sale, {"C", "-0.75", "10"}), dbf_record(sale, {"D", "0.10", "0"})});
  const Bytes empty = dbf_file(sale, {});
  put("db_sum_count", "files", "SALES.DBF", sales);
  put("db_sum_count", "expect", "SALES.DBF", sales);
  put("db_sum_count", "files", "EMPTY.DBF", empty);
  put("db_sum_count", "expect", "EMPTY.DBF", empty);
  // db_sum_not_number: one character field, so that the error message
  // stays on the screen above the status report.
  const std::vector<FieldSpec> name = {{"NAME", 'C', 5}};
  const Bytes names = dbf_file(name, {dbf_record(name, {"A"}), dbf_record(name, {"B"})});
  put("db_sum_not_number", "files", "NAMES.DBF", names);
  put("db_sum_not_number", "expect", "NAMES.DBF", names);

  // ndx_index_on_find: five people, not padded; INDEX ON NAME writes one
  // leaf of 10-byte keys in key order, then record order.
  const std::vector<FieldSpec> people = {{"NAME", 'C', 10}, {"CODE", 'C', 4}};
  const char* who[] = {"JONES", "SMITHERS", "SMITH", "SMYTHE", "ADAMS"};
  std::vector<std::string> rows;
  std::vector<std::pair<uint16_t, std::string>> keys;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(dbf_record(people, {who[i], std::to_string(i + 1)}));
    keys.emplace_back(static_cast<uint16_t>(i + 1), who[i]);
  }
  put("ndx_index_on_find", "files", "PEOPLE.DBF", dbf_file(people, rows, false, dated(1, 1, 90)));
  put("ndx_index_on_find", "expect", "NAMES.NDX", ndx_file("NAME", 10, 0, keys));

  // db_sort_drive: a descending SORT onto drive B (the directory b) of keys
  // B (record 1), A (2), B (3) and a deleted C (4) writes 3, 1, 2 over the
  // old file there, dated by the run.
  {
    const std::vector<FieldSpec> keyed = {{"NAME", 'C', 3}, {"N", 'N', 2}};
    const auto r = [&](const char* name, const char* n, bool deleted = false) {
      return dbf_record(keyed, {name, n}, deleted);
    };
    put("db_sort_drive", "files", "P.DBF", dbf_file(keyed, {r("B", "1"), r("A", "2"), r("B", "3"), r("C", "4", true)}));
    put("db_sort_drive", "files", "b/OUT.DBF", dbf_file(keyed, {r("OLD", "9")}));
    put("db_sort_drive", "expect", "b/OUT.DBF", dbf_file(keyed, {r("B", "3"), r("B", "1"), r("A", "2")}, true, kDatedByRun));
  }
  // db_structure: COPY STRUCTURE with a field list, the structure-extended
  // copy, CREATE FROM it and a record appended to the new file.
  {
    const std::vector<FieldSpec> stock = {{"NAME", 'C', 8}, {"AMOUNT", 'N', 7, 2}, {"PAID", 'L', 1}};
    const Bytes p = dbf_file(stock, {dbf_record(stock, {"ALICE", "12.50", "T"})});
    put("db_structure", "files", "P.DBF", p);
    put("db_structure", "expect", "P.DBF", p);
    const std::vector<FieldSpec> chosen = {stock[1], stock[0]};
    put("db_structure", "expect", "S.DBF", dbf_file(chosen, {}, true, kDatedByRun));
    const std::vector<FieldSpec> ext = {
        {"FIELD:NAME", 'C', 10}, {"FIELD:TYPE", 'C', 1}, {"FIELD:LEN", 'N', 3}, {"FIELD:DEC", 'N', 3}};
    put("db_structure", "expect", "X.DBF",
        dbf_file(ext,
                 {dbf_record(ext, {"NAME", "C", "008", "000"}), dbf_record(ext, {"AMOUNT", "N", "007", "002"}),
                  dbf_record(ext, {"PAID", "L", "001", "000"})},
                 true, kDatedByRun));
    put("db_structure", "expect", "N.DBF", dbf_file(stock, {dbf_record(stock, {})}, true, kDatedByRun));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::string(argv[arg]) == "--check") {
    g_check = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: make_fixtures [--check] E2E_DIR\n");
    return 2;
  }
  g_root = argv[arg];
  build();
  return g_differences == 0 ? 0 : 1;
}

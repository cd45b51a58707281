// The customer table two benchmarks share: 65,534 seeded rows of 50-byte
// records (NAME, CITY, AMOUNT, QTY, ACTIVE), their record texts, the
// database file of them, made by the test file builder, and the same rows
// loaded into sqlite3.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace bench {

constexpr int kCustomerRows = 65534;
constexpr int kCustomerRecordLength = 50;  // mark + NAME 20 + CITY 15 + AMOUNT 8.2 + QTY 5 + ACTIVE 1
inline const std::vector<zev::testing::FieldSpec> kCustomerFields = {
    {"NAME", 'C', 20}, {"CITY", 'C', 15}, {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5}, {"ACTIVE", 'L', 1}};

struct Row {
  char name[21], city[16];
  long cents;
  int qty;
  bool active;
};

// The same rows on every run.
inline std::vector<Row> make_rows() {
  std::vector<Row> rows(kCustomerRows);
  uint32_t x = 12345;
  auto next = [&x]() { return x = x * 1103515245u + 12345u; };
  const char* cities[] = {"OSLO", "RIGA", "TURKU", "BERGEN", "TARTU", "UPPSALA"};
  for (int i = 0; i < kCustomerRows; ++i) {
    Row& r = rows[i];
    std::snprintf(r.name, sizeof r.name, "CUSTOMER %05d", i + 1);
    std::snprintf(r.city, sizeof r.city, "%s", cities[(next() >> 16) % 6]);
    r.cents = static_cast<long>((next() >> 8) % 1000000);
    r.qty = static_cast<int>((next() >> 12) % 100000);
    r.active = (next() >> 20) & 1;
  }
  return rows;
}

// Each row as its record: the mark, then the fields as the file holds them.
inline std::vector<std::string> make_records(const std::vector<Row>& rows) {
  std::vector<std::string> records;
  char rec[96];
  for (const Row& r : rows) {
    std::snprintf(rec, sizeof rec, " %-20s%-15s%5ld.%02ld%5d%c", r.name, r.city, r.cents / 100, r.cents % 100, r.qty,
                  r.active ? 'T' : 'F');
    records.emplace_back(rec, kCustomerRecordLength);
  }
  return records;
}

// The database file of the records, last updated 03/05/87.
inline std::vector<uint8_t> make_dbf(const std::vector<std::string>& records) {
  zev::testing::DbfOptions o;
  o.date[0] = 3, o.date[1] = 5, o.date[2] = 87;
  return zev::testing::dbf_file(kCustomerFields, records, true, o);
}

// The same rows as table t of the sqlite3 database `db`, loaded by the
// sqlite3 shell from dir/data.csv; false, with the reason printed, when
// the shell could not load them.
inline bool load_sqlite_table(const std::string& dir, const std::vector<Row>& rows, const std::string& db) {
  {
    std::ofstream csv(dir + "/data.csv");
    for (const Row& r : rows)
      csv << r.name << ',' << r.city << ',' << r.cents / 100 << '.' << (r.cents % 100 < 10 ? "0" : "") << r.cents % 100
          << ',' << r.qty << ',' << (r.active ? 'T' : 'F') << '\n';
  }
  const std::string load = "CREATE TABLE t(name TEXT, city TEXT, amount NUMERIC, qty INTEGER, active TEXT);\n"
                           ".mode csv\n.import " + dir + "/data.csv t\n";
  FILE* sql = popen(("sqlite3 " + db).c_str(), "w");
  if (!sql) return false;
  std::fputs(load.c_str(), sql);
  if (pclose(sql) != 0) {
    std::fprintf(stderr, "sqlite3 could not load the data (is the sqlite3 shell installed?)\n");
    return false;
  }
  return true;
}

}  // namespace bench

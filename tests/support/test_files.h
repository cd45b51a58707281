// The one builder of .DBF and .NDX files for the unit tests, the end-to-end
// fixtures and the benchmarks: bytes worked out from the file formats
// alone (database/dbf_format.h, database/ndx_tree.h), never through the
// engine, so that a test holds the engine to the format and not to itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zev::testing {

using Bytes = std::vector<uint8_t>;

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

inline int record_length_of(const std::vector<FieldSpec>& fields) {
  int n = 1;
  for (const auto& f : fields) n += f.length;
  return n;
}

struct DbfOptions {
  int stored_length = -1;                // < 0: the true record length
  uint8_t version = 2;
  uint8_t date[3] = {1, 2, 80};          // month, day, year of the last update
  bool terminator = true;                // 0x0D after the last descriptor
};

// The 521 header bytes.
inline Bytes dbf_header(const std::vector<FieldSpec>& fields, uint16_t count, const DbfOptions& o) {
  Bytes h(521, 0);
  h[0] = o.version;
  h[1] = count & 0xFF;
  h[2] = count >> 8;
  std::memcpy(h.data() + 3, o.date, 3);
  const int length = o.stored_length < 0 ? record_length_of(fields) : o.stored_length;
  h[6] = length & 0xFF;
  h[7] = (length >> 8) & 0xFF;
  for (size_t i = 0; i < fields.size() && i < 32; ++i) {
    uint8_t* d = h.data() + 8 + 16 * i;
    std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 11));
    d[11] = static_cast<uint8_t>(fields[i].type);
    d[12] = static_cast<uint8_t>(fields[i].length);
    d[15] = static_cast<uint8_t>(fields[i].decimals);
  }
  if (o.terminator && fields.size() < 32) h[8 + 16 * fields.size()] = 0x0D;
  return h;
}
// `stored_length` < 0 stores the true record length.
inline Bytes dbf_header(const std::vector<FieldSpec>& fields, uint16_t count, int stored_length = -1,
                        uint8_t version = 2) {
  DbfOptions o;
  o.stored_length = stored_length;
  o.version = version;
  return dbf_header(fields, count, o);
}

// One record: the mark, then each value right-aligned (N) or left-aligned
// and blank-padded, cut to the field.
inline std::string dbf_record(const std::vector<FieldSpec>& fields, const std::vector<std::string>& values,
                              bool deleted = false) {
  std::string r(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    const size_t len = static_cast<size_t>(fields[i].length);
    if (v.size() > len) v.resize(len);
    if (fields[i].type == 'N') {
      r += std::string(len - v.size(), ' ') + v;
    } else {
      r += v + std::string(len - v.size(), ' ');
    }
  }
  return r;
}

// Header, the records as given, 0x1A and, when padded, 0x1A to a multiple
// of 512, as the system writes a file.
inline Bytes dbf_file(const std::vector<FieldSpec>& fields, const std::vector<std::string>& rows, bool pad,
                      const DbfOptions& o) {
  Bytes f = dbf_header(fields, static_cast<uint16_t>(rows.size()), o);
  for (const auto& r : rows) f.insert(f.end(), r.begin(), r.end());
  f.push_back(0x1A);
  while (pad && f.size() % 512 != 0) f.push_back(0x1A);
  return f;
}
inline Bytes dbf_file(const std::vector<FieldSpec>& fields, const std::vector<std::string>& rows, bool pad = true) {
  return dbf_file(fields, rows, pad, DbfOptions{});
}

// The header block of an index: root 1 and the next free node number.
inline void ndx_header(Bytes& f, const std::string& expression, int key_length, int numeric_length,
                       uint16_t next_free) {
  const int entry_length = key_length + 4;
  if (key_length < 1 || key_length > 250 || expression.size() + 11 > 512)
    throw std::invalid_argument("ndx_header: no such index");
  f[2] = 1;
  f[4] = next_free & 0xFF;
  f[5] = next_free >> 8;
  f[6] = static_cast<uint8_t>(key_length + 2);
  f[7] = static_cast<uint8_t>(entry_length);
  f[8] = static_cast<uint8_t>(509 / entry_length);
  f[9] = static_cast<uint8_t>(numeric_length);
  std::memcpy(f.data() + 10, expression.c_str(), expression.size() + 1);
}

// Node n's count, leftmost child and entries (record, key, right child);
// keys padded with blanks or cut to the key length.
inline void ndx_node_bytes(Bytes& f, int n, int key_length, uint16_t leftmost,
                           const std::vector<std::pair<uint16_t, std::string>>& entries,
                           const std::vector<uint16_t>& rights = {}) {
  uint8_t* node = f.data() + n * 512;
  node[0] = static_cast<uint8_t>(entries.size());
  node[1] = leftmost & 0xFF;
  node[2] = leftmost >> 8;
  uint8_t* e = node + 3;
  for (size_t i = 0; i < entries.size(); ++i, e += key_length + 4) {
    const std::string key = (entries[i].second + std::string(key_length, ' ')).substr(0, key_length);
    e[0] = entries[i].first & 0xFF;
    e[1] = entries[i].first >> 8;
    std::memcpy(e + 2, key.data(), key_length);
    const uint16_t right = i < rights.size() ? rights[i] : 0;
    e[2 + key_length] = right & 0xFF;
    e[3 + key_length] = right >> 8;
  }
}

// An index of two levels, as another program may have left one: the root
// (node 1) above the leaves, nodes 2, 3, ... in the order given, each
// leaf's entries kept in the order given (equal keys need not ascend by
// record), and each separator a copy of the last entry of the leaf on its
// left. Each byte not interpreted is left 0.
inline Bytes ndx_two_level_file(const std::string& expression, int key_length,
                                const std::vector<std::vector<std::pair<uint16_t, std::string>>>& leaves) {
  const int most = 509 / (key_length + 4);
  if (leaves.size() < 2 || static_cast<int>(leaves.size()) > most + 1)
    throw std::invalid_argument("ndx_two_level_file: the leaves do not fit under one root");
  Bytes f((2 + leaves.size()) * 512, 0);
  ndx_header(f, expression, key_length, 0, static_cast<uint16_t>(2 + leaves.size()));
  std::vector<std::pair<uint16_t, std::string>> separators;
  std::vector<uint16_t> rights;
  for (size_t i = 0; i < leaves.size(); ++i) {
    if (leaves[i].empty() || static_cast<int>(leaves[i].size()) > most)
      throw std::invalid_argument("ndx_two_level_file: a leaf is empty or too full");
    ndx_node_bytes(f, static_cast<int>(2 + i), key_length, 0, leaves[i]);
    if (i + 1 < leaves.size()) {
      separators.push_back(leaves[i].back());
      rights.push_back(static_cast<uint16_t>(3 + i));
    }
  }
  ndx_node_bytes(f, 1, key_length, 2, separators, rights);
  return f;
}

// An index whose entries (one at least) all fit in one leaf, the root:
// block 0 the header,
// block 1 the leaf, each byte not interpreted left 0. Entries are (record,
// key); keys are padded with blanks (character) or cut to the key length,
// and sorted by key, then record, as the tree keeps them.
inline Bytes ndx_file(const std::string& expression, int key_length, int numeric_length,
                      std::vector<std::pair<uint16_t, std::string>> entries) {
  constexpr int kBlock = 512;
  const int entry_length = key_length + 4;
  const int most = 509 / entry_length;
  if (key_length < 1 || key_length > 100 || entries.empty() || static_cast<int>(entries.size()) > most ||
      expression.size() + 11 > static_cast<size_t>(kBlock))
    throw std::invalid_argument("ndx_file: the index does not fit one leaf");
  for (auto& e : entries) e.second = (e.second + std::string(key_length, ' ')).substr(0, key_length);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  Bytes f(2 * kBlock, 0);
  f[2] = 1;              // root: the leaf
  f[4] = 2;              // next free node: the leaf is node 1
  f[6] = static_cast<uint8_t>(key_length + 2);
  f[7] = static_cast<uint8_t>(entry_length);
  f[8] = static_cast<uint8_t>(most);
  f[9] = static_cast<uint8_t>(numeric_length);
  std::memcpy(f.data() + 10, expression.c_str(), expression.size() + 1);
  uint8_t* leaf = f.data() + kBlock;
  leaf[0] = static_cast<uint8_t>(entries.size());
  uint8_t* e = leaf + 3;
  for (const auto& [record, key] : entries) {
    e[0] = record & 0xFF;
    e[1] = record >> 8;
    std::memcpy(e + 2, key.data(), key_length);
    e += entry_length;
  }
  return f;
}

}  // namespace zev::testing

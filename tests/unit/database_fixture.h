// Small database files built in memory, and a fixture that runs assembled
// programs or drives the engine directly against files in a scratch
// directory mapped as drive C.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dcode/dcode_text.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine_fixture.h"

namespace zev::testing {

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

using Bytes = std::vector<uint8_t>;

inline int record_length_of(const std::vector<FieldSpec>& fields) {
  int n = 1;
  for (const auto& f : fields) n += f.length;
  return n;
}

// The 521 header bytes; `stored_length` < 0 stores the true record length.
inline Bytes dbf_header(const std::vector<FieldSpec>& fields, uint16_t count, int stored_length = -1,
                        uint8_t version = 2) {
  Bytes h(521, 0);
  h[0] = version;
  h[1] = count & 0xFF;
  h[2] = count >> 8;
  h[3] = 1;
  h[4] = 2;
  h[5] = 80;
  const int length = stored_length < 0 ? record_length_of(fields) : stored_length;
  h[6] = length & 0xFF;
  h[7] = (length >> 8) & 0xFF;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = h.data() + 8 + 16 * i;
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = static_cast<uint8_t>(fields[i].type);
    d[12] = static_cast<uint8_t>(fields[i].length);
    d[15] = static_cast<uint8_t>(fields[i].decimals);
  }
  if (fields.size() < 32) h[8 + 16 * fields.size()] = 0x0D;
  return h;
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

// Header, records, 0x1A and, when padded, 0x1A to a multiple of 512.
inline Bytes dbf_file(const std::vector<FieldSpec>& fields, const std::vector<std::string>& rows,
                      bool pad = true) {
  Bytes f = dbf_header(fields, static_cast<uint16_t>(rows.size()));
  for (const auto& r : rows) f.insert(f.end(), r.begin(), r.end());
  f.push_back(0x1A);
  while (pad && f.size() % 512 != 0) f.push_back(0x1A);
  return f;
}

class DbTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    headless_.settings().drive_dir['C' - 'A'] = dir_.c_str();
  }

  void write_file(const std::string& name, const Bytes& bytes) {
    std::ofstream f(dir_ + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read_file(const std::string& name) {
    std::ifstream f(dir_ + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  // Assembles the source into the scratch directory and runs it.
  int run_source(const std::string& source, uint64_t step_limit = 100000) {
    dcode::Assembly a = dcode::asm_assemble(source);
    for (const auto& e : a.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::ofstream(dir_ + "ZEV.OV1", std::ios::binary)
        .write(reinterpret_cast<const char*>(a.code.data()), static_cast<std::streamsize>(a.code.size()));
    std::ofstream(dir_ + "ZEV.OV2", std::ios::binary)
        .write(reinterpret_cast<const char*>(a.literals.data()), static_cast<std::streamsize>(a.literals.size()));
    return run(step_limit);
  }

  // A machine that has not started a program, for driving the engine
  // directly; errors end in RunEnd as in a run, with the status report
  // skipped (Ctrl-C) so that the error line stays on the screen.
  Machine& engine() {
    char error[100];
    EXPECT_TRUE(headless_.load_keys_text("{Ctrl-C}x", error, sizeof error)) << error;
    machine_ = std::make_unique<Machine>(fault_);
    Machine& m = *machine_;
    m.default_drive = 'C';
    std::strcpy(m.system_date, "03/05/87");
    vs_init(m.stack);
    return m;
  }
  // Runs f on the engine machine; the exit status of a run it ended, or -1.
  template <typename F>
  int attempt(F f) {
    try {
      f(*machine_);
    } catch (const RunEnd& end) {
      return end.status;
    }
    return -1;
  }
  void open_slot(int slot, const char* name) {
    std::strcpy(machine_->db.slot[slot].file_name, name);
    db_open(*machine_, slot);
  }
};

}  // namespace zev::testing

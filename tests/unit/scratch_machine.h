// A machine driven directly by its handlers, working in a fresh scratch
// directory through the fault platform over a headless one the test may
// choose: files written and read there as bytes, character values pushed,
// the commands that open and index a database, and the reporter's message
// of a call that ends the run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <vector>
#include <memory>
#include <string>

#include "database/work_area.h"
#include "error_message.h"
#include "file_bytes.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/fault_platform.h"
#include "platform/headless_platform.h"
#include "test_files.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {

// The headless platform, running `on_key` (when set) before a key is read:
// the reporter reads its first key before it clears the variables and
// closes the files, so a test sees what a failed command left.
class KeyWatchPlatform : public HeadlessPlatform {
 public:
  std::function<void()> on_key;
  uint32_t kbd_read() override {
    if (on_key) on_key();
    return HeadlessPlatform::kbd_read();
  }
};

template <class Platform>
class ScratchMachineOn : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zev-scratch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    m = std::make_unique<Machine>(fault);
    vs_init(m->stack);
    var_clear_all(m->vars);
    std::strcpy(m->system_date, "03/05/87");
  }
  void TearDown() override {
    try {
      db_close_all(*m);
    } catch (const RunEnd&) {
    }
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  void write(const std::string& name, const Bytes& bytes) { write_bytes(dir_ + "/" + name, bytes); }
  Bytes read(const std::string& name) { return read_bytes(dir_ + "/" + name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }
  // The names of the files in the directory, sorted, one per line.
  std::string listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
  }
  void push(const std::string& text) {
    vs_push_value(*m, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
  // USE of a database with its indexes (the first the master).
  void use(const std::string& db, const std::vector<std::string>& indexes = {}) {
    push(db);
    for (const std::string& i : indexes) push(i);
    m->regs.operand = static_cast<uint16_t>(indexes.size() + 1);
    op_use(*m);
  }
  // USE with no name: closes the current work area.
  void close() {
    m->regs.operand = 0;
    op_use(*m);
  }
  void index_on(const std::string& expression, const std::string& name) {
    push(expression);
    push(name);
    op_index_on(*m);
  }
  DbSlot& slot() { return db_current(*m); }
  // The displayed page: 25 lines, trailing blanks removed.
  std::string screen_text() {
    static char buf[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    p.screen().dump_displayed(buf, sizeof buf, &n);
    return std::string(buf, static_cast<size_t>(n));
  }
  // Runs f, which should end the run through the reporter; its message.
  template <class F>
  std::string error_line(F f) {
    std::string line = error_message_of(p, f);
    m->run.in_reporter = false;  // the next error is reported afresh
    return line;
  }

  std::string dir_;
  std::filesystem::path old_;
  Platform p;
  FaultPlatform fault{p};
  std::unique_ptr<Machine> m;
};

using ScratchMachine = ScratchMachineOn<KeyWatchPlatform>;

}  // namespace zev::testing

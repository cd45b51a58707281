// libFuzzer target: arbitrary keys to READ over a form with one GET of each
// kind (variables: character with and without a picture, numeric with and
// without one, logical, a number too wide for its picture; the character,
// numeric and logical fields of a database), read again and again with
// CONFIRM off and on. Input: each two bytes are one key, character code
// then scan code, some typed ahead of the waits. No key may crash, hang or
// overrun the edit text, the GET list, the keys typed ahead or the
// variable store.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dcode/dcode_text.h"
#include "machine/errors.h"
#include "machine/startup.h"
#include "platform/memory_platform.h"
#include "test_files.h"

namespace {

constexpr const char* kForm = R"(
        PUSH        "NAME"
        PUSH        "abcdefghij"
        STORE       1
        PUSH        "CODE"
        PUSH        "12-34xy"
        STORE       1
        PUSH        "AMT"
        PUSH        5.25
        STORE       1
        PUSH        "QTY"
        PUSH        7
        STORE       1
        PUSH        "BIG"
        PUSH        12345
        STORE       1
        PUSH        "OK"
        SHORT_CONST .T.
        STORE       1
        PUSH        "f"
        USE         1
again:  CALL        form
        SET_OFF     8
        READ        0
        CALL        form
        SET_ON      8
        READ        1
        JUMP        again
form:   PUSH        "TICK"
        INT_CONST   0
        STORE       1
busy:   PUSH        "TICK"
        PUSH        "TICK"
        PUSH_NAME   0
        INT_CONST   1
        BINARY_OP   ADD
        STORE       1
        PUSH        "TICK"
        PUSH_NAME   0
        INT_CONST   20
        BINARY_OP   LT
        JUMP_IF_FALSE drawn
        JUMP        busy            ; a poll on each turn, more than the keys kept
drawn:  INT_CONST   1
        INT_CONST   0
        PUSH        "NAME"
        PUSH        "!!A9#X-"
        AT_SAY_GET  3
        INT_CONST   2
        INT_CONST   75
        PUSH        "CODE"
        AT_SAY_GET  2
        INT_CONST   3
        INT_CONST   0
        PUSH        "AMT"
        PUSH        "$$,$$9.99"
        AT_SAY_GET  3
        INT_CONST   24
        INT_CONST   70
        PUSH        "QTY"
        AT_SAY_GET  2
        INT_CONST   5
        INT_CONST   0
        PUSH        "OK"
        AT_SAY_GET  2
        INT_CONST   6
        INT_CONST   0
        PUSH        "M.BIG"
        PUSH        "999"
        AT_SAY_GET  3
        INT_CONST   8
        INT_CONST   0
        PUSH        "TEXT"
        PUSH        "X!9-AX"
        AT_SAY_GET  3
        INT_CONST   8
        INT_CONST   20
        PUSH        "P.PRICE"
        AT_SAY_GET  2
        INT_CONST   8
        INT_CONST   40
        PUSH        "DONE"
        AT_SAY_GET  2
        RETURN
)";

// Keys from the input, two bytes each. The pair 00 FFh (no key has that
// scan code) makes the key after it typed ahead: the next poll reads it,
// while the form is drawn, and keeps it for READ, or acts on it when it
// is Ctrl-P, Ctrl-S or Esc. Every other key goes to the reads that wait.
class FormsPlatform : public zev::MemoryPlatform {
 public:
  void set_keys(const uint8_t* keys, size_t size) {
    keys_ = keys;
    size_ = size;
    next_ = 0;
  }
  uint32_t kbd_read() override {
    if (at_mark()) next_ += 2;
    if (next_ + 2 > size_) return zev::kNoMoreKeys;
    return take(next_);
  }
  zev::BiosKey kbd_poll() override {
    if (!at_mark() || next_ + 4 > size_) return 0;
    next_ += 2;
    return static_cast<zev::BiosKey>(take(next_));
  }

 private:
  bool at_mark() const { return next_ + 2 <= size_ && keys_[next_] == 0 && keys_[next_ + 1] == 0xFF; }
  uint32_t take(size_t at) {
    next_ = at + 2;
    return keys_[at] | keys_[at + 1] << 8;
  }

  const uint8_t* keys_ = nullptr;
  size_t size_ = 0;
  size_t next_ = 0;
};

const zev::dcode::Assembly& form_program() {
  static const zev::dcode::Assembly program = [] {
    zev::dcode::Assembly a = zev::dcode::asm_assemble(kForm);
    if (!a.errors.empty()) std::abort();
    return a;
  }();
  return program;
}

// F.DBF: one record with a character, a numeric and a logical field.
zev::MemoryPlatform::Bytes form_file() {
  return zev::testing::dbf_file({{"TEXT", 'C', 8}, {"PRICE", 'N', 7, 2}, {"DONE", 'L', 1}}, {" widget   12.50F"}, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FormsPlatform platform;
  platform.reset();
  platform.file("ZEV.OV1") = form_program().code;
  platform.file("ZEV.OV2") = form_program().literals;
  platform.file("F.DBF") = form_file();
  platform.set_keys(data, size);
  const char* argv[] = {"zev", nullptr};
  zev::zev_run(1, argv, platform, 200000);
  return 0;
}

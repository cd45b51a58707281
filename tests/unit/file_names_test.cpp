// The file-name builder: drive, cutting, default extension, empty names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "database/file_names.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"

namespace zev {
namespace {

// Checks how file_name_build turns typed text into a stored file name, and what it does when no
// name was typed. The fixture gives each test a fresh headless machine whose stack is initialised
// and whose default drive is A before the builder runs. Table cases go through the build helper,
// which also watches for writes past the name's room. The refusal test makes its own machine for
// each text, because the builder there ends the run by throwing RunEnd, and then reads the message
// from the screen.
struct FileNames : ::testing::Test {
  // Must stay declared before m: members are initialised in this order, and m's initialiser
  // dereferences p.
  std::unique_ptr<HeadlessPlatform> p = std::make_unique<HeadlessPlatform>();
  std::unique_ptr<Machine> m = std::make_unique<Machine>(*p);
  void SetUp() override {
    vs_init(m->stack);
    m->default_drive = 'A';
  }
  // Builds into a buffer with guard bytes after the formed name's room.
  std::string build(const std::string& text, const char* ext, EmptyName empty) {
    // The zero fill supplies the terminator, so a case text must stay below 64 bytes.
    uint8_t t[64] = {};
    std::memcpy(t, text.data(), text.size());
    char out[kFileNameSize + 4];
    std::memset(out, '#', sizeof out);
    file_name_build(*m, t, ext, out, empty);
    for (int i = kFileNameSize; i < kFileNameSize + 4; ++i) EXPECT_EQ(out[i], '#') << text;
    return out;
  }
};

TEST_F(FileNames, FormsDriveNameAndExtension) {
  // Name and extension are cut separately, to eight and three characters: "long.name.ext" splits
  // at its first dot, "name" becomes NAM and the rest is dropped, giving A:LONG.NAM.
  struct Case {
    const char* text;
    const char* ext;
    EmptyName empty;
    const char* want;
  } cases[] = {
      {"b:cust", ext::kDatabase, EmptyName::Refused, "B:CUST.DBF"},
      {"customerfile", ext::kDatabase, EmptyName::Refused, "A:CUSTOMER.DBF"},
      {"data.dbfx", ext::kDatabase, EmptyName::Refused, "A:DATA.DBF"},
      {"report.txt", ext::kDatabase, EmptyName::Refused, "A:REPORT.TXT"},
      // The cut counts the name alone, after a drive as without one.
      {"c:customerfile.memo", ext::kMemory, EmptyName::Refused, "C:CUSTOMER.MEM"},
      // The longest formed name: 14 characters and the terminator.
      {"b:abcdefghijk.lmnop", ext::kIndex, EmptyName::Refused, "B:ABCDEFGH.LMN"},
      // A dot with nothing after it is an extension: no default is added.
      {"notes.", ext::kText, EmptyName::Refused, "A:NOTES."},
      {"long.name.ext", ext::kText, EmptyName::Refused, "A:LONG.NAM"},
      {"*.*", ext::kDatabase, EmptyName::Refused, "A:*.*"},
      {"cu?t", ext::kDatabase, EmptyName::Refused, "A:CU?T.DBF"},
      {"b:*", ext::kLoad, EmptyName::Refused, "B:*.HEX"},
      {"b:", ext::kDatabase, EmptyName::Allowed, "B:."},
      {"", ext::kText, EmptyName::Allowed, "A:\xAE"},
      {"x", ext::kText, EmptyName::Allowed, "A:X.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.text, c.ext, c.empty), c.want) << c.text;
}

TEST_F(FileNames, UpperCasesTheTextInPlace) {
  uint8_t text[] = "b:Mixed.dbf";
  char out[kFileNameSize];
  file_name_build(*m, text, ext::kDatabase, out);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "B:MIXED.DBF");
}

TEST_F(FileNames, OnlyAnEmptyTextIsMarkedAsNoName) {
  char out[kFileNameSize];
  uint8_t empty[] = "";
  file_name_build(*m, empty, ext::kText, out, EmptyName::Allowed);
  EXPECT_TRUE(file_name_is_none(out));
  // A drive without a name still forms "B:.", so it does not count as no name.
  uint8_t drive_only[] = "b:";
  file_name_build(*m, drive_only, ext::kText, out, EmptyName::Allowed);
  EXPECT_FALSE(file_name_is_none(out));
}

TEST(FileNameErrors, AnEmptyNameWhereNoneIsAllowedIsError16) {
  for (const char* text : {"", "b:"}) {
    HeadlessPlatform p;
    Machine m(p);
    vs_init(m.stack);
    uint8_t t[8] = {};
    std::memcpy(t, text, std::strlen(text));
    char out[kFileNameSize];
    // Stays -1 if the builder returns normally, so a missing RunEnd fails the status check.
    int status = -1;
    try {
      file_name_build(m, t, ext::kDatabase, out);
    } catch (const RunEnd& e) {
      status = e.status;
    }
    EXPECT_EQ(status, kExitError) << text;
    static char screen[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    p.snapshot().dump_displayed(screen, sizeof screen, &n);
    EXPECT_NE(std::string(screen, n).find("Empty file name not allowed !"), std::string::npos);
  }
}

}  // namespace
}  // namespace zev

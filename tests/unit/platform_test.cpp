// The platform layer's own rules: key scripts, the screen dump, host file
// names, DOS wildcards, the printer file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/headless_platform.h"
#include "platform/key_script.h"
#include "platform/posix_platform.h"
#include "platform/screen_pages.h"

namespace zev {
namespace {

// Checks the platform layer from key input to printer output. This helper parses a script into a
// static KeyScript that the next call overwrites, so the keys are handed back as a copy. The
// screen tests drive ScreenPages directly, and the printer test reads back what a HeadlessPlatform
// wrote. The file tests share a fixture that builds a temporary directory tree and maps drive B to
// it, and they reach it through host_path_for or through a HeadlessPlatform given the same
// settings.
std::vector<ScriptKey> parse(const char* text, bool* ok = nullptr, std::string* error = nullptr) {
  static KeyScript script;
  char message[200] = {};
  bool good = key_script_parse(text, static_cast<int>(std::strlen(text)), script, message, sizeof message);
  if (ok) *ok = good;
  if (error) *error = message;
  return std::vector<ScriptKey>(script.keys, script.keys + script.count);
}

TEST(KeyScript, CharactersNamedKeysAndPoll) {
  // Each code has the scan code in its high byte and the character in its low byte, zero for
  // extended keys: a is 0x1E61, Up is 0x4800. Line ends in the script type nothing, so Enter must
  // be named, and a doubled opening brace stands for one brace.
  struct Case {
    const char* text;
    std::vector<BiosKey> codes;
  } cases[] = {
      {"aZ", {0x1E61, 0x2C5A}},
      {"x\ny\r\n", {0x2D78, 0x1579}},
      {"{{}", {0x1A7B, 0x1B7D}},
      {"{Enter}{Esc}{Tab}{Shift-Tab}{Backspace}", {0x1C0D, 0x011B, 0x0F09, 0x0F00, 0x0E08}},
      {"{Up}{Down}{Left}{Right}{Home}{End}{PgUp}{PgDn}{Ins}{Del}",
       {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"{F1}{F10}{Shift-F1}{Ctrl-F2}{Alt-F10}", {0x3B00, 0x4400, 0x5400, 0x5F00, 0x7100}},
      {"{Ctrl-A}{Ctrl-P}{Ctrl-Z}{Alt-X}", {0x1E01, 0x1910, 0x2C1A, 0x2D00}},
      {"{Ctrl-Left}{Ctrl-Right}{Ctrl-Home}{Ctrl-End}{Ctrl-PgUp}{Ctrl-PgDn}",
       {0x7300, 0x7400, 0x7700, 0x7500, 0x8400, 0x7600}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    auto keys = parse(c.text, &ok);
    ASSERT_TRUE(ok) << c.text;
    std::vector<BiosKey> codes;
    for (auto k : keys) codes.push_back(k.code);
    EXPECT_EQ(codes, c.codes) << c.text;
  }
  // {poll} is no key of its own but marks the one after it, so this script yields four keys, with
  // b and Esc marked.
  auto keys = parse("a{poll}b{poll}{Esc}c");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_FALSE(keys[0].for_poll);
  EXPECT_TRUE(keys[1].for_poll);
  EXPECT_TRUE(keys[2].for_poll);
  EXPECT_FALSE(keys[3].for_poll);
}

TEST(KeyScript, UnknownNamesAreErrorsWithTheirLine) {
  for (const char* text : {"ab\n{Foo}", "ab\n{F11}", "ab\n{Ctrl-1}", "ab\n{Enter"}) {
    bool ok = true;
    std::string error;
    parse(text, &ok, &error);
    EXPECT_FALSE(ok) << text;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(HeadlessKeys, PollSeesOnlyTypeaheadAndReadsEndWhenTheScriptRunsOut) {
  auto p = std::make_unique<HeadlessPlatform>();
  char error[100];
  ASSERT_TRUE(p->load_keys_text("a{poll}b", error, sizeof error));
  EXPECT_EQ(p->kbd_poll(), 0);  // 'a' waits for a read
  EXPECT_EQ(p->kbd_read(), 0x1E61u);
  // The poll takes b out of the script, so the next poll finds nothing and the read after it gets
  // kNoMoreKeys.
  EXPECT_EQ(p->kbd_poll(), 0x3062);
  EXPECT_EQ(p->kbd_poll(), 0);
  EXPECT_EQ(p->kbd_read(), kNoMoreKeys);
}

TEST(ScreenDump, TrailingBlanksNulsAndGlyphs) {
  auto pages = std::make_unique<ScreenPages>();
  const uint8_t row0[] = {'A', 0x00, 'B', 0xB0, 0xC9, 0x01, ' ', ' '};
  for (int i = 0; i < 8; ++i) {
    pages->set_cursor(0, i, 0);
    pages->write_cell(row0[i], 0x07, 0);
  }
  pages->set_cursor(24, 79, 0);
  pages->write_cell('z', 0x70, 0);
  pages->set_cursor(3, 0, 1);  // page 1 is not displayed
  pages->write_cell('q', 0x07, 1);
  // Room for the worst case: a glyph outside ASCII takes up to three bytes in UTF-8, and each row
  // ends with a newline.
  char out[kScreenRows * (kScreenCols * 3 + 1)];
  int n = 0;
  pages->dump_displayed(out, sizeof out, &n);
  std::string text(out, n);
  // The NUL cell shows as a blank, and trailing blanks are dropped, so the 23 empty rows are bare
  // newlines. The last row keeps its 79 leading blanks because z stands in the final column.
  std::string expect = "A B\xe2\x96\x91\xe2\x95\x94\xe2\x98\xba\n" + std::string(23, '\n') +
                       std::string(79, ' ') + "z\n";
  EXPECT_EQ(text, expect);
}

TEST(ScreenPages, ScrollMovesTheWindowAndFillsWithTheAttribute) {
  auto pages = std::make_unique<ScreenPages>();
  for (int r = 0; r < 3; ++r) {
    pages->set_cursor(r, 0, 0);
    pages->write_cell(static_cast<uint8_t>('a' + r), 0x07, 0);
  }
  // The arguments are the line count, then top, left, bottom, right and the fill attribute. Rows
  // a, b, c become b, c, blank, and the bottom row is filled with 0x1F.
  pages->scroll_up(1, 0, 0, 24, 79, 0x1F);
  EXPECT_EQ(pages->cells[0][0][0].ch, 'b');
  EXPECT_EQ(pages->cells[0][1][0].ch, 'c');
  EXPECT_EQ(pages->cells[0][24][0], (Cell{' ', 0x1F}));
  pages->scroll_up(0, 0, 0, 1, 79, 0x07);  // 0 lines blanks the window
  EXPECT_EQ(pages->cells[0][0][0].ch, ' ');
  // Row 2 is outside the blanked window; it has been blank since the first scroll moved c up to
  // row 1.
  EXPECT_EQ(pages->cells[0][2][0].ch, ' ');
}

// The names on disk are in mixed case on purpose, so a lookup in another case succeeds only if the
// directory is searched for a match.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zev-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/Data/Sub");
    std::ofstream(root_ + "/Data/Sub/Cust.Dbf") << "x";
    std::ofstream(root_ + "/Data/NOTES.TXT") << "hello";
    std::ofstream(root_ + "/Data/long-name.text") << "";
    data_ = root_ + "/Data";
    // The settings hold only a pointer to the text, so data_ is a member and must not change while
    // they are in use. Drives count from A as 0, which makes B index 1.
    settings_.drive_dir['B' - 'A'] = data_.c_str();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string map(const char* name) {
    char out[4096];
    EXPECT_TRUE(host_path_for(name, 1, settings_.drive_dir, out, sizeof out));
    return out;
  }
  std::string root_, data_;
  HostSettings settings_;
};

TEST_F(HostFiles, DrivesBackslashesAndCase) {
  EXPECT_EQ(map("B:SUB\\CUST.DBF"), root_ + "/Data/Sub/Cust.Dbf");
  EXPECT_EQ(map("b:\\sub\\cust.dbf"), root_ + "/Data/Sub/Cust.Dbf");
  // No drive: the current drive (B here).
  EXPECT_EQ(map("notes.txt"), root_ + "/Data/NOTES.TXT");
  // A file that does not exist keeps the name as formed.
  EXPECT_EQ(map("B:SUB\\NEW.DBF"), root_ + "/Data/Sub/NEW.DBF");
  // A host path is used as it is, its components found whatever their case.
  EXPECT_EQ(map((root_ + "/DATA/sub/CUST.DBF").c_str()), root_ + "/Data/Sub/Cust.Dbf");
}

TEST_F(HostFiles, OpenCreateAndSearch) {
  // Makes B the current drive, so the name without a drive below is looked for in the Data
  // directory.
  settings_.current_drive = 1;
  auto p = std::make_unique<HeadlessPlatform>(settings_);
  int h = p->file_open("notes.TXT", FileMode::Read);
  ASSERT_GE(h, 0);
  char buf[10] = {};
  // The buffer holds ten bytes but the file only five, so the count returned is what was there.
  EXPECT_EQ(p->file_read(h, buf, sizeof buf), 5);
  EXPECT_EQ(p->file_close(h), 0);
  EXPECT_EQ(p->file_open("MISSING.DBF", FileMode::Read), -1);
  EXPECT_EQ(p->file_open("B:SUB", FileMode::Read), -1);  // a directory is not a file

  h = p->file_create("B:SUB\\OUT.TXT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(p->file_write(h, "abc", 3), 3);
  EXPECT_EQ(p->file_seek(h, 1), 1);
  // The new length is the argument, not the file position: the handle stands at 1, yet two bytes
  // remain.
  EXPECT_EQ(p->file_truncate(h, 2), 0);
  EXPECT_EQ(p->file_close(h), 0);
  EXPECT_EQ(std::filesystem::file_size(root_ + "/Data/Sub/OUT.TXT"), 2u) << "cut after \"ab\"";
  h = p->file_open("B:SUB\\OUT.TXT", FileMode::Read);
  EXPECT_EQ(p->file_truncate(h, 0), -1) << "opened for reading";
  EXPECT_EQ(p->file_close(h), 0);
  EXPECT_EQ(std::filesystem::file_size(root_ + "/Data/Sub/OUT.TXT"), 2u);

  std::vector<std::string> found;
  DirSearch search;
  DirEntry entry;
  // The result of find_first is the loop's first condition, so an empty directory runs the body
  // zero times. The name long-name.text is too long on both sides of the point.
  for (bool ok = p->find_first("B:*.*", search, entry); ok; ok = p->find_next(search, entry))
    found.push_back(entry.name);
  p->find_close(search);
  // Only files with 8.3 names are listed, in upper case; directories never.
  EXPECT_EQ(found, std::vector<std::string>{"NOTES.TXT"});
  ASSERT_TRUE(p->find_first("B:SUB\\C?ST.*", search, entry));
  EXPECT_STREQ(entry.name, "CUST.DBF");
  EXPECT_EQ(entry.size, 1u);
  p->find_close(search);
}

// A finished file takes the place of another in one step; the target keeps
// the name it has on disk, so a SAVE or SORT over a lower-case file leaves
// that file, not a second one in upper case.
TEST_F(HostFiles, ReplaceKeepsTheTargetsNameOnDisk) {
  settings_.current_drive = 1;
  auto p = std::make_unique<HeadlessPlatform>(settings_);
  // ASSERT_GE returns from the lambda alone, which therefore must return void; a failure here does
  // not stop the test itself.
  auto make = [&](const char* name, const char* text) {
    const int h = p->file_create(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(p->file_write(h, text, static_cast<uint32_t>(std::strlen(text))), static_cast<int32_t>(std::strlen(text)));
    EXPECT_EQ(p->file_close(h), 0);
  };
  // Directory order is unspecified, hence the sort. It goes by byte value, so upper-case names
  // come before lower-case ones.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(data_))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  auto text = [&](const std::string& name) {
    std::ifstream in(data_ + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  make("B:WORK.$$$", "new notes");
  EXPECT_EQ(p->file_replace("B:WORK.$$$", "B:NOTES.txt"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"NOTES.TXT", "long-name.text"}));
  EXPECT_EQ(text("NOTES.TXT"), "new notes");

  // Written through the host, not the platform, so that the name on disk is in lower case.
  std::ofstream(data_ + "/graphics.mem") << "old";
  make("B:WORK.$$$", "saved");
  EXPECT_EQ(p->file_replace("B:WORK.$$$", "B:GRAPHICS.MEM"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"NOTES.TXT", "graphics.mem", "long-name.text"}));
  EXPECT_EQ(text("graphics.mem"), "saved");

  make("B:WORK.$$$", "fresh");
  EXPECT_EQ(p->file_replace("B:WORK.$$$", "B:FRESH.TXT"), 0);
  EXPECT_EQ(text("FRESH.TXT"), "fresh");
  // The replace before this one moved the work file away, so there is no source; the call fails
  // and the target keeps its text.
  EXPECT_EQ(p->file_replace("B:WORK.$$$", "B:FRESH.TXT"), -1) << "no work file left";
  EXPECT_EQ(text("FRESH.TXT"), "fresh");
}

// A question mark may also match nothing at the end of a part, so CUST?.DBF takes CUST.DBF, but it
// covers one character at most, so CUST.D? does not. A star stops at the point: * alone matches
// only names without an extension.
TEST(DosPattern, StarAndQuestionMarkOver83Names) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "CUST.DBF", true},   {"*.DBF", "cust.dbf", true}, {"*.DBF", "CUST.NDX", false},
      {"C*.*", "CUST.DBF", true},  {"C*.*", "ACUST.DBF", false}, {"CU?T.DBF", "CUST.DBF", true},
      {"CUST?.DBF", "CUST.DBF", true}, {"CUST.D?", "CUST.DBF", false}, {"*", "CUST", true},
      {"*", "CUST.DBF", false},    {"*.", "CUST", true},         {"????????.???", "A.B", true},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Printer, BytesAreAppendedToTheNamedFile) {
  char tmpl[] = "/tmp/zev-prn-XXXXXX";
  // mkstemp is used only to reserve a unique name; its descriptor is closed because the platform
  // opens the file by name.
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // The unnamed stream is closed at the end of the statement, so "old" is in the file before the
    // platform adds to it.
    std::ofstream(tmpl) << "old";
    HostSettings settings;
    settings.printer = tmpl;
    auto p = std::make_unique<HeadlessPlatform>(settings);
    for (uint8_t b : {uint8_t('A'), uint8_t(0), uint8_t(0x0C)}) p->printer_out(b);
  }
  std::ifstream in(tmpl, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length is given because the text contains a NUL, at which a plain literal would end: three
  // bytes of "old" and the three printed make 6.
  EXPECT_EQ(got, std::string("oldA\0\x0C", 6));
  std::remove(tmpl);
}

}  // namespace
}  // namespace zev

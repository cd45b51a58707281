// LIST FILES, DELETE FILE, RENAME and RESET over a small directory in
// memory (searched in name order): the listings as printed, the wildcard
// rules, the messages, and files that are open (also the printer's file on
// the host) left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database/work_area.h"
#include "error_message.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/memory_platform.h"
#include "test_files.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev::testing {
namespace {

// Keeps the names of the files opened.
class OpenLog : public MemoryPlatform {
 public:
  // A name is logged before the base class tries the open, so failed opens appear too, in the
  // order asked and with the drive letter as the command passed it.
  std::vector<std::string> opened;
  int file_open(const char* name, FileMode mode) override {
    opened.push_back(name);
    return MemoryPlatform::file_open(name, mode);
  }
};

const std::vector<FieldSpec> kFields = {{"NAME", 'C', 4}};

// Every record holds the same "X", since the listings show just the count and the header date. The
// year goes in as two digits: 7, 3, 85 is listed as 07/03/85.
Bytes database(int records, uint8_t month, uint8_t day, uint8_t year) {
  DbfOptions o;
  o.date[0] = month, o.date[1] = day, o.date[2] = year;
  return dbf_file(kFields, std::vector<std::string>(records, dbf_record(kFields, {"X"})), true, o);
}

class FileCommands : public ::testing::Test {
 protected:
  // With drive A as the default, a name given without a drive shows up in messages and in the log
  // as "A:...".
  void SetUp() override {
    m = std::make_unique<Machine>(p);
    vs_init(m->stack);
    var_clear_all(m->vars);
    m->default_drive = 'A';
  }
  // Databases are closed here, while both the machine and its platform still exist.
  void TearDown() override { db_close_all(*m); }

  // The length is passed on its own, so an empty text is pushed as a value of length 0 and not
  // left out.
  void push(const std::string& text) {
    vs_push_value(*m, tag::kChar, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
  // One byte is enough content for commands that look at names alone. Cases that open a file pass
  // real database bytes.
  void add(const std::string& name, const Bytes& bytes = {'x'}) { p.file(name.c_str()) = bytes; }
  bool has(const std::string& name) const { return p.exists(name.c_str()); }
  // The screen's lines up to the last one that is not empty.
  std::vector<std::string> lines() const {
    // Room for three bytes in each column and one line end in each row.
    static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    p.screen().dump_displayed(buffer, sizeof buffer, &n);
    std::vector<std::string> out;
    std::string text(buffer, n);
    // A last line without a line end is kept: find gives npos, substr takes the rest, and at jumps
    // to the size, which ends the loop.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // The operand's bits must agree with what is pushed: 1 for a drive, 2 for a pattern. With both
  // (3) the drive is pushed first, so the pattern lies on top of it.
  void list_files(int bits, const std::vector<std::string>& texts = {}) {
    for (const std::string& t : texts) push(t);
    m->regs.operand = static_cast<uint16_t>(bits);
    op_list_files(*m);
  }
  void delete_file(const std::string& name) {
    push(name);
    op_delete_file(*m);
  }
  // The old name is pushed first, so the new name is on top of the stack when the command runs.
  void rename(const std::string& from, const std::string& to) {
    push(from);
    push(to);
    op_rename(*m);
  }
  // The operand equals the number of names pushed: 1 for a database alone, 2 when an index name
  // follows it.
  void use(const std::string& name) {
    push(name);
    m->regs.operand = 1;
    op_use(*m);
  }
  template <class F>
  std::string error_line(F f) {
    return error_message_of(p, f);
  }

  // Declared before the machine built on it. Members are destroyed in reverse order, so the
  // platform outlives the machine.
  OpenLog p;
  std::unique_ptr<Machine> m;
};

// The files are added out of order and listed by name. A file that is no database gets a message
// and the listing goes on to the next one; a count of zero is a normal line, not an error.
TEST_F(FileCommands, ListFilesShowsTheDatabasesWithTheirCountsAndDates) {
  add("CUST.DBF", database(12, 7, 3, 85));
  add("BAD.DBF", {3, 0, 0, 1, 1, 80});
  add("SHORT.DBF", {2});
  add("EMPTY.DBF", database(0, 12, 31, 99));
  add("NOTES.TXT");
  list_files(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "",
                         "",
                         "DATABASE FILES   # RCDS    LAST UPDATE",
                         "BAD      DBF",
                         "Not A dBASE II Data Base File",
                         "CUST     DBF     00012     07/03/85",
                         "EMPTY    DBF     00000     12/31/99",
                         "SHORT    DBF",
                         "Not A dBASE II Data Base File",
                     }));
  // Each .DBF is opened once, the bad ones included, and NOTES.TXT is not opened at all.
  EXPECT_EQ(p.opened, (std::vector<std::string>{"A:BAD.DBF", "A:CUST.DBF", "A:EMPTY.DBF", "A:SHORT.DBF"}));
}

TEST_F(FileCommands, ListFilesOnADriveReadsTheDatabasesThere) {
  add("CUST.DBF", database(1, 1, 2, 86));
  list_files(1, {"b"});
  EXPECT_EQ(lines()[3], "CUST     DBF     00001     01/02/86");
  EXPECT_EQ(p.opened, std::vector<std::string>{"B:CUST.DBF"});
}

// An entry is 8 characters of padded name, the dot, 3 of extension and 8 spaces: 20 columns, so
// four fill 80 and the fifth match starts a new line. The lower-case pattern finds upper-case
// names.
TEST_F(FileCommands, ListFilesByPatternShowsNamesFourToALine) {
  for (const char* name : {"A.PRG", "BB.PRG", "CCCCCCCC.PRG", "D.PRG", "E.PRG", "README", "X.DBF"}) add(name);
  list_files(2, {"*.prg"});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "",
                         "",
                         "A       .PRG        BB      .PRG        CCCCCCCC.PRG        D       .PRG",
                         "E       .PRG",
                     }));
  // Names come from the directory search alone; no file is opened to list them.
  EXPECT_TRUE(p.opened.empty());
}

TEST_F(FileCommands, ListFilesOfANameWithoutExtensionAndOfNothing) {
  add("README");
  // The pattern *.* also takes a name without an extension, which is printed padded to 8 with its
  // dot and nothing after it.
  list_files(2 | 1, {"C", "READ*.*"});
  list_files(2, {"*.XYZ"});
  list_files(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "", "", "README  .", "",  // two new lines, the names, two new lines
                         "", "", "No files",
                         "", "", "DATABASE FILES   # RCDS    LAST UPDATE", "No files",
                     }));
}

TEST_F(FileCommands, ListFilesRefusesAnEmptyPatternOrDrive) {
  EXPECT_EQ(error_line([&] { list_files(2, {""}); }), "Null skeleton !");
  // The first refusal leaves the reporter marked as active. The mark is cleared so that the second
  // one is reported as a new error.
  m->run.in_reporter = false;
  EXPECT_EQ(error_line([&] { list_files(1, {""}); }), "Null drive name !");
}

TEST_F(FileCommands, DeleteFile) {
  add("TEST1.DBF");
  add("TEST2.DBF");
  add("TESTA.DBF", database(1, 1, 1, 80));
  add("KEEP.DBF");
  add("TESTB.NDX");
  use("testa");
  // Matches TEST1, TEST2 and TESTA. The open TESTA gets a message and stays, without keeping the
  // others from being deleted.
  delete_file("test?");
  EXPECT_FALSE(has("TEST1.DBF"));
  EXPECT_FALSE(has("TEST2.DBF"));
  EXPECT_TRUE(has("TESTB.NDX")) << "the default extension .DBF";
  EXPECT_TRUE(has("TESTA.DBF"));
  EXPECT_TRUE(has("KEEP.DBF"));
  // A star is refused before anything is deleted, so KEEP.DBF survives a pattern that would match
  // it.
  delete_file("*.DBF");
  delete_file("gone");
  // The empty name gets the drive but no default extension, hence "A:." in the message, where
  // "gone" became A:GONE.DBF.
  delete_file("");
  EXPECT_TRUE(has("KEEP.DBF"));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "",
                         "A:TESTA.DBF is currently open",
                         " * is not allowed for file specification",
                         "No match for A:GONE.DBF",
                         "No match for A:.",
                     }));
}

TEST_F(FileCommands, DeleteFileAndRenameLeaveEveryOpenFileAlone) {
  add("DATA.DBF", database(1, 1, 1, 80));
  add("DATA.NDX", ndx_file("NAME", 4, 0, {{1, "X"}}));
  add("ALT.TXT");
  // The same text serves twice: the first gets the extension .DBF, the second, as the index, .NDX.
  push("data");
  push("data");
  m->regs.operand = 2;
  op_use(*m);
  // The alternate output file is made to look open by setting its handle and name directly,
  // without running a command for it.
  m->console.alt_handle = p.file_open("ALT.TXT", FileMode::ReadWrite);
  std::strcpy(m->console.alt_name, "A:ALT.TXT");
  // Each drive reaches the one directory: B:DATA.DBF is the open file too.
  for (const std::string name : {"DATA.DBF", "DATA.NDX", "ALT.TXT", "B:DATA.DBF", "B:DATA.NDX", "B:ALT.TXT"}) {
    delete_file(name);
    rename(name, "OTHER.X");
    EXPECT_TRUE(has(name)) << name;
  }
  EXPECT_FALSE(has("OTHER.X"));
  EXPECT_EQ(lines()[1], "A:DATA.DBF is currently open");
  // Each name gives two messages, one from the delete and one from the rename, after one blank
  // line. The fourth name therefore starts at 1 + 3 * 2 = 7, and six names make 1 + 12 = 13 lines.
  EXPECT_EQ(lines()[7], "B:DATA.DBF is currently open");
  EXPECT_EQ(lines().size(), 13u);
  p.file_close(m->console.alt_handle);
  // The handle is closed by hand above, so it is also marked as no file, and nothing later can use
  // the stale number.
  m->console.alt_handle = kNoFile;
}

TEST_F(FileCommands, RenameBuildsEachNewNameFromThePattern) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<const char*> before, after;
  };
  const Case cases[] = {
      {"OLD?.DBF", "NEW?.DBF", {"OLD1.DBF", "OLD2.DBF", "OLDER.DBF"}, {"NEW1.DBF", "NEW2.DBF", "OLDER.DBF"}},
      {"???.TXT", "X??.BAK", {"ABC.TXT", "AB.TXT"}, {"XB.BAK", "XBC.BAK"}},
      {"??.TXT", "????????.OLD", {"AB.TXT"}, {"AB.OLD"}},       // a '?' past the name is dropped
      {"AB.TXT", "X.???", {"AB.TXT"}, {"X.TXT"}},              // the extension's characters
      {"README.???", "NEW.X?", {"README"}, {"NEW.X"}},            // no extension to take from
      {"B:LONG.TXT", "B:??.?", {"LONG.TXT"}, {"LO.T"}},         // positions count the drive too
      {"one", "two", {"ONE.DBF"}, {"TWO.DBF"}},                 // the default extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " TO " + c.to);
    p.reset();
    for (const char* name : c.before) add(name);
    rename(c.from, c.to);
    std::vector<std::string> have;
    for (auto& [name, bytes] : p.files) have.push_back(name);
    EXPECT_EQ(have, std::vector<std::string>(c.after.begin(), c.after.end()));
  }
  EXPECT_TRUE(lines().empty()) << "no messages";
}

TEST_F(FileCommands, RenameMessagesAndTheEmptyNewName) {
  add("OLD1.DBF", {'1'});
  add("OLD2.DBF", {'2'});
  add("NEW2.DBF", {'n'});
  // OLD1 is renamed, then OLD2 meets an existing NEW2 and is refused. The one-byte contents tell
  // which file ended up under which name.
  rename("OLD?.DBF", "NEW?.DBF");
  EXPECT_EQ(p.file("NEW1.DBF"), Bytes{'1'});
  EXPECT_EQ(p.file("NEW2.DBF"), Bytes{'n'}) << "an existing file is never replaced";
  EXPECT_EQ(p.file("OLD2.DBF"), Bytes{'2'});
  // An empty new name, formed as the mark of no name or as a drive alone,
  // does nothing and says nothing.
  const int top = m->stack.top;
  rename("OLD2.DBF", "");
  rename("OLD2.DBF", "B:");
  rename("OLD2.DBF", "   ");
  EXPECT_TRUE(has("OLD2.DBF"));
  EXPECT_EQ(m->stack.top, top) << "both names are popped";
  rename("*.DBF", "X.DBF");
  rename("OLD2.DBF", "X*.DBF");
  rename("MISSING", "X");
  rename("", "X");
  // NEW1, NEW2 and OLD2: none of the calls after the first rename changed the directory.
  EXPECT_EQ(p.files.size(), 3u);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "",
                         "File A:NEW2.DBF already exists",
                         " * is not allowed for file specification",
                         " * is not allowed for file specification",
                         "No match for A:MISSING.DBF",
                         "No match for A:.",
                     }));
}

TEST_F(FileCommands, ResetPopsTheDriveTextOnlyWhenGiven) {
  const int top = m->stack.top;
  push("B:");
  // Operand 0 takes the pushed text off the stack, so the top is back where it began. Operand 1,
  // below, leaves the text there.
  m->regs.operand = 0;
  op_reset(*m);
  EXPECT_EQ(m->stack.top, top);
  push("B:");
  m->regs.operand = 1;
  op_reset(*m);
  EXPECT_NE(m->stack.top, top);
}

TEST(FileCommandsOnTheHost, ThePrintersFileAndAnOpenFileUnderAnotherDriveAreLeftAlone) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/zev-files-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string printer = dir + "/OUT.PRN";
  // The unnamed stream is closed at the end of the statement, so the text is on disk before any
  // command looks at the file.
  std::ofstream(printer) << "printed";
  std::ofstream(dir + "/OTHER.PRN") << "other";
  const Bytes data = dbf_file(kFields, {});
  std::ofstream(dir + "/DATA.DBF", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  HeadlessPlatform p;
  // Settings hold plain pointers, so dir and printer must stay unchanged and outlive the platform.
  // C and D are given the same directory to reach one file under two names.
  p.settings().drive_dir['C' - 'A'] = dir.c_str();
  p.settings().drive_dir['D' - 'A'] = dir.c_str();
  p.settings().printer = printer.c_str();
  Machine m(p);
  vs_init(m.stack);
  m.default_drive = 'C';
  vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>("DATA"), 4);
  m.regs.operand = 1;
  op_use(m);
  vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>("D:DATA"), 6);
  op_delete_file(m);
  EXPECT_TRUE(std::filesystem::exists(dir + "/DATA.DBF")) << "C:DATA.DBF is open, and D: is the same directory";
  // The delete runs first and removes OTHER.PRN, which leaves the printer's file as the only match
  // for the rename.
  for (const char* command : {"delete", "rename"}) {
    vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>("?????.PRN"), 9);
    if (command[0] == 'r') {
      vs_push_value(m, tag::kChar, reinterpret_cast<const uint8_t*>("NEW"), 3);
      op_rename(m);
    } else {
      op_delete_file(m);
    }
    EXPECT_TRUE(std::filesystem::exists(printer)) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/OTHER.PRN")) << "deleted";
  // NEW would have received the default extension, so this is the name a wrongly allowed rename
  // would have made.
  EXPECT_FALSE(std::filesystem::exists(dir + "/NEW.DBF"));
  db_close_all(m);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zev::testing

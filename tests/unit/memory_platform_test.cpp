// The in-memory back end the fuzz targets and index tests stand on: names
// found whatever their drive, directory and case, the size limit, the
// read-only switch and directory search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace zev {
namespace {

using Bytes = MemoryPlatform::Bytes;

TEST(MemoryPlatform, OneFlatDirectoryWhateverTheDriveOrCase) {
  MemoryPlatform p;
  // The path is dropped and the case ignored: the checks below reach this file as CUST.DBF and as
  // b:Cust.Dbf.
  int h = p.file_create("C:\\DATA\\cust.dbf");
  ASSERT_GE(h, 0);
  EXPECT_EQ(p.file_write(h, "abcdef", 6), 6);
  EXPECT_EQ(p.file_close(h), 0);
  EXPECT_EQ(p.file_read(h, nullptr, 1), -1) << "a closed handle";
  EXPECT_TRUE(p.was_written("CUST.DBF"));

  h = p.file_open("b:Cust.Dbf", FileMode::Read);
  ASSERT_GE(h, 0);
  EXPECT_EQ(p.file_write(h, "x", 1), -1) << "opened for reading";
  EXPECT_EQ(p.file_truncate(h, 1), -1) << "opened for reading";
  EXPECT_EQ(p.file_seek(h, 4), 4);
  char buf[8] = {};
  // Six bytes less the four skipped leave two, so a read of eight comes back short. The buffer
  // starts zeroed, which ends the string for the comparison below.
  EXPECT_EQ(p.file_read(h, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(p.file_read(h, buf, sizeof buf), 0) << "at the end";
  p.file_close(h);

  EXPECT_EQ(p.file_open("C:", FileMode::Read), -1) << "no name";
  EXPECT_EQ(p.file_open("MISSING.DBF", FileMode::Read), -1);
  EXPECT_EQ(p.file_rename("cust.dbf", "NEW.DBF"), 0);
  EXPECT_FALSE(p.exists("CUST.DBF"));
  EXPECT_EQ(p.file("new.dbf"), Bytes({'a', 'b', 'c', 'd', 'e', 'f'}));
  // Asking for a file by name is enough to create it, empty, and this gives the rename below a
  // target that exists.
  p.file("OTHER.DBF");
  EXPECT_EQ(p.file_rename("NEW.DBF", "other.dbf"), -1) << "onto a file that exists";
  h = p.file_open("NEW.DBF", FileMode::ReadWrite);
  EXPECT_EQ(p.file_truncate(h, 4), 0);
  EXPECT_EQ(p.file("NEW.DBF"), Bytes({'a', 'b', 'c', 'd'}));
  p.file_close(h);
  EXPECT_EQ(p.file_delete("NEW.DBF"), 0);
  EXPECT_EQ(p.file_delete("NEW.DBF"), -1);
}

TEST(MemoryPlatform, FullDiskAndReadOnly) {
  MemoryPlatform p;
  p.file_limit = 10;
  int h = p.file_create("F.DAT");
  EXPECT_EQ(p.file_write(h, "12345678", 8), 8);
  // 8 + 3 = 11 passes the limit of 10. The write is refused whole; the two bytes that would fit
  // are not written.
  EXPECT_EQ(p.file_write(h, "abc", 3), -1) << "past the limit";
  EXPECT_EQ(p.file("F.DAT").size(), 8u) << "a failed write changes nothing";
  p.file_close(h);

  p.read_only = true;
  EXPECT_EQ(p.file_create("G.DAT"), -1);
  EXPECT_EQ(p.file_delete("F.DAT"), -1);
  EXPECT_EQ(p.file_rename("F.DAT", "H.DAT"), -1);
  // Opening for writing still succeeds under the switch; it is the write that fails.
  h = p.file_open("F.DAT", FileMode::ReadWrite);
  ASSERT_GE(h, 0);
  EXPECT_EQ(p.file_write(h, "x", 1), -1);
  EXPECT_EQ(p.file("F.DAT"), Bytes({'1', '2', '3', '4', '5', '6', '7', '8'}));
}

TEST(MemoryPlatform, SearchByPatternInNameOrder) {
  // The files are added as C, B, A but must be found in name order. The directory in a pattern is
  // ignored, and "?.*" takes one-letter names only, which leaves out LONGNAME.TEXT.
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"*.DBF", {"A.DBF", "C.DBF"}},
      {"C:\\SUB\\*.NDX", {"B.NDX"}},
      {"?.*", {"A.DBF", "B.NDX", "C.DBF"}},
      {"*.MEM", {}},
  };
  MemoryPlatform p;
  for (const char* name : {"C.DBF", "B.NDX", "A.DBF", "LONGNAME.TEXT"}) p.file(name).assign(3, 0);
  for (const Case& c : cases) {
    std::vector<std::string> found;
    DirSearch search;
    DirEntry entry;
    for (bool ok = p.find_first(c.pattern, search, entry); ok; ok = p.find_next(search, entry)) {
      found.push_back(entry.name);
      EXPECT_EQ(entry.size, 3u);
    }
    // The search is closed even when find_first found nothing, as with "*.MEM".
    p.find_close(search);
    EXPECT_EQ(found, c.found) << c.pattern;
  }
}

}  // namespace
}  // namespace zev

// The one place that reads the ZEV_* environment: which texts make a
// setting and which are settings not made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/host_settings.h"

namespace zev {
namespace {

// Sets the variables for one test and takes them away again.
struct Environment {
  explicit Environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      // The 1 replaces a value that already exists, so a variable set in the developer's shell
      // does not reach the test.
      setenv(name, value, 1);
      names.push_back(name);
    }
  }
  ~Environment() {
    for (const char* n : names) unsetenv(n);
  }
  // Pointers, not copies: the names must outlive the object, as the string literals used here do.
  std::vector<const char*> names;
};

TEST(HostSettings, DateTimeAndDriveTakeOnlyTheirForm) {
  struct Case {
    const char* date;
    const char* time;
    const char* drive;
    bool fixed_date, fixed_time;
    // Drives count from A as 0: "b" gives 1 and "Z:" gives 25. Text that names no drive leaves the
    // default, 2, which is C.
    int year, hour, current_drive;
  } cases[] = {
      {"1987-03-05", "13:04:59", "b", true, true, 1987, 13, 1},
      {"1987-03", "13:04", "", false, false, 0, 0, 2},          // missing parts
      {"1987-03-05x", "13:04:59 ", "9", false, false, 0, 0, 2},  // trailing text, no letter
      {"1987/03/05", "13.04.59", "Z:", false, false, 0, 0, 25},
  };
  for (const Case& c : cases) {
    // Built inside the loop, so one case's variables are gone before the next case sets its own.
    Environment env{{"ZEV_DATE", c.date}, {"ZEV_TIME", c.time}, {"ZEV_DRIVE", c.drive}};
    const HostSettings s = host_settings_from_env();
    EXPECT_EQ(s.fixed_date, c.fixed_date) << c.date;
    EXPECT_EQ(s.fixed_time, c.fixed_time) << c.time;
    if (c.fixed_date) {
      EXPECT_EQ(s.date.year, c.year);
      // The day and the second are written out because only the first case has a valid date and
      // time.
      EXPECT_EQ(s.date.day, 5);
    }
    if (c.fixed_time) {
      EXPECT_EQ(s.time.hour, c.hour);
      EXPECT_EQ(s.time.second, 59);
    }
    EXPECT_EQ(s.current_drive, c.current_drive) << c.drive;
  }
}

TEST(HostSettings, EmptyTextsAreSettingsNotMade) {
  Environment env{{"ZEV_DRIVE_C", "/tmp/c"}, {"ZEV_DRIVE_D", ""}, {"ZEV_PRINTER", ""},
                  {"ZEV_SCREEN", "out.txt"}, {"ZEV_KEYS", ""}};
  const HostSettings s = host_settings_from_env();
  EXPECT_STREQ(s.drive_dir['C' - 'A'], "/tmp/c");
  // A variable set to nothing reads as a null pointer, not as a pointer to an empty text.
  EXPECT_EQ(s.drive_dir['D' - 'A'], nullptr);
  EXPECT_EQ(s.printer, nullptr);
  EXPECT_STREQ(s.screen_dump, "out.txt");
  EXPECT_EQ(s.keys, nullptr);
}

}  // namespace
}  // namespace zev

// Reading the error reporter's message off the screen in unit tests: the
// status prompt is answered with Ctrl-C so the report does not scroll the
// message away, and a message that wraps is joined back into one line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/errors.h"
#include "platform/headless_platform.h"

namespace zev::testing {

// The screen's first non-empty lines, joined up to the blank line after
// them (a wrapped line fills its row; the dump drops its trailing blanks).
inline std::string reporter_message(const ScreenPages& pages) {
  static char buf[kScreenRows * (kScreenCols * 3 + 1)];
  int n = 0;
  pages.dump_displayed(buf, sizeof buf, &n);
  std::string screen(buf, n), message;
  size_t at = screen.find_first_not_of('\n');
  while (at != std::string::npos && at < screen.size() && screen[at] != '\n') {
    const size_t end_of_line = screen.find('\n', at);
    std::string line = screen.substr(at, end_of_line - at);
    at = end_of_line == std::string::npos ? end_of_line : end_of_line + 1;
    if (at < screen.size() && screen[at] != '\n') {
      int cells = 0;
      for (unsigned char b : line) cells += (b & 0xC0) != 0x80;
      line.append(cells < kScreenCols ? kScreenCols - cells : 0, ' ');
    }
    message += line;
  }
  return message;
}

// Runs f, which should end the run through the error reporter; returns the
// message, or "no error" when f returns.
template <class F>
std::string error_message_of(HeadlessPlatform& platform, F f) {
  char error[64];
  EXPECT_TRUE(platform.load_keys_text("{Ctrl-C}", error, sizeof error));
  try {
    f();
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, kExitError);
    return reporter_message(platform.snapshot());
  }
  return "no error";
}

}  // namespace zev::testing

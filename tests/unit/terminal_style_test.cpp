// Which colours and blink the terminal back end uses, from the environment
// a user's terminal sets.
#include "platform/terminal_style.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

TEST(TerminalStyle, ChosenFromTheEnvironment) {
  struct Case {
    const char *no_color, *colorterm, *term, *blink;
    ColourDepth depth;
    bool blinks;
  } cases[] = {
      {nullptr, nullptr, "xterm", nullptr, ColourDepth::k16, true},
      {nullptr, nullptr, nullptr, nullptr, ColourDepth::k16, true},
      {"", nullptr, "xterm-256color", nullptr, ColourDepth::k256, true},  // an empty NO_COLOR is not set
      {nullptr, nullptr, "tmux-256color", "off", ColourDepth::k256, false},
      {nullptr, "truecolor", "xterm-256color", nullptr, ColourDepth::kTrue, true},
      {nullptr, "24bit", "screen", "0", ColourDepth::kTrue, false},
      {nullptr, "yes", "screen", "on", ColourDepth::k16, true},
      {"1", "truecolor", "xterm-256color", nullptr, ColourDepth::kNone, true},
  };
  for (const Case& c : cases) {
    TerminalStyle s = terminal_style_from_env(c.no_color, c.colorterm, c.term, c.blink);
    EXPECT_EQ(s.depth, c.depth) << (c.term ? c.term : "no TERM") << " " << (c.colorterm ? c.colorterm : "");
    EXPECT_EQ(s.blink, c.blinks) << (c.blink ? c.blink : "no ZEV_BLINK");
  }
}

}  // namespace
}  // namespace zev

// The teletype screen driver: wrap, scroll, CR, LF, bell, backspace, and
// cursor placement by linear position.
#include <gtest/gtest.h>

#include <memory>

#include "console/screen_driver.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"

namespace zev {
namespace {

// The tests set the cursor and cells directly through the platform, call one driver function, and
// then compare the cursor and cells with what a teletype would leave. Most of them work on page 0,
// where a marker in the top left cell tells a scroll from a plain cursor move. The bell leaves no
// trace on the screen, so an override counts its calls.
class BellCounter : public HeadlessPlatform {
 public:
  int bells = 0;
  void console_bell() override { ++bells; }
};

// The platform packs a cursor into one number, row in the high byte and column in the low byte: 3
// * 256 + 5 is row 3, column 5. The helpers here look at page 0.
struct Teletype : ::testing::Test {
  std::unique_ptr<BellCounter> p = std::make_unique<BellCounter>();
  std::unique_ptr<Machine> m = std::make_unique<Machine>(*p);
  int row() { return p->scr_get_cursor(0) >> 8; }
  int col() { return p->scr_get_cursor(0) & 0xFF; }
  char at(int r, int c) { return static_cast<char>(p->screen().cells[0][r][c].ch); }
};

TEST_F(Teletype, WrapAndScrollAtTheLastCell) {
  struct Case {
    int row, col;
    int want_row, want_col;
    bool scrolled;
  } cases[] = {
      {24, 79, 24, 0, true},   // the last cell scrolls
      {23, 79, 24, 0, false},  // the end of another row only wraps
      {5, 10, 5, 11, false},
  };
  for (const Case& c : cases) {
    p->scr_clear();
    p->scr_set_cursor(0, 0, 0);
    p->scr_write_cell('m', 0x07, 0);  // marker in row 0
    p->scr_set_cursor(c.row, c.col, 0);
    scr_putc(*m, 'x');
    EXPECT_EQ(row(), c.want_row);
    EXPECT_EQ(col(), c.want_col);
    EXPECT_EQ(at(0, 0), c.scrolled ? ' ' : 'm');
    // After a scroll the character written at row 24 is found one row higher, at row 23.
    EXPECT_EQ(at(c.scrolled ? c.row - 1 : c.row, c.col), 'x');
  }
}

TEST_F(Teletype, LineFeedScrollsOnlyAtTheBottomAndKeepsTheColumn) {
  p->scr_set_cursor(0, 0, 0);
  p->scr_write_cell('m', 0x07, 0);
  p->scr_set_cursor(24, 7, 0);
  scr_putc(*m, '\r');
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 0);
  EXPECT_EQ(at(0, 0), 'm');  // CR never scrolls
  // The carriage return moved the cursor to column 0, so column 7 is set again to show that a line
  // feed keeps it.
  p->scr_set_cursor(24, 7, 0);
  scr_putc(*m, '\n');
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 7);
  EXPECT_EQ(at(0, 0), ' ');
  p->scr_set_cursor(3, 7, 0);
  scr_putc(*m, '\n');
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(col(), 7);
}

TEST_F(Teletype, BackspaceStepsBackAndBlanks) {
  p->scr_set_cursor(2, 0, 0);
  p->scr_write_cell('q', 0x07, 0);
  p->scr_set_cursor(1, 79, 0);
  p->scr_write_cell('w', 0x07, 0);
  p->scr_set_cursor(2, 0, 0);
  // From the start of row 2 the step goes back to the last column of row 1 and blanks the w there;
  // the q in the cell it left stays.
  scr_backspace(*m);
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(col(), 79);
  EXPECT_EQ(at(1, 79), ' ');
  EXPECT_EQ(at(2, 0), 'q');
  p->scr_set_cursor(0, 0, 0);
  // At the top left there is no earlier cell, so the cursor stays.
  scr_backspace(*m);
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
}

TEST_F(Teletype, BellSoundsAndDrawsNothing) {
  p->scr_set_cursor(6, 12, 0);
  scr_putc(*m, 0x07);
  EXPECT_EQ(p->bells, 1);
  EXPECT_EQ(row(), 6);
  EXPECT_EQ(col(), 12);
  EXPECT_EQ(at(6, 12), ' ');
}

TEST_F(Teletype, WritesGoToTheWorkingPageInTheCurrentAttribute) {
  m->console.working_page = 1;
  m->console.current_attr = 0x1E;
  // Parks the cursor of page 0 at 0, so the last check can show that writing to page 1 did not
  // move it.
  p->scr_set_cursor(0, 0, 0);
  p->scr_set_cursor(3, 4, 1);
  scr_putc(*m, 'z');
  EXPECT_EQ(p->screen().cells[1][3][4].ch, 'z');
  EXPECT_EQ(p->screen().cells[1][3][4].attr, 0x1E);
  EXPECT_EQ(p->scr_get_cursor(1), 3 * 256 + 5);
  EXPECT_EQ(p->scr_get_cursor(0), 0);
}

TEST_F(Teletype, LocateSplitsALinearPositionIntoRowAndColumn) {
  // 165 is two rows of 80 and 5 more; counted from row 2 that gives row 4, column 5.
  scr_locate(*m, 2, 165);
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(col(), 5);
}

}  // namespace
}  // namespace zev

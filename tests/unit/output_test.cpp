// The output channels: mask routing and its order, the printer with its
// margin, EJECT, the fill byte, the alternate file and its failures, the
// value display, SET COLOR, SET MARGIN TO, device routing and zero_pad.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "console/alternate_file.h"
#include "console/output.h"
#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/fault_platform.h"
#include "platform/headless_platform.h"
#include "values/value_stack.h"

namespace zev {
namespace {

// Keeps the printer's bytes and logs, in order, cell writes (S), printer
// bytes (P) and file writes (F).
class Recorder : public HeadlessPlatform {
 public:
  // The log gets one letter per call, not per byte: a whole block handed to file_write adds a
  // single F. Both strings grow until a test clears them.
  std::string printer, log;
  // The byte is kept here and not passed on to the base class, unlike the cell and file writes
  // below, which are logged and then carried out, so that row() and file() can read their effect.
  void printer_out(uint8_t b) override {
    printer.push_back(static_cast<char>(b));
    log += 'P';
  }
  void scr_write_cell(uint8_t ch, uint8_t attr, int page) override {
    log += 'S';
    HeadlessPlatform::scr_write_cell(ch, attr, page);
  }
  int32_t file_write(int h, const void* b, uint32_t n) override {
    log += 'F';
    return HeadlessPlatform::file_write(h, b, n);
  }
};

// Each test gets a new directory as drive A and a machine whose platform calls go through the
// fault layer to the recorder. The order of the members matters: fault refers to rec and the
// machine refers to fault, so each must be built after, and destroyed before, the one it uses.
struct Output : ::testing::Test {
  std::string dir;
  Recorder rec;
  FaultPlatform fault{rec};
  std::unique_ptr<Machine> m = std::make_unique<Machine>(fault);

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zev-output-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    rec.settings().drive_dir[0] = dir.c_str();
    vs_init(m->stack);
    // Drive A goes with drive_dir[0] above: a name given without a drive becomes, for example,
    // A:ONE.TXT and is found as ONE.TXT in the test's directory.
    m->default_drive = 'A';
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
  }

  // Reads what is on disk, not what still waits in the alternate buffer, so tests close the file
  // or write it back first. A file that does not exist reads as an empty string.
  std::string file(const char* name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(const char* name) { return std::filesystem::exists(dir + "/" + name); }
  // One row of page 0 without its trailing blanks. On a blank row find_last_not_of gives npos, and
  // npos + 1 wraps to 0, so the result is the empty string.
  std::string row(int r) {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(rec.screen().cells[0][r][c].ch);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string report() const {
    static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    rec.snapshot().dump_displayed(buffer, sizeof buffer, &n);
    return std::string(buffer, n);
  }
  // The zeroed buffer of 32 bytes ends the name, which may therefore have at most 31 characters.
  // An empty name closes the current file and opens none.
  void open_alternate(const char* name) {
    uint8_t text[32] = {};
    std::strcpy(reinterpret_cast<char*>(text), name);
    alt_open(*m, text);
  }
  void push_text(const char* s) {
    vs_push_value(*m, tag::kChar, reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s)));
  }
  // Runs f and gives the status of the RunEnd it throws, or -1 when f returns normally, so a test
  // that expects an error also fails when no error comes. Other exceptions pass through to the
  // test framework.
  template <typename F>
  int run_end_of(F f) {
    try {
      f();
    } catch (const RunEnd& e) {
      return e.status;
    }
    return -1;
  }
};

TEST_F(Output, EachMaskReachesItsChannelsScreenPrinterAlternateInThatOrder) {
  // Indexed by the mask: bit 0 is the alternate file, bit 1 the printer, bit 2 the screen. Mask 6,
  // for example, expects S and then P.
  const char* want[8] = {"", "F", "P", "PF", "S", "SF", "SP", "SPF"};
  for (uint16_t mask = 0; mask < 8; ++mask) {
    open_alternate("chan");
    // One byte short of a whole block, so that the alternate file's write
    // shows where the file came in the order.
    m->console.alt_fill = kAltBlockSize - 1;
    // Set directly, without the flags, and after the file is opened, since opening one takes the
    // alternate channel out of the mask.
    m->console.mask = mask;
    // Cleared this late because closing the file at the end of the previous pass writes a block
    // too, which would leave an F in the log.
    rec.log.clear();
    rec.printer.clear();
    out_char(*m, 'x');
    EXPECT_EQ(rec.log, want[mask]) << mask;
    EXPECT_EQ(rec.printer, (mask & channel::kPrinter) ? "x" : "") << mask;
    alt_close(*m);
  }
}

TEST_F(Output, PrinterSendsFFAsZeroAndTheMarginAfterEveryLineFeed) {
  m->console.printer_margin = 3;
  for (char c : std::string("a\xFF\r\nb\rc\n")) prn_putc(*m, static_cast<uint8_t>(c));
  // The length is given because the zero byte would otherwise end the string: 14 is a, zero, CR,
  // LF, three blanks, b, CR, c, LF and three blanks. The CR between b and c brings no margin, as
  // no line feed goes with it.
  EXPECT_EQ(rec.printer, std::string("a\0\r\n   b\rc\n   ", 14));
}

TEST_F(Output, FFShowsOnTheScreenButReachesPrinterAndFileAsZero) {
  open_alternate("ff");
  flag_set(*m, flag::kPrint);
  flag_set(*m, flag::kAlternate);
  out_char(*m, 0xFF);
  EXPECT_EQ(rec.screen().cells[0][0][0].ch, 0xFF);
  EXPECT_EQ(rec.printer, std::string(1, '\0'));
  alt_close(*m);
  // The text is the single byte 0, so the end mark follows at index 1. The length of 2 keeps the
  // zero byte in the expected string.
  EXPECT_EQ(file("FF.TXT").substr(0, 2), std::string("\0\x1A", 2));
}

TEST_F(Output, EjectSendsNothingOnlyWithPrintOffAndScreenFormatOn) {
  struct Case {
    bool print, screen_format;
    const char* sent;
  } cases[] = {
      {false, true, ""},
      {true, true, "\r\f"},
      {false, false, "\r\f"},
      {true, false, "\r\f"},
  };
  for (const Case& c : cases) {
    rec.printer.clear();
    // The margin, line and column start at values other than zero, so that a margin sent by
    // mistake or a missing reset would show. The expected \r\f has no blanks after it.
    m->console.printer_margin = 4;
    m->console.printer_line = 7;
    m->console.printer_col = 9;
    c.print ? flag_set(*m, flag::kPrint) : flag_clear(*m, flag::kPrint);
    c.screen_format ? flag_set(*m, flag::kScreenFormat) : flag_clear(*m, flag::kScreenFormat);
    prn_eject(*m);
    EXPECT_EQ(rec.printer, c.sent) << c.print << c.screen_format;
    bool ejected = *c.sent != 0;
    EXPECT_EQ(m->console.printer_line, ejected ? 0 : 7);
    EXPECT_EQ(m->console.printer_col, ejected ? 0 : 9);
  }
}

TEST_F(Output, FillByteGoesToEachDeviceWhoseFlagIsOn) {
  open_alternate("fill");
  m->console.printer_margin = 2;
  flag_set(*m, flag::kPrint);
  flag_set(*m, flag::kAlternate);
  // The operand is the number of fill bytes, two here. It stays set for the second call further
  // down.
  m->regs.operand = 2;
  op_fill_byte(*m);
  EXPECT_EQ(row(0), "\xFF\xFF");
  EXPECT_EQ(rec.printer, "\xFF\xFF");  // untranslated, no margin
  EXPECT_EQ(m->console.alt_fill, 2);
  // The file's copy of the fill byte is translated from FF to 0, while the screen and the printer
  // receive FF itself.
  EXPECT_EQ(m->console.alt_buffer[0], 0);

  // The flags decide, not the mask: with the console off nothing reaches
  // the screen, and a set alternate flag without a file stores nothing.
  alt_close(*m);
  flag_clear(*m, flag::kConsole);
  flag_clear(*m, flag::kPrint);
  flag_set(*m, flag::kAlternate);
  rec.log.clear();
  op_fill_byte(*m);
  EXPECT_EQ(rec.log, "");
  EXPECT_EQ(m->console.alt_fill, 0);
}

TEST_F(Output, AlternateFileIsWholeBlocksEndingInTheEndMark) {
  struct Case {
    int count;
    size_t length;
    size_t end_mark;
  } cases[] = {
      {10, 512, 10},
      {511, 512, 511},  // the mark fills the block: no further write
      {512, 1024, 512},
      {0, 512, 0},
  };
  for (const Case& c : cases) {
    open_alternate("blocks");
    for (int i = 0; i < c.count; ++i) alt_putc(*m, static_cast<uint8_t>('a' + i % 26));
    alt_close(*m);
    std::string f = file("BLOCKS.TXT");
    // An ASSERT and not an EXPECT, because the lines below index into the string and must not run
    // on one that is too short. With 512 characters the first block is full, so the mark opens a
    // second one and the length is 1024.
    ASSERT_EQ(f.size(), c.length) << c.count;
    EXPECT_EQ(f[c.end_mark], '\x1A') << c.count;
    // With no characters the index below would be -1. For 512 the last letter is 'a' + 511 % 26,
    // that is 'a' + 17, an r.
    if (c.count > 0) {
      EXPECT_EQ(f[c.count - 1], static_cast<char>('a' + (c.count - 1) % 26));
    }
    EXPECT_EQ(m->console.alt_handle, kNoFile);
    EXPECT_EQ(m->console.alt_fill, 0);
  }
}

TEST_F(Output, TheLastBlockAfterTheEndMarkHoldsOnlyEndMarks) {
  // The buffer still holds the text of the block before, or of an earlier
  // file of the run: none of it may reach the last block after the mark.
  auto letters = [this](int count) {
    // The letters start again at A on each call, so a later call's text can be told from what the
    // buffer held before.
    for (int i = 0; i < count; ++i) alt_putc(*m, static_cast<uint8_t>('A' + i % 26));
  };
  const std::string marks(512, '\x1A');

  open_alternate("shrink");
  letters(515);  // 512 = 19 * 26 + 18: the second block opens with STU
  alt_close(*m);
  std::string f = file("SHRINK.TXT");
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(f.substr(512), "STU" + marks.substr(3));

  open_alternate("later");  // the buffer still holds SHRINK's first block
  letters(2);
  alt_close(*m);
  EXPECT_EQ(file("LATER.TXT"), "AB" + marks.substr(2));

  // A write-back before a wait puts the block on disk as closing would;
  // more text then overwrites its marks and closing ends it again.
  open_alternate("wait");
  letters(515);
  // The write-back must leave the file open with its three pending bytes still counted. The two
  // letters that follow then land at offsets 515 and 516, and closing rewrites the same block
  // instead of adding a third.
  alt_write_back(*m);
  f = file("WAIT.TXT");
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(f.substr(512), "STU" + marks.substr(3));
  letters(2);
  alt_close(*m);
  f = file("WAIT.TXT");
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(f.substr(512), "STUAB" + marks.substr(5));
}

TEST_F(Output, SetAlternateToNamesClosesAndWaitsForSetAlternateOn) {
  open_alternate("one");
  EXPECT_STREQ(m->console.alt_name, "A:ONE.TXT");
  flag_set(*m, flag::kAlternate);
  EXPECT_EQ(m->console.mask, channel::kScreen | channel::kAlternate);
  out_string(*m, "abc");

  // Opening a second file first finishes the one that is open, which is why ONE.TXT already ends
  // in its mark below. The flag goes off as well, so output reaches the new file only after it is
  // set again. A name with an extension keeps it; one without gets .TXT.
  open_alternate("two.prn");
  EXPECT_STREQ(m->console.alt_name, "A:TWO.PRN");
  EXPECT_FALSE(flag_test(*m, flag::kAlternate));
  EXPECT_EQ(m->console.mask, channel::kScreen);
  EXPECT_EQ(file("ONE.TXT").substr(0, 4), "abc\x1A");
  EXPECT_TRUE(exists("TWO.PRN"));

  open_alternate("");
  EXPECT_EQ(m->console.alt_handle, kNoFile);
  // Nothing was written to this file, yet closing it still puts out one block of end marks.
  EXPECT_EQ(file("TWO.PRN").size(), 512u);
}

TEST_F(Output, SetAlternateToTruncatesAnExistingFile) {
  // The temporary stream is destroyed at the end of this statement, so the 2000 bytes are on disk
  // before the file is opened again. They span more than one block, so leftovers would show in the
  // length.
  std::ofstream(dir + "/OLD.TXT") << std::string(2000, 'z');
  open_alternate("old");
  alt_putc(*m, 'k');
  alt_close(*m);
  EXPECT_EQ(file("OLD.TXT"), "k" + std::string(511, '\x1A'));
}

TEST_F(Output, AlternateFileFailuresAreErrorsWithTheName) {
  struct Case {
    FaultPlatform::Kind kind;
    int chars;  // written before the close
    const char* message;
  } cases[] = {
      {FaultPlatform::Kind::Create, 0, "Error creating file :  A:BAD.TXT !"},
      {FaultPlatform::Kind::Write, 600, "Error writing file  : A:BAD.TXT !"},
      {FaultPlatform::Kind::Write, 5, "Error writing file  : A:BAD.TXT !"},
      {FaultPlatform::Kind::Close, 5, "Error closing file  : A:BAD.TXT !"},
  };
  for (const Case& c : cases) {
    // Each case has its own platform and machine, since the error ends the run partway and its
    // state must not reach the next case.
    Recorder r;
    FaultPlatform f(r);
    Machine mm(f);
    vs_init(mm.stack);
    mm.default_drive = 'A';
    f.fail(c.kind, 1);
    int status = run_end_of([&] {
      uint8_t name[] = "bad";
      alt_open(mm, name);
      flag_set(mm, flag::kAlternate);
      // With 600 characters the write fails here, when the 512th fills the block. With 5 nothing
      // is written until alt_close, so the same message is then raised from there. When creating
      // fails, alt_open has already ended the run and this loop is not reached.
      for (int i = 0; i < c.chars; ++i) out_char(mm, 'q');
      alt_close(mm);
    });
    EXPECT_EQ(status, kExitError) << c.message;
    static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    r.snapshot().dump_displayed(buffer, sizeof buffer, &n);
    EXPECT_NE(std::string(buffer, n).find(c.message), std::string::npos) << std::string(buffer, n);
    // Nothing is left open for the end of the run to close again.
    EXPECT_EQ(mm.console.alt_handle, kNoFile);
    EXPECT_EQ(mm.console.mask & channel::kAlternate, 0);
  }
}

TEST_F(Output, DisplayShowsEachTypeAndASpaceAfterUnlessRaw) {
  // The packed contents are split into two literals because a hex escape takes in all the hex
  // digits after it: "\x82" followed directly by 1250 would be read as one escape. The headers 82
  // 82 stand for two decimals and two whole digits, so 1250 is 12.50.
  struct Case {
    uint8_t tag;
    const char* content;
    bool raw;
    const char* shown;
  } cases[] = {
      {tag::kChar, "abc", false, "abc "},
      {tag::kChar, "abc", true, "abc"},
      {tag::kLogical, "T", false, ".T. "},
      {tag::kLogical, "y", false, ".T. "},
      {tag::kLogical, "F", true, ".F."},
      {tag::kLogical, "?", false, ".F. "},
      {tag::kPacked, "\x82\x82" "1250", false, " 12.50 "},
      {tag::kPacked, "\x82\x80" "05", true, " 0.05"},
      {tag::kPacked, "\xC1\x81" "75", false, " -7.5 "},
      // A field image is shown formatted to its own width and decimals; the
      // raw flag shows it as stored.
      {tag::kNumberText, "007", false, "   7 "},
      {tag::kNumberText, "007", true, " 007"},
      {tag::kNumberText, "  -1.50", false, "   -1.50 "},
  };
  int r = 0;
  for (const Case& c : cases) {
    c.raw ? flag_set(*m, flag::kRaw) : flag_clear(*m, flag::kRaw);
    rec.scr_set_cursor(r, 0, 0);
    vs_push_value(*m, c.tag, reinterpret_cast<const uint8_t*>(c.content),
                  static_cast<int>(std::strlen(c.content)));
    op_display_value(*m);
    // The low byte of the cursor is the column. As each case starts at column 0, it equals the
    // whole length shown, including the space after the value, which row() cuts off and the next
    // check cannot see.
    EXPECT_EQ(rec.scr_get_cursor(0) & 0xFF, static_cast<int>(std::strlen(c.shown))) << c.shown;
    EXPECT_EQ(row(r), std::string(c.shown).substr(0, std::string(c.shown).find_last_not_of(' ') + 1));
    ++r;
  }
}

TEST_F(Output, DisplayOfAnUndefinedOrErrorValueIsError10) {
  for (uint8_t t : {tag::kUndefined, tag::kError}) {
    Recorder r;
    // A new machine for each tag, because the error ends the run.
    Machine mm(r);
    vs_init(mm.stack);
    vs_push_value(mm, t, reinterpret_cast<const uint8_t*>("X"), 1);
    EXPECT_EQ(run_end_of([&] { op_display_value(mm); }), kExitError);
    static char buffer[kScreenRows * (kScreenCols * 3 + 1)];
    int n = 0;
    r.snapshot().dump_displayed(buffer, sizeof buffer, &n);
    EXPECT_NE(std::string(buffer, n).find("Either syntax error in expression"), std::string::npos);
  }
}

TEST_F(Output, CharacterOutputPrintsItsOperandAnd13AsANewLine) {
  flag_set(*m, flag::kPrint);
  for (uint16_t c : {0x68, 0x69, 13, 0xFF}) {
    m->regs.operand = c;
    op_out_char(*m);
  }
  // Five bytes: h, i, CR and LF for the operand 13, and 0 for FF. The screen shows that last byte
  // untranslated on the next row.
  EXPECT_EQ(rec.printer, std::string("hi\r\n\0", 5));
  EXPECT_EQ(row(0), "hi");
  EXPECT_EQ(row(1), "\xFF");
}

TEST_F(Output, SetColorTakesNoneOneOrTwoValues) {
  struct Value {
    bool number;
    uint16_t n;
  };
  // With two values the one beneath sets the enhanced attribute and the top one the normal
  // attribute; a single value sets the enhanced one. A value that is not a number leaves its
  // attribute as it was, but the current attribute still becomes the normal one.
  struct Case {
    int operand;
    Value beneath, top;  // only `top` is pushed for operand 1
    uint8_t normal, enhanced, current;
  } cases[] = {
      {0, {}, {}, 0x1E, 0x4F, 0x70},  // nothing changes, not even the current
      {1, {}, {true, 0x1F}, 0x1E, 0x1F, 0x1E},
      {1, {}, {false, 0}, 0x1E, 0x4F, 0x1E},
      {2, {true, 0x70}, {true, 0x17}, 0x17, 0x70, 0x17},
      {2, {false, 0}, {true, 0x17}, 0x17, 0x4F, 0x17},
      {2, {true, 0x02}, {false, 0}, 0x1E, 0x02, 0x1E},
  };
  for (const Case& c : cases) {
    // Three different starting values, so that each expected result shows which attribute it came
    // from.
    m->console.normal_attr = 0x1E;
    m->console.enhanced_attr = 0x4F;
    m->console.current_attr = 0x70;
    auto push = [&](const Value& v) { v.number ? vs_push_unsigned(*m, v.n) : push_text("x"); };
    if (c.operand == 2) push(c.beneath);
    if (c.operand >= 1) push(c.top);
    m->regs.operand = static_cast<uint16_t>(c.operand);
    op_set_color(*m);
    EXPECT_EQ(m->console.normal_attr, c.normal) << c.operand;
    EXPECT_EQ(m->console.enhanced_attr, c.enhanced) << c.operand;
    EXPECT_EQ(m->console.current_attr, c.current) << c.operand;
    // Values that are not numbers must be popped too.
    EXPECT_EQ(m->stack.top, 0);
  }
  // The screen is then written in the normal attribute.
  scr_putc(*m, 'a');
  EXPECT_EQ(rec.screen().cells[0][0][0].attr, 0x1E);
}

TEST_F(Output, SetMarginTakesTheLowSixteenBitsOfTheNumber) {
  const uint8_t big[] = {0x80, 0x85, '6', '5', '5', '4', '1'};  // 65541
  vs_push_value(*m, tag::kPacked, big, sizeof big);
  op_set_margin(*m);
  // 65541 is 65536 + 5, so the low sixteen bits are 5.
  EXPECT_EQ(m->console.printer_margin, 5);
  const uint8_t cut[] = {0x82, 0x81, '2', '9', '9'};  // 2.99
  vs_push_value(*m, tag::kPacked, cut, sizeof cut);
  op_set_margin(*m);
  // The decimals are cut off, not rounded: 2.99 gives 2.
  EXPECT_EQ(m->console.printer_margin, 2);

  Recorder r;
  Machine mm(r);
  vs_init(mm.stack);
  // Text is an error even when it holds a digit; it is not converted.
  vs_push_value(mm, tag::kChar, reinterpret_cast<const uint8_t*>("5"), 1);
  EXPECT_EQ(run_end_of([&] { op_set_margin(mm); }), kExitError);
}

TEST_F(Output, SayGoesToTheScreenOrAsOrdinaryOutputToThePrinter) {
  open_alternate("say");
  flag_set(*m, flag::kAlternate);
  uint16_t flags_before = m->flags.word, mask_before = m->console.mask;

  say_string(*m, "ab");
  EXPECT_EQ(row(0), "ab");
  EXPECT_EQ(m->console.at_col, 2);
  EXPECT_EQ(rec.printer, "");

  flag_clear(*m, flag::kScreenFormat);
  // Taken again because flag_clear has just changed the word. The mask is still compared with its
  // earlier value, so clearing this flag must not alter it either.
  flags_before = m->flags.word;
  m->console.printer_margin = 1;
  say_string(*m, "c\r\n");
  EXPECT_EQ(rec.printer, "c\r\n ");
  EXPECT_EQ(m->console.printer_col, 1);  // printable bytes only
  EXPECT_EQ(row(0), "ab");
  // Sending the text to the printer must not leave the flags or the mask changed for the output
  // that follows.
  EXPECT_EQ(m->flags.word, flags_before);
  EXPECT_EQ(m->console.mask, mask_before);
  alt_close(*m);
  // The file starts with c: the "ab" shown on the screen earlier did not go to it, though the
  // alternate flag was on, while the text sent to the printer did.
  EXPECT_EQ(file("SAY.TXT").substr(0, 4), "c\r\n\x1A");
}

TEST_F(Output, EraseBlanksTheScreenAndHomesCursorAndAtPosition) {
  out_string(*m, "some text");
  m->console.at_row = 5;
  m->console.at_col = 6;
  m->stack.get_low = kValueStackSize - 20;  // as if GETs were pending
  op_erase(*m);
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(rec.scr_get_cursor(0), 0);
  EXPECT_EQ(m->console.at_row, 0);
  EXPECT_EQ(m->console.at_col, 0);
  // Erasing drops the pending GETs by moving their lower bound back to the last index of the
  // stack.
  EXPECT_EQ(m->stack.get_low, kValueStackSize - 1);
  EXPECT_EQ(rec.screen().cells[0][0][0].attr, 0x0F);
}

TEST(ZeroPad, PadsToTheWidthButNeverCuts) {
  struct Case {
    uint32_t value;
    int width;
    const char* want;
  } cases[] = {
      {7, 5, "00007"}, {123456, 5, "123456"}, {0, 3, "000"},
      {0, 0, "0"},     {42, -1, "42"},        {4294967295u, 12, "004294967295"},
  };
  for (const Case& c : cases) {
    // Room for the longest case, twelve digits and the end of the string. A width below the number
    // of digits, zero or negative included, adds no zeros: 123456 at width 5 stays whole.
    char buffer[16];
    EXPECT_STREQ(zero_pad(c.value, buffer, c.width), c.want);
  }
}

}  // namespace
}  // namespace zev

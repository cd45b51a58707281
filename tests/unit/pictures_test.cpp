// The PICTURE formatters of @ ... SAY, as a table of picture, value and the
// text shown; and the editor's key codes for extended keys.
#include <gtest/gtest.h>

#include <string>

#include "console/forms/key_codes.h"
#include "console/forms/pictures.h"
#include "platform/bios_keys.h"
#include "values/decimal.h"

namespace zev {
namespace {

// Runs the console formatters over tables of cases, each row giving the input and the exact
// result. Number pictures go through this helper: the text is parsed into a DecNumber, pic_number
// fills the buffer, and the count it returns must equal the picture's length. The string is built
// from that count, so no terminator is needed. Character pictures and key codes are called
// straight from their tests.
std::string number_through(const char* picture, const char* number) {
  char scratch[kDecBufferSize];
  DecNumber x;
  EXPECT_EQ(dec_parse(reinterpret_cast<const uint8_t*>(number), scratch, x), DecStatus::Ok);
  uint8_t out[kPictureMax + 1];
  const int n = pic_number(reinterpret_cast<const uint8_t*>(picture), x, out);
  EXPECT_EQ(n, static_cast<int>(std::string(picture).size()));
  return std::string(reinterpret_cast<char*>(out), n);
}

TEST(PicNumber, FillsThePictureFromTheNumber) {
  struct Case {
    const char* picture;
    const char* number;
    const char* shown;
  };
  // The picture fixes the width, so digits that do not fit are lost from the left: 12345 in 999
  // shows 345, and -1234 in 9,999 loses its sign. Unused leading places, commas included, take the
  // fill: 34.5 in $$$,$$9.99 gives five dollar signs, then 34.50.
  const Case cases[] = {
      {"999.99", "12.5", " 12.50"},
      {"9,999.99", "1234.5", "1,234.50"},
      {"9,999.99", "34.5", "   34.50"},
      {"$$$,$$9.99", "34.5", "$$$$$34.50"},
      {"***,**9.99", "1234.5", "**1,234.50"},
      {"999", "12345", "345"},
      {"999", "-123", "123"},
      {"9,999", "-234", " -234"},
      {"9,999", "-1234", "1,234"},
      {"99,999", "-1234", "-1,234"},
      {"99999", "-12", "  -12"},
      {"999", "0", "  0"},
      {"999", "7.9", "  7"},        // decimals beyond the picture are cut
      {"99.9", "3.14159", " 3.1"},
      {"##9.9", "5", "  5.0"},
      {"999.", "123", "123."},      // a point with no decimals after it
      {"999.", "5", "  5."},
      {"(999)", "42", "( 42)"},     // other characters show themselves
      {"999", "123456", "***"},     // far too wide: the formatter's stars
      {"9,999", "1234567", "*,***"},
      {"", "5", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(number_through(c.picture, c.number), c.shown) << c.picture << " " << c.number;
}

TEST(PicChar, TakesTextPositionsAndShowsTheRest) {
  struct Case {
    const char* picture;
    const char* text;
    const char* shown;
  };
  // Text and picture advance together, so a literal uses up the character under it: in 999-99 the
  // hyphen covers the 4 of 12345, the 5 follows and the last place is blank. A letter under 9 also
  // leaves a blank.
  const Case cases[] = {
      {"X9X", "abc", "a c"},
      {"XX-X", "abc", "ab- "},
      {"999-99", "12345", "123-5 "},
      {"!!AX", "abcd", "!!Ad"},  // A and ! are shown as themselves on output
      {"XXXXX", "ab", "ab   "},
      {"#9", "7x", "7 "},
      {"", "abc", ""},
  };
  for (const Case& c : cases) {
    uint8_t out[kPictureMax + 1];
    const int n = pic_char(reinterpret_cast<const uint8_t*>(c.picture), reinterpret_cast<const uint8_t*>(c.text), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.shown) << c.picture << " " << c.text;
  }
}

TEST(KeyCode, ExtendedKeysByScanCode) {
  struct Case {
    BiosKey key;
    uint8_t code;
  };
  // Ctrl adds 0x20 to a cursor key's code, so Left goes from 0x8B to 0xAB. An Alt letter is its
  // ASCII code plus 0x80: Q is 0x51 and gives 0xD1. A zero key counts as Enter, and scan codes
  // without a meaning give 0.
  const Case cases[] = {
      {key::kEnter, 0x0D},       {key::kBackspace, 0x08},  {0x0000, 0x0D},
      {key::kShiftTab, 0x8F},    {key::kHome, 0x8A},       {key::kUp, 0x8D},
      {key::kPgUp, 0x9A},        {key::kLeft, 0x8B},       {key::kRight, 0x9B},
      {key::kEnd, 0x8C},         {key::kDown, 0x8E},       {key::kPgDn, 0x9C},
      {key::kIns, 0x9D},         {key::kDel, 0x9E},        {key::f(1), 0x80},
      {key::f(10), 0x89},        {key::shift_f(1), 0x90},  {key::ctrl_f(10), 0xA9},
      {key::alt_f(3), 0xE2},     {key::kCtrlLeft, 0xAB},   {key::kCtrlRight, 0xBB},
      {key::kCtrlEnd, 0xAC},     {key::kCtrlPgDn, 0xBC},   {key::kCtrlHome, 0xAA},
      {key::kCtrlPgUp, 0xBA},    {0x7800, 0xB1},           {0x8100, 0xB0},
      {0x8200, 0xBD},            {0x8300, 0xBE},           {0x7200, 0xAE},
      {bios_alt_letter('Q'), 0xD1}, {bios_alt_letter('W'), 0xD7}, {bios_alt_letter('H'), 0xC8},
      {bios_alt_letter('L'), 0xCC}, {bios_alt_letter('Z'), 0xDA}, {bios_alt_letter('M'), 0xCD},
      {0x4C00, 0x00},            {0x0100, 0x00},           {0xFF00, 0x00},
      {bios_ctrl_letter('W'), 0x17}, {bios_key_for_char('a'), 'a'},
  };
  for (const Case& c : cases) EXPECT_EQ(key_code(c.key), c.code) << std::hex << c.key;
}

}  // namespace
}  // namespace zev

// Attribute bytes as terminal colours: the VGA palette of the 16 PC colours,
// their nearest places in the 16-colour, 256-colour and true-colour sets.
#include "platform/terminal_style.h"

#include <cstdio>
#include <cstring>

namespace zev {

namespace {

struct Rgb {
  int r, g, b;
};
// The 16 PC colours as a VGA shows them: black, blue, green, cyan, red,
// magenta, brown, light grey, then their bright forms (brown becomes yellow).
constexpr Rgb kPalette[16] = {{0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                              {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                              {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                              {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// ANSI colour number of each dark PC colour (ANSI orders them black, red,
// green, yellow, blue, magenta, cyan, white); the bright ones use the
// bright ANSI range.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Nearest fixed entry of the 256-colour set for each PC colour: the 6 x 6 x
// 6 cube (levels 0, 95, 135, 175, 215, 255) or the grey ramp. The first 16
// entries are not used: terminals let users change them.
constexpr int k256Colour[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

constexpr int luma(int colour) {
  return 299 * kPalette[colour].r + 587 * kPalette[colour].g + 114 * kPalette[colour].b;
}

bool text_is(const char* value, const char* a, const char* b = nullptr) {
  return value && (std::strcmp(value, a) == 0 || (b && std::strcmp(value, b) == 0));
}

int background_of(const TerminalStyle& style, uint8_t attr) {
  return (attr >> 4) & (style.blink ? 7 : 15);
}

bool blinks(const TerminalStyle& style, uint8_t attr) { return style.blink && (attr & 0x80); }

// Without colours a cell is reverse video when its background is lighter
// than its text (as a monochrome display shows 70h), and so is an input
// field unless fields have the start-up normal attribute (then the program
// asked for fields that do not stand out).
bool reversed(const TerminalStyle& style, uint8_t attr, uint8_t field_attr) {
  if (attr == field_attr && field_attr != 0x07) return true;
  return luma(background_of(style, attr)) > luma(attr & 0x0F);
}

}  // namespace

TerminalStyle terminal_style_from_env(const char* no_color, const char* colorterm, const char* term,
                                      const char* blink) {
  TerminalStyle style;
  if (no_color && *no_color) {
    style.depth = ColourDepth::kNone;
  } else if (text_is(colorterm, "truecolor", "24bit")) {
    style.depth = ColourDepth::kTrue;
  } else if (term && std::strstr(term, "256col")) {
    style.depth = ColourDepth::k256;
  }
  style.blink = !text_is(blink, "off", "0");
  return style;
}

int terminal_style_key(const TerminalStyle& style, uint8_t attr, uint8_t field_attr) {
  if (style.depth == ColourDepth::kNone)
    return (reversed(style, attr, field_attr) ? 1 : 0) | (blinks(style, attr) ? 2 : 0) | (attr & 0x08 ? 4 : 0);
  return attr;
}

int terminal_sgr(const TerminalStyle& style, uint8_t attr, uint8_t field_attr, char* out) {
  const char* blink = blinks(style, attr) ? ";5" : "";
  const int fg = attr & 0x0F, bg = background_of(style, attr);
  switch (style.depth) {
    case ColourDepth::kNone:
      // Intensity is not a colour: bright text stays bold, as a monochrome
      // display shows it.
      return std::snprintf(out, kMaxSgrLength, "\x1b[0%s%s%sm", attr & 0x08 ? ";1" : "",
                           reversed(style, attr, field_attr) ? ";7" : "", blink);
    case ColourDepth::k16:
      return std::snprintf(out, kMaxSgrLength, "\x1b[0;%d;%d%sm", (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7],
                           (bg & 8 ? 100 : 40) + kAnsiColour[bg & 7], blink);
    case ColourDepth::k256:
      return std::snprintf(out, kMaxSgrLength, "\x1b[0;38;5;%d;48;5;%d%sm", k256Colour[fg], k256Colour[bg], blink);
    case ColourDepth::kTrue:
      return std::snprintf(out, kMaxSgrLength, "\x1b[0;38;2;%d;%d;%d;48;2;%d;%d;%d%sm", kPalette[fg].r,
                           kPalette[fg].g, kPalette[fg].b, kPalette[bg].r, kPalette[bg].g, kPalette[bg].b, blink);
  }
  return 0;
}

}  // namespace zev

// How a PC attribute byte is written to the terminal as a select-graphic-
// rendition sequence: the 16 PC colours in a terminal of 16, 256 or true
// colours, or only reverse video, bold and blink where colour is not wanted
// (NO_COLOR).
#pragma once

#include <cstdint>

namespace zev {

enum class ColourDepth : uint8_t { kNone, k16, k256, kTrue };

struct TerminalStyle {
  ColourDepth depth = ColourDepth::k16;
  // Bit 7 of an attribute blinks; where the terminal cannot blink it makes
  // the background bright instead, as the PC's other setting of that bit.
  bool blink = true;
};

// From the environment's NO_COLOR, COLORTERM, TERM and ZEV_BLINK (each may
// be null): NO_COLOR set and not empty wins; COLORTERM "truecolor" or
// "24bit" gives true colours; a TERM naming 256 colours gives 256; any
// other terminal gets the 16 colours every one of them has. ZEV_BLINK "off"
// or "0" says the terminal cannot blink.
TerminalStyle terminal_style_from_env(const char* no_color, const char* colorterm, const char* term,
                                      const char* blink);

// Attributes with the same key look the same; field_attr is the attribute
// of input fields, which shows as reverse video without colours.
int terminal_style_key(const TerminalStyle& style, uint8_t attr, uint8_t field_attr);

// The sequence for attr, starting from a reset; returns its length.
// kMaxSgrLength bytes always suffice.
constexpr int kMaxSgrLength = 48;
int terminal_sgr(const TerminalStyle& style, uint8_t attr, uint8_t field_attr, char* out);

}  // namespace zev

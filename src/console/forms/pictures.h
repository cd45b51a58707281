// The two PICTURE formatters of @ ... SAY, one for character values and one
// for numbers, and the display of a SAY value through them.
#pragma once

#include <cstdint>

#include "values/decimal.h"

namespace zev {

struct Machine;

// Longest picture taken; a longer one is cut.
constexpr int kPictureMax = 254;

// Exactly as long as the picture: X takes the text character (a space once
// the text is exhausted), 9 and # take it when it is a digit (else a
// space), any other picture character shows itself and hides the text
// character at its place. Writes a 0 after; returns the length.
int pic_char(const uint8_t* picture, const uint8_t* text, uint8_t* out);
// A number through a numeric picture: 9 # $ * are digit positions, $ and *
// fill where the number has blanks, commas are dropped left of the first
// digit, the first . places the decimal point; any other character shows
// itself. out holds kPictureMax + 1 bytes; returns the length.
int pic_number(const uint8_t* picture, const DecNumber& x, uint8_t* out);
// Prints a SAY value (its tag at value[-1]) with say_string, through the
// picture when there is one; logical values show as T or F. U and X are
// error 10.
void say_value(Machine& m, uint8_t* value, const uint8_t* picture);

}  // namespace zev

// The output channels: every character of ordinary output goes through the
// channel mask to the screen, the printer and the alternate file, in that
// order; full-screen output is routed by the screen-format flag instead.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// The channel routine the mask selects: screen if bit 4, printer if bit 2,
// alternate file if bit 1; mask 0 discards the character.
void out_char(Machine& m, uint8_t c);
void out_space(Machine& m);
// Nothing for count <= 0.
void out_spaces(Machine& m, int count);
// CR, then LF.
void out_newline(Machine& m);
// Polls the interruption keys once, then prints every character.
void out_string(Machine& m, const char* s);
void out_string(Machine& m, const uint8_t* s);
// A value as the ? item shows it, by type, then a space unless the raw flag
// is on. A number is preceded by a space; a number text (a field image) is
// shown formatted to its own width and decimals, or as it is stored when
// the raw flag is on. Types U and X are error 10.
void out_value(Machine& m, const uint8_t* v);
// ".T." when the byte tests true, else ".F.".
void out_logical(Machine& m, uint8_t value);

// The digits of `value`, preceded by as many '0' as make the text `width`
// long; a longer number is not cut. `buffer` holds max(width, 10) + 1 bytes.
char* zero_pad(uint32_t value, char* buffer, int width);

// The printer: FFh goes out as 00h; after every LF the margin follows as
// that many spaces.
void prn_putc(Machine& m, uint8_t c);
// EJECT: nothing while the print flag is off and the screen format is on;
// otherwise CR and form feed straight to the printer (no margin, no copy to
// the alternate file), and the printer head back to line 0, column 0.
void prn_eject(Machine& m);

// Output of @ ... SAY and GET displays: to the screen while the
// screen-format flag is on (moving the @ column), else as ordinary output
// routed to the printer (moving the printer column for printable bytes).
void say_putc(Machine& m, uint8_t c);
// Polls the interruption keys once, then say_putc for every character.
void say_string(Machine& m, const uint8_t* s);
void say_string(Machine& m, const char* s);
// Saves the mask and the set flags and routes ordinary output to the printer
// (and the alternate file if it is on), not to the screen; restore_device
// puts both back.
void set_device_printer(Machine& m);
void restore_device(Machine& m);

}  // namespace zev

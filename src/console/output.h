// The output channels: every character of ordinary output goes through the
// channel mask to the screen, the printer and the alternate file.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

void out_char(Machine& m, uint8_t c);
void out_space(Machine& m);
void out_spaces(Machine& m, int count);
void out_newline(Machine& m);
void out_string(Machine& m, const char* s);
void out_string(Machine& m, const uint8_t* s);
void out_logical(Machine& m, uint8_t value);
void prn_putc(Machine& m, uint8_t c);

// Handlers of the output instructions.
void op_out_char(Machine& m);
void op_display_value(Machine& m);

}  // namespace zev

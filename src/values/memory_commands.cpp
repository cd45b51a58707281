// DISPLAY MEMORY: every variable with its type and value, then the totals.
#include "console/output.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/status_report.h"
#include "values/decimal.h"
#include "values/variables.h"

namespace zev {

// Walks the used variables in the order var_next_used gives them, writes one line for each and
// adds up their number and sizes for the closing totals. The store is taken by const reference and
// each value is read into a local buffer. op_display_memory is the instruction handler and only
// calls display_memory.
void display_memory(Machine& m) {
  out_newline(m);
  int count = 0;
  long bytes = 0;
  const VariableStore& s = m.vars;
  for (int e = var_next_used(s, -1); e >= 0; e = var_next_used(s, e)) {
    const char* name = s.entries[e].name;
    int n = 0;
    while (name[n]) ++n;
    out_string(m, name);
    out_spaces(m, 12 - n);
    uint8_t value[kStoredValueMax + 1];
    int length = var_read(s, e, value);
    // Dropping bit 7 leaves the plain type letter, for printing and for the tests below.
    uint8_t type = value[0] & 0x7F;
    const char type_text[] = {'(', static_cast<char>(type), ')', ' ', ' ', 0};
    out_string(m, type_text);
    const uint8_t* content = value + 1;
    if (type == tag::kLogical) {
      out_logical(m, content[0]);
      bytes += 2;
    } else if (type == tag::kNumberText) {
      char text[kDecFormatMax + 1];
      dec_display_text(m, content, text);
      out_string(m, text);
      bytes += 7;
    } else {
      out_string(m, content);
      bytes += length;  // the tag's byte stands for the length byte
    }
    out_newline(m);
    ++count;
  }
  char digits[16];
  out_string(m, "  ** Total **   ");
  // Both totals are formatted in digits, so this one is written out before the next overwrites it.
  out_string(m, zero_pad(static_cast<uint32_t>(count), digits, 2));
  out_string(m, " Variables Used  ");
  out_string(m, zero_pad(static_cast<uint32_t>(bytes), digits, 5));
  out_string(m, " Bytes Used");
}

void op_display_memory(Machine& m) { display_memory(m); }

}  // namespace zev

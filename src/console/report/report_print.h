// The lines of a report: the line end with its page break, the page heading
// with the title and column headings, the cells of a detail line, and the
// subtotal and total lines with their accumulators.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;
struct ReportColumn;

// New line, the left margin, one more line on the page; with may_break, a
// page full past its lines is ejected and the count starts again.
void rpt_newline(Machine& m, bool may_break);
// The page heading when a new page has begun and the print flag is on (so
// the screen gets only the first page's heading).
void rpt_heading_if_due(Machine& m);
void rpt_page_heading(Machine& m);
// One cell of the column's value, exactly `width` characters, and what is
// left of a character value for the next line (which sets the report's
// more_lines).
void rpt_cell(Machine& m, ReportColumn& c);
// The packed zero in stack layout.
void rpt_zero(uint8_t* accumulator);
// Adds a number value to an accumulator; error 10 for a value that is not
// a number, error 22 for a sum too long for the accumulator.
void rpt_accumulate(Machine& m, uint8_t* accumulator, const uint8_t* value);
// The subtotal or total line, nothing when no column is totalled; after a
// group change the space (or the eject) that ends the group follows.
void rpt_totals(Machine& m, bool subtotal, bool group_change);

}  // namespace zev

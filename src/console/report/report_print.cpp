// Report lines: line ends and page breaks, page headings and titles, the
// cells by type with the word wrap of character values, subtotal and total
// lines.
#include "console/report/report_print.h"

#include <cstring>

#include "console/output.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

const uint8_t* skip_blanks(const uint8_t* t) {
  while (*t == ' ') ++t;
  return t;
}

void out_bytes(Machine& m, const uint8_t* from, const uint8_t* to) {
  for (; from < to; ++from) out_char(m, *from);
}

// Each line of the title (split at ';') aligned inside the page by the
// title's first character: '>' right, '<' left (either dropped), anything
// else centred. Every line counts on the page.
void print_title(Machine& m) {
  const ReportState& r = m.report;
  const uint8_t* t = r.strings + r.title_at;
  char align = 'c';
  if (*t == '>' || *t == '<') align = static_cast<char>(*t++);
  for (;;) {
    const uint8_t* end = t;
    while (*end != 0 && *end != ';') ++end;
    const int length = static_cast<int>(end - t);
    if (align == 'c') out_spaces(m, (r.page_width - r.margin - length + 1) / 2);
    if (align == '>') out_spaces(m, r.page_width - length - r.margin);
    out_bytes(m, t, end);
    rpt_newline(m, false);
    if (*end == 0) return;
    t = end + 1;
  }
}

// Line `line` of every column's heading, blanks where a column has fewer
// lines or its text runs short.
void print_heading_line(Machine& m, int line) {
  const ReportState& r = m.report;
  for (int k = 0; k < r.columns; ++k) {
    const ReportColumn& c = r.column[k];
    const uint8_t* text = r.strings + c.heading_at;
    int shown = 0;
    if (line < c.heading_lines) {
      const long from = static_cast<long>(line) * c.width;
      if (from < c.heading_length) {
        shown = static_cast<int>(c.heading_length - from < c.width ? c.heading_length - from : c.width);
        out_bytes(m, text + from, text + from + shown);
      }
    }
    out_spaces(m, c.width - shown);
    out_space(m);
    kbd_poll_interrupts(m);
  }
  rpt_newline(m, false);
}

// A number right-aligned in `width`, as its plain text; asterisks when it
// does not fit.
void number_cell(Machine& m, int width, const uint8_t* content) {
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_check(m, dec_unpack(content, scratch, x));
  char text[kDecTextMax + 1];
  const int n = dec_text(x, text);
  if (n > width) {
    for (int i = 0; i < width; ++i) out_char(m, '*');
    return;
  }
  out_spaces(m, width - n);
  out_string(m, text);
}

void logical_cell(Machine& m, int width, bool value) {
  const uint8_t letter = value ? 'T' : 'F';
  if (width == 0) return;
  if (width <= 2) {
    if (width == 2) out_space(m);
    out_char(m, letter);
    return;
  }
  const int before = (width - 3) / 2;
  out_spaces(m, before);
  out_char(m, '.');
  out_char(m, letter);
  out_char(m, '.');
  out_spaces(m, width - 3 - before);
}

// One line's worth of a character value: a segment up to the next ';',
// broken after the last blank that lets it fit; returns what is left.
const uint8_t* character_cell(Machine& m, int width, const uint8_t* t) {
  if (*t == ';') {
    out_spaces(m, width);
    return skip_blanks(t + 1);
  }
  const uint8_t* end = t;
  while (*end != 0 && *end != ';') ++end;
  const int length = static_cast<int>(end - t);
  if (length <= width) {
    out_bytes(m, t, end);
    out_spaces(m, width - length);
    return *end == ';' ? skip_blanks(end + 1) : end;
  }
  int cut = width;
  if (t[width] != ' ' && t[width - 1] != ' ') {
    int i = width - 1;
    while (i >= 0 && t[i] != ' ') --i;
    if (i >= 0) cut = i + 1;
  }
  out_bytes(m, t, t + cut);
  out_spaces(m, width - cut);
  return skip_blanks(t + cut);
}

}  // namespace

void rpt_newline(Machine& m, bool may_break) {
  ReportState& r = m.report;
  out_newline(m);
  out_spaces(m, r.margin);
  ++r.line;
  if (may_break && r.line > r.lines_per_page) {
    prn_eject(m);
    r.line = 0;
  }
}

void rpt_heading_if_due(Machine& m) {
  if (m.report.line == 0 && flag_test(m, flag::kPrint)) rpt_page_heading(m);
}

void rpt_page_heading(Machine& m) {
  ReportState& r = m.report;
  out_newline(m);
  ++r.page;
  if ((r.options & report_option::kPlain) == 0) {
    rpt_newline(m, false);
    char digits[16];
    out_string(m, "PAGE NO. ");
    out_string(m, zero_pad(static_cast<uint32_t>(r.page), digits, 5));
    if (m.report_heading[0] != 0) {
      out_spaces(m, 6);
      out_string(m, m.report_heading);
    }
    rpt_newline(m, false);
    if (!(m.system_date[0] == '0' && m.system_date[1] == '0')) {
      out_string(m, m.system_date);
      rpt_newline(m, false);
    }
  }
  rpt_newline(m, false);
  print_title(m);
  if (r.heading_lines == 0) rpt_newline(m, false);
  for (int line = 0; line < r.heading_lines; ++line) print_heading_line(m, line);
  rpt_newline(m, false);
}

void rpt_cell(Machine& m, ReportColumn& c) {
  const uint8_t* t = c.rest;
  c.rest = nullptr;
  if (t == nullptr) {
    out_spaces(m, c.width);
    return;
  }
  switch (c.type) {
    case tag::kChar: {
      // A column of no width has nowhere to put its text: it prints
      // nothing and drops the text, rather than waiting for room forever.
      if (c.width == 0 || *t == 0) {
        out_spaces(m, c.width);
        return;
      }
      const uint8_t* rest = character_cell(m, c.width, t);
      if (*rest != 0) {
        c.rest = rest;
        m.report.more_lines = true;
      }
      return;
    }
    case tag::kNumberText:
      number_cell(m, c.width, t);
      return;
    case tag::kLogical:
      logical_cell(m, c.width, logical_true(t[0]));
      return;
    default:
      report_error_10(m);
  }
}

void rpt_zero(uint8_t* accumulator) {
  accumulator[0] = tag::kPacked;
  accumulator[1] = 0x80;
  accumulator[2] = 0xC0;
  accumulator[3] = 0;
}

void rpt_accumulate(Machine& m, uint8_t* accumulator, const uint8_t* value) {
  if (vs_type(value) != tag::kNumberText) report_error_10(m);
  char scratch[kDecBufferSize];
  DecNumber add, sum;
  dec_check(m, dec_unpack(value, scratch, add));
  dec_unpack_packed(accumulator + 1, sum);
  DecResult r;
  dec_check(m, dec_add(sum, add, r));
  // Tag and content, with the terminator after them, must fit.
  if (1 + r.length >= kReportAccumSize) report_error(m, err::kTooManyDigits);
  std::memcpy(accumulator + 1, r.content(), static_cast<size_t>(r.length));
  accumulator[1 + r.length] = 0;
}

void rpt_totals(Machine& m, bool subtotal, bool group_change) {
  ReportState& r = m.report;
  bool any = false;
  for (int k = 0; k < r.columns; ++k) any = any || r.column[k].totals;
  if (!any) return;
  out_string(m, subtotal ? "** SUBTOTAL **" : "** TOTAL **");
  rpt_newline(m, false);
  for (int k = 0; k < r.columns; ++k) {
    const ReportColumn& c = r.column[k];
    if (c.totals) {
      number_cell(m, c.width, (subtotal ? c.subtotal : c.total) + 1);
    } else {
      out_spaces(m, c.width);
    }
    out_space(m);
  }
  rpt_newline(m, true);
  rpt_heading_if_due(m);
  if (!group_change) return;
  if ((r.options & report_option::kEjectAfterGroup) != 0) {
    prn_eject(m);
    r.line = 0;
  } else {
    rpt_newline(m, false);
    rpt_newline(m, true);
  }
  rpt_heading_if_due(m);
}

}  // namespace zev

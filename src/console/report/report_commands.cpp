// REPORT FORM's four instructions: begin, layout (the values the program
// carries in place of a form file, and the first page heading), one record
// (its column values, the group change on the key, the detail lines) and
// the end with the last subtotals and the totals.
#include <cstring>

#include "console/output.h"
#include "console/report/report_print.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/operators.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr uint8_t kNoText[1] = {0};

// A popped width, count or line number: the low 16 bits of its magnitude.
uint16_t pop_count(Machine& m) {
  const uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kNumberText) report_error_10(m);
  return static_cast<uint16_t>(dec_integer_of(v, false) & 0xFFFF);
}

// A popped totals flag: a logical value, or a number that is not zero.
bool pop_flag(Machine& m) {
  const uint8_t* v = vs_pop(m);
  if (vs_type(v) == tag::kLogical) return logical_true(v[0]);
  if (vs_type(v) == tag::kNumberText) return !dec_is_zero(v);
  report_error_10(m);
}

// Copies `length` bytes and a 0 into the strings area; error 21 when they
// do not fit. Returns where they start.
uint16_t strings_put(Machine& m, const uint8_t* bytes, int length) {
  ReportState& r = m.report;
  if (length + 1 > kReportStringsSize - r.strings_used) report_error(m, err::kReportStackOverflow);
  const int at = r.strings_used;
  std::memcpy(r.strings + at, bytes, static_cast<size_t>(length));
  r.strings[at + length] = 0;
  r.strings_used += length + 1;
  return static_cast<uint16_t>(at);
}

// A popped character value into the strings area.
uint16_t pop_text(Machine& m, uint16_t* length = nullptr) {
  const uint8_t* v = vs_pop(m);
  if (vs_type(v) != tag::kChar) report_error_10(m);
  const int n = vs_content_length(v);
  if (length != nullptr) *length = static_cast<uint16_t>(n);
  return strings_put(m, v, n);
}

// The group changes with no key saved yet, with logical keys, with keys of
// different types, and with keys that "=" finds unequal.
bool group_changes(Machine& m, const uint8_t* key) {
  const ReportState& r = m.report;
  if (r.key_length == 0) return true;
  const uint8_t* saved = r.strings + r.key_at + 1;
  const uint8_t type = vs_type(key);
  if (type == tag::kLogical || type != vs_type(saved)) return true;
  if (type == tag::kChar) return text_compare(key, saved, flag_test(m, flag::kExact)) != 0;
  char scratch_a[kDecBufferSize], scratch_b[kDecBufferSize];
  DecNumber a, b;
  dec_check(m, dec_unpack(key, scratch_a, a));
  dec_check(m, dec_unpack(saved, scratch_b, b));
  return dec_compare(a, b) != 0;
}

// The key with its tag into the strings area's key place (after the
// layout's texts), replacing the one before.
void save_key(Machine& m, const uint8_t* key) {
  ReportState& r = m.report;
  const int n = vs_content_length(key);
  if (r.key_at + n + 2 > kReportStringsSize) report_error(m, err::kReportStackOverflow);
  std::memcpy(r.strings + r.key_at, key - 1, static_cast<size_t>(n + 2));
  r.key_length = n + 1;
}

void start_group(Machine& m, const uint8_t* key) {
  ReportState& r = m.report;
  save_key(m, key);
  if (r.first_group) {
    r.first_group = false;
  } else {
    rpt_totals(m, true, true);
  }
  out_string(m, "* ");
  out_string(m, r.strings + r.subtotal_heading_at);
  out_space(m);
  out_value(m, r.strings + r.key_at + 1);
  rpt_newline(m, false);
  if ((r.options & report_option::kSummaryOnly) != 0) rpt_newline(m, false);
  for (int k = 0; k < r.columns; ++k) rpt_zero(r.column[k].subtotal);
}

void print_detail(Machine& m) {
  ReportState& r = m.report;
  r.more_lines = true;
  while (r.more_lines) {
    r.more_lines = false;
    kbd_poll_interrupts(m);
    for (int k = 0; k < r.columns; ++k) {
      rpt_cell(m, r.column[k]);
      out_space(m);
    }
    rpt_newline(m, !r.more_lines);
    rpt_heading_if_due(m);
  }
  if ((r.options & report_option::kDoubleSpace) != 0) {
    rpt_newline(m, true);
    rpt_heading_if_due(m);
  }
}

}  // namespace

void op_report_begin(Machine& m) {
  db_require_in_use(m);
  ReportState& r = m.report;
  r.options = static_cast<uint16_t>(m.regs.operand << 5);
  r.columns = 0;
  r.strings_used = 0;
  r.key_length = 0;
  r.page = 0;
  r.line = 0;
  r.first_group = true;
  r.active = false;
}

// Operand: option bits added to the begin's, and the column count in bits
// 7 and up. The layout values are popped, the last column's first.
void op_report_layout(Machine& m) {
  ReportState& r = m.report;
  const int columns = m.regs.operand >> 7;
  if (columns > kReportColumns) report_error(m, err::kUnrecognizedDcode);
  r.options = static_cast<uint16_t>(r.options + m.regs.operand);
  r.strings_used = 0;
  r.saved_mask = m.console.mask;
  r.saved_flags = m.flags.word;
  r.active = true;
  flag_set(m, flag::kScreenFormat);
  if ((r.options & report_option::kToPrint) != 0) flag_set(m, flag::kPrint);
  out_newline(m);
  flag_clear(m, flag::kRaw);
  if (flag_test(m, flag::kEject)) prn_eject(m);

  r.columns = 0;
  const int heading_lines = pop_count(m);
  int most_lines = 0;
  for (int k = columns - 1; k >= 0; --k) {
    ReportColumn& c = r.column[k];
    c.totals = pop_flag(m);
    c.heading_lines = pop_count(m);
    c.heading_at = pop_text(m, &c.heading_length);
    c.width = pop_count(m);
    // No more heading lines than the text holds, so that a damaged count
    // cannot print pages of blanks.
    const int held = c.width == 0 ? 0 : (c.heading_length + c.width - 1) / c.width;
    if (c.heading_lines > held) c.heading_lines = static_cast<uint16_t>(held);
    if (c.heading_lines > most_lines) most_lines = c.heading_lines;
    rpt_zero(c.subtotal);
    rpt_zero(c.total);
    c.rest = nullptr;
  }
  r.columns = columns;
  r.heading_lines = heading_lines < most_lines ? heading_lines : most_lines;
  r.subtotal_heading_at = (r.options & report_option::kSubtotals) != 0 ? pop_text(m) : strings_put(m, kNoText, 0);
  r.title_at = pop_text(m);
  r.page_width = pop_count(m);
  r.lines_per_page = pop_count(m);
  r.margin = pop_count(m);
  bool too_wide = r.margin > kReportWidthMost || r.page_width > kReportWidthMost;
  for (int k = 0; k < columns; ++k) too_wide = too_wide || r.column[k].width > kReportWidthMost;
  if (too_wide) report_error(m, err::kUnrecognizedDcode);
  r.key_at = r.strings_used;
  r.key_length = 0;
  rpt_page_heading(m);
}

void op_report_record(Machine& m) {
  ReportState& r = m.report;
  if (!r.active) report_error(m, err::kUnrecognizedDcode);
  ValueStack& s = m.stack;
  if (s.top >= s.get_low - kReportStringsSize) report_error(m, err::kReportStackOverflow);
  rpt_heading_if_due(m);

  const bool grouped = (r.options & report_option::kSubtotals) != 0;
  const int old_top = s.top;
  for (int k = r.columns - 1; k >= 0; --k) r.column[k].rest = vs_pop(m);
  const uint8_t* key = grouped ? vs_pop(m) : nullptr;
  // The values go aside before anything is printed: headings, keys and
  // sums push, and would overwrite them where they lie.
  const uint8_t* base = s.block + s.top + 1;
  std::memcpy(r.row, base, static_cast<size_t>(old_top - s.top));
  for (int k = 0; k < r.columns; ++k) {
    ReportColumn& c = r.column[k];
    c.rest = r.row + (c.rest - base);
    c.type = vs_type(c.rest);
    if (vs_undefined_or_error(c.rest)) report_error_10(m);
  }
  if (key != nullptr) {
    key = r.row + (key - base);
    if (vs_undefined_or_error(key)) report_error_10(m);
  }

  if ((r.options & report_option::kTotals) != 0)
    for (int k = 0; k < r.columns; ++k)
      if (r.column[k].totals) rpt_accumulate(m, r.column[k].total, r.column[k].rest);
  if (grouped) {
    if (r.first_group) r.key_length = 0;
    if (group_changes(m, key)) start_group(m, key);
    for (int k = 0; k < r.columns; ++k)
      if (r.column[k].totals) rpt_accumulate(m, r.column[k].subtotal, r.column[k].rest);
  }
  const uint16_t summary = report_option::kSubtotals | report_option::kSummaryOnly;
  if ((r.options & summary) != summary) print_detail(m);
  for (int k = 0; k < r.columns; ++k) r.column[k].rest = nullptr;
}

void op_report_end(Machine& m) {
  ReportState& r = m.report;
  if (!r.active) return;
  if ((r.options & report_option::kSubtotals) != 0) {
    // A report of no records had no group to close.
    if (!r.first_group) rpt_totals(m, true, false);
    rpt_newline(m, false);
  }
  if ((r.options & report_option::kTotals) != 0) rpt_totals(m, false, false);
  m.console.mask = r.saved_mask;
  m.flags.word = r.saved_flags;
  r.active = false;
}

}  // namespace zev

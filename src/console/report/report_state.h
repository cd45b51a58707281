// The state of a REPORT FORM in progress: the options, the column table with
// its accumulators, the strings the layout handed over, the saved group key,
// one record's column values and the page position.
#pragma once

#include <cstdint>

#include "values/value_stack.h"

namespace zev {

constexpr int kReportColumns = 24;
// The layout's texts and the saved group key share this many bytes; the
// value stack keeps clear of as many bytes below the GET list while a
// report runs.
constexpr int kReportStringsSize = 1600;
// The widest column, left margin and page width a layout may give: a form
// holds at most three digits of column width, and so a line of 24 columns
// stays a few thousand characters. Only a damaged program gives more, and
// its pages of blanks would fill the printer or the disk.
constexpr int kReportWidthMost = 255;
// An accumulator holds one value in stack layout: tag, packed content, 0.
constexpr int kReportAccumSize = 60;

// Bits of the report options.
namespace report_option {
constexpr uint16_t kDoubleSpace = 1 << 0;
constexpr uint16_t kTotals = 1 << 1;
constexpr uint16_t kSubtotals = 1 << 2;
constexpr uint16_t kSummaryOnly = 1 << 3;
constexpr uint16_t kEjectAfterGroup = 1 << 4;
constexpr uint16_t kToPrint = 1 << 5;
constexpr uint16_t kPlain = 1 << 6;
}  // namespace report_option

struct ReportColumn {
  uint16_t width = 0;
  uint16_t heading_lines = 0;
  // The heading text in the strings area: its lines of `width` characters
  // each, concatenated (a shorter text prints blanks where it has none).
  uint16_t heading_at = 0, heading_length = 0;
  bool totals = false;
  uint8_t subtotal[kReportAccumSize] = {};
  uint8_t total[kReportAccumSize] = {};
  // While a record prints: the value's type and its text still to print
  // (inside ReportState::row); null once the cell is empty.
  uint8_t type = 0;
  const uint8_t* rest = nullptr;
};

struct ReportState {
  uint16_t options = 0;
  int columns = 0;
  int page_width = 0, lines_per_page = 0, margin = 0;
  int heading_lines = 0;
  uint8_t strings[kReportStringsSize] = {};
  int strings_used = 0;
  uint16_t title_at = 0, subtotal_heading_at = 0;
  // The saved key in stack layout (tag, content, 0) at strings + key_at;
  // empty (no tag) while key_length is 0.
  int key_at = 0, key_length = 0;
  int page = 0, line = 0;
  bool first_group = true;
  bool active = false;  // from the layout to the end
  bool more_lines = false;  // some column still has text for another line
  uint16_t saved_mask = 0, saved_flags = 0;
  ReportColumn column[kReportColumns];
  // One record's values copied off the stack, so that nothing the report
  // prints meanwhile (pushes included) can overwrite them.
  uint8_t row[kValueStackSize] = {};
};

}  // namespace zev

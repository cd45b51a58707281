// Report forms (.FRM): the answers a user gave when the form was made,
// one a line, read at compile time into the layout REPORT FORM pushes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zev::compiler {

struct ReportColumn {
  int width = 0;
  std::string expression;            // trimmed
  std::vector<std::string> heading;  // each line aligned and padded to width
  bool totals = false;
};

struct ReportForm {
  int margin = 8, lines = 58, width = 80;
  bool page_heading = false;
  std::string title;
  bool double_spacing = false, totals = false, subtotals = false, summary = false, eject = false;
  std::string key, subtotal_heading;
  std::vector<ReportColumn> columns;
};

constexpr int kMaxReportColumns = 24;
// The widest column, left margin and page width.
constexpr int kMaxReportWidth = 255;

// Reads a form; on a fault returns false with the reason in *why.
bool report_form_read(std::string_view bytes, ReportForm* form, std::string* why);

}  // namespace zev::compiler

// The .FRM answers in order: options (M=, L=, W=, any subset, by commas or
// blanks; the line may be empty or missing), page heading? (an empty
// answer is No), its title, double spacing?,
// totals?, then with totals: subtotals?, and with subtotals the key,
// summary only?, eject after a group? and the subtotal heading; then per
// column "width,expression", its heading (';' splits lines, a leading '<'
// or '>' aligns them all left or right, else centred) and, with totals, a
// Y or N for the column. The columns end at the first line that is not a
// width, a comma and an expression: an empty line, stale bytes, the end.
#include "compiler/report_form.h"

#include <cctype>

#include "dcode/dcode_text.h"

namespace zev::compiler {

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool yes_no(const std::string& line, bool* answer) {
  const std::string t = trim(line);
  if (t.empty()) {
    // A question answered with Return alone took its default, No.
    *answer = false;
    return true;
  }
  if (t.size() != 1) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  if (c != 'Y' && c != 'N') return false;
  *answer = c == 'Y';
  return true;
}

// "width,expression" with a width of 1 to 255.
bool column_line(const std::string& line, ReportColumn* col) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  const std::string w = trim(line.substr(0, comma));
  if (w.empty() || w.size() > 3) return false;
  int width = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    width = width * 10 + (c - '0');
  }
  col->expression = trim(line.substr(comma + 1));
  if (width < 1 || width > kMaxReportWidth || col->expression.empty()) return false;
  col->width = width;
  return true;
}

std::vector<std::string> heading_lines(const std::string& text, int width) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  char align = 'c';
  std::string_view rest = text;
  if (rest[0] == '<' || rest[0] == '>') {
    align = rest[0];
    rest.remove_prefix(1);
  }
  const size_t w = static_cast<size_t>(width);
  // The lines go into one literal: past the longest a literal may be the
  // form can only fail to compile, so a damaged one of a million ';' stops
  // here instead of growing a heading of gigabytes.
  while (out.size() * w <= dcode::kWindowSize) {
    const size_t semi = rest.find(';');
    std::string line(rest.substr(0, semi));
    if (line.size() > w) line.resize(w);
    const size_t slack = w - line.size();
    const size_t left = align == '<' ? 0 : align == '>' ? slack : slack / 2;
    out.push_back(std::string(left, ' ') + line + std::string(slack - left, ' '));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

}  // namespace

bool report_form_read(std::string_view bytes, ReportForm* form, std::string* why) {
  const size_t eof = bytes.find('\x1A');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  size_t n = 0;
  auto next = [&](std::string* line) {
    if (n >= lines.size()) return false;
    *line = lines[n++];
    return true;
  };
  auto answer = [&](const char* what, bool* value) {
    std::string line;
    if (!next(&line) || !yes_no(line, value)) {
      *why = std::string("the form has no Y or N answer for ") + what + " (line " + std::to_string(n) + ")";
      return false;
    }
    return true;
  };
  ReportForm f;
  std::string line;
  // The options line: absent when the first line is already the page heading answer.
  bool unused;
  if (!lines.empty() && (trim(lines[0]).empty() || !yes_no(lines[0], &unused))) {
    next(&line);
    std::string_view opts = line;
    while (!trim(opts).empty()) {
      // Options are separated by commas, or blanks in some forms.
      size_t comma = opts.find_first_of(", ");
      while (comma == 0) {
        opts.remove_prefix(1);
        comma = opts.find_first_of(", ");
      }
      const std::string item = trim(opts.substr(0, comma));
      opts = comma == std::string_view::npos ? std::string_view() : opts.substr(comma + 1);
      if (item.size() < 3 || item[1] != '=') {
        *why = "the options line holds '" + item + "', not M=, L= or W=";
        return false;
      }
      int v = 0;
      for (char c : item.substr(2)) {
        if (c < '0' || c > '9' || v > 1000) {
          *why = "the option '" + item + "' needs a number";
          return false;
        }
        v = v * 10 + (c - '0');
      }
      const char option = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
      if (option != 'M' && option != 'L' && option != 'W') {
        *why = "the options line holds '" + item + "', not M=, L= or W=";
        return false;
      }
      // The run-time takes a margin and a page width of up to 255, as wide
      // as a column may be.
      if (option != 'L' && v > kMaxReportWidth) {
        *why = "the option '" + item + "' is more than 255";
        return false;
      }
      (option == 'M' ? f.margin : option == 'L' ? f.lines : f.width) = v;
    }
  }
  // Some forms hold the title where the page heading answer belongs: the
  // heading is then wanted.
  if (n < lines.size() && !yes_no(lines[n], &unused)) {
    f.page_heading = true;
    f.title = lines[n++];
  } else {
    if (!answer("the page heading", &f.page_heading)) return false;
    if (f.page_heading && !next(&f.title)) {
      *why = "the form ends before its title";
      return false;
    }
  }
  if (!answer("double spacing", &f.double_spacing) || !answer("totals", &f.totals)) return false;
  if (f.totals && !answer("subtotals", &f.subtotals)) return false;
  if (f.subtotals) {
    if (!next(&line) || trim(line).empty()) {
      *why = "the form has no subtotal key";
      return false;
    }
    f.key = trim(line);
    // Up to the first column: the Y/N answers are summary only, then eject
    // after a group; the text is the subtotal heading (the last one, where a
    // form repeats it).
    ReportColumn probe;
    int answers = 0;
    bool heading = false;
    while (n < lines.size() && !column_line(lines[n], &probe)) {
      bool yn;
      if (!trim(lines[n]).empty() && yes_no(lines[n], &yn) && answers < 2) {
        (answers++ == 0 ? f.summary : f.eject) = yn;
      } else {
        f.subtotal_heading = lines[n];
        heading = true;
      }
      ++n;
    }
    if (!heading && answers < 2) {
      *why = "the form ends before its subtotal answers and heading";
      return false;
    }
  }
  while (n < lines.size()) {
    ReportColumn col;
    if (!column_line(lines[n], &col)) break;
    ++n;
    std::string heading;
    next(&heading);
    col.heading = heading_lines(heading, col.width);
    // With totals, a lone Y or N after the heading answers for this column:
    // a width line always holds a digit and a comma.
    if (f.totals && n < lines.size() && !trim(lines[n]).empty() && yes_no(lines[n], &col.totals)) ++n;
    f.columns.push_back(std::move(col));
  }
  if (f.columns.size() > kMaxReportColumns) {
    *why = "the form has more than 24 columns";
    return false;
  }
  *form = std::move(f);
  return true;
}

}  // namespace zev::compiler

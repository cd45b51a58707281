// Entries of the GET list. Each entry is written at the low end of the
// list, which grows down toward the value stack:
//   row, column        1 byte each (low 8 bits of the @ position)
//   kind, name, 0      name kind 1-4, the name as written, upper-cased
//   type, value, 0     C, N or L and the value's characters
//   layout, 0          picture (C), nothing (L), decimals + 1, width + 1 (N)
//   0                  end mark
#include "console/forms/get_list.h"

#include <cstring>

#include "console/output.h"
#include "console/screen_driver.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

// Row, column, kind, name and 0, type, value and 0, layout and 0, end mark.
constexpr int kEntryMax = 2 + 1 + kEditMax + 1 + 1 + kEditMax + 1 + kEditMax + 1 + 1;

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

int copy_text(uint8_t* dst, const uint8_t* src, int limit) {
  int n = 0;
  while (n < limit && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
  return n;
}

}  // namespace

// The one definition behind ERASE, CLEAR GETS and READ: the list empty.
void get_list_clear(Machine& m) {
  m.stack.get_low = kValueStackSize - 1;
  m.forms.get_count = 0;
}

void get_register(Machine& m, const uint8_t* picture, const char* name) {
  FormsState& f = m.forms;
  ConsoleState& c = m.console;
  uint8_t entry[kEntryMax];
  int n = 0;
  entry[n++] = static_cast<uint8_t>(c.at_row);
  entry[n++] = static_cast<uint8_t>(c.at_col);

  char upper_name[kEditMax + 1];
  int name_length = 0;
  for (; name[name_length] && name_length < kEditMax; ++name_length)
    upper_name[name_length] = static_cast<char>(upper(static_cast<uint8_t>(name[name_length])));
  upper_name[name_length] = 0;

  int code = 0;
  const NameSource source = var_push_name_text(m, upper_name, &code);
  // The decimals of a field the lookup pushed, before anything else pushes one.
  const int field_decimals = m.db.last_field_decimals;
  uint8_t* value = vs_pop(m);
  const uint8_t type = vs_type(value);
  if (type == tag::kUndefined || type == tag::kError) report_error_10(m);
  if (type != tag::kChar && type != tag::kNumberText && type != tag::kLogical) return;

  entry[n++] = static_cast<uint8_t>(code + 1);
  std::memcpy(entry + n, upper_name, static_cast<size_t>(name_length) + 1);
  n += name_length + 1;

  // What the GET shows, and how many of its characters.
  const uint8_t* shown = nullptr;
  int shown_length = 0;
  if (type == tag::kLogical) {
    entry[n++] = tag::kLogical;
    entry[n++] = value[0] ? value[0] : 'F';
    entry[n++] = 0;
    entry[n++] = 0;  // no layout
    shown = entry + n - 3;
    shown_length = 1;
  } else if (type == tag::kChar) {
    entry[n++] = tag::kChar;
    uint8_t* text = entry + n;
    const int length = copy_text(text, value, kEditMax);
    n += length + 1;
    uint8_t* layout = entry + n;
    int plen = 0;
    if (picture && picture[0]) {
      plen = copy_text(layout, picture, length);
      for (int i = 0; i < plen; ++i) {
        const uint8_t p = layout[i];
        if (p == '!') {
          text[i] = upper(text[i]);
        } else if (p == '9' || p == '#') {
          if (!is_digit(text[i])) text[i] = ' ';
        } else if (p != 'X' && p != 'A') {
          text[i] = p;
        }
      }
      shown_length = plen;
    } else {
      layout[0] = 0;
      shown_length = length;
    }
    n += plen + 1;
    shown = text;
  } else {
    char scratch[kDecBufferSize];
    DecNumber x;
    if (dec_unpack(value, scratch, x) != DecStatus::Ok) report_error(m, err::kTooManyDigits);
    char text[kDecFormatMax + 1];
    int width, decimals, length;
    const bool field_text = source == NameSource::Field && !vs_packed(value) && !picture;
    if (field_text) {
      length = copy_text(reinterpret_cast<uint8_t*>(text), value, kEditMax);
      width = length;
      decimals = field_decimals;
    } else {
      if (picture) {
        width = 0;
        while (picture[width] && width < kEditMax) ++width;
        const uint8_t* point = static_cast<const uint8_t*>(std::memchr(picture, '.', static_cast<size_t>(width)));
        decimals = point ? width - static_cast<int>(point - picture) - 1 : 0;
      } else {
        char plain[kDecTextMax + 1];
        const int plain_length = dec_text(x, plain);
        const char* point = std::strchr(plain, '.');
        decimals = point ? plain_length - static_cast<int>(point - plain) - 1 : 0;
        width = plain_length + 1 > 10 ? plain_length + 1 : 10;
      }
      length = dec_format(x, width, decimals, text);
    }
    entry[n++] = tag::kNumberText;
    std::memcpy(entry + n, text, static_cast<size_t>(length) + 1);
    shown = entry + n;
    shown_length = length;
    n += length + 1;
    entry[n++] = static_cast<uint8_t>(decimals + 1);
    entry[n++] = static_cast<uint8_t>(width + 1);
    entry[n++] = 0;
  }
  entry[n++] = 0;  // end mark

  // The list may not outgrow its table nor reach the value stack.
  ValueStack& s = m.stack;
  if (f.get_count >= kMaxGets || s.get_low - n <= s.top + 1) report_error(m, err::kEditorStackOverflow);
  s.get_low -= n;
  std::memcpy(s.block + s.get_low, entry, static_cast<size_t>(n));
  f.get_start[f.get_count++] = s.get_low;

  for (int i = 0; i < shown_length; ++i) say_putc(m, shown[i]);
}

int get_list_table(Machine& m) {
  FormsState& f = m.forms;
  for (int i = 0; i < f.get_count; ++i) {
    uint8_t* p = m.stack.block + f.get_start[i];
    GetEntry& e = f.table[i];
    e.row = p[0];
    e.col = p[1];
    e.name = reinterpret_cast<char*>(p + 2);
    e.value = p + 2 + std::strlen(e.name) + 1;
    e.layout = e.value + std::strlen(reinterpret_cast<char*>(e.value)) + 1;
    e.touched = false;
  }
  f.count = f.get_count;
  return f.count;
}

}  // namespace zev

// PICTURE formatting of @ ... SAY: the character formatter, the numeric one
// (template, merge, sign, leading commas, output) and the SAY value display.
#include "console/forms/pictures.h"

#include <cstring>

#include "console/output.h"
#include "machine/errors.h"
#include "values/value_stack.h"

namespace zev {

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool digit_position(uint8_t c) { return c == '9' || c == '#'; }

}  // namespace

int pic_char(const uint8_t* picture, const uint8_t* text, uint8_t* out) {
  int n = 0;
  for (; picture[n] && n < kPictureMax; ++n) {
    const uint8_t p = picture[n];
    const uint8_t t = *text;
    if (p == 'X') {
      out[n] = t ? t : ' ';
    } else if (digit_position(p)) {
      out[n] = is_digit(t) ? t : ' ';
    } else {
      out[n] = p;
    }
    if (t) ++text;
  }
  out[n] = 0;
  return n;
}

int pic_number(const uint8_t* picture, const DecNumber& x, uint8_t* out) {
  int length = 0;
  while (length < kPictureMax && picture[length]) ++length;

  // Template: the digit positions and commas before the point, the point,
  // the digit positions after it.
  uint8_t tmpl[kPictureMax + 1];
  int t = 0, count = 0, decimals = 0, i = 0;
  for (; i < length && picture[i] != '.'; ++i) {
    const uint8_t c = picture[i];
    if (digit_position(c) || c == '$' || c == '*') {
      tmpl[t++] = c;
      ++count;
    } else if (c == ',') {
      tmpl[t++] = c;
    }
  }
  const bool point = i < length;
  if (point) {
    tmpl[t++] = '.';
    for (++i; i < length; ++i) {
      if (digit_position(picture[i])) {
        tmpl[t++] = picture[i];
        ++count;
        ++decimals;
      }
    }
    if (decimals > 0) ++count;
  }
  tmpl[t] = 0;

  // Formatted two wider than the digit positions; only the part after the
  // first two characters is merged, so a sign or digits that do not fit
  // are lost.
  char formatted[kDecFormatMax + 1];
  const int flen = dec_format(x, count + 2, decimals, formatted);
  const char* src = formatted + (flen < 2 ? flen : 2);
  const char* end = formatted + flen;
  for (int k = 0; k < t; ++k) {
    const uint8_t c = tmpl[k];
    if (digit_position(c)) {
      if (src < end) tmpl[k] = static_cast<uint8_t>(*src++);
    } else if (c == '$' || c == '*') {
      if (src < end) {
        if (*src != ' ') tmpl[k] = static_cast<uint8_t>(*src);
        ++src;
      }
    } else if (c == '.') {
      // Past the formatted point; a picture such as 999. formats with no
      // decimals and so no point, and the source stays where it is.
      const char* dot = static_cast<const char*>(std::memchr(src, '.', static_cast<size_t>(end - src)));
      if (dot) src = dot + 1;
    }
  }

  // Sign and leading commas, up to the first digit. Text without a digit
  // (the overflow stars of a number far too wide) is left as it is.
  int first = 0, minus = -1;
  while (first < t && !is_digit(tmpl[first])) {
    if (tmpl[first] == '-' && minus < 0) minus = first;
    ++first;
  }
  if (first < t) {
    if (flen >= 2 && formatted[1] == '-') {
      for (int k = first - 1; k >= 0; --k) {
        if (tmpl[k] == ',') {
          tmpl[k] = '-';
          break;
        }
      }
    }
    if (minus >= 0) {
      for (int k = first - 1; k > minus; --k) {
        if (tmpl[k] == ',') {
          tmpl[k] = '-';
          tmpl[minus] = ',';
          break;
        }
      }
    }
    for (int k = 0; k < first; ++k)
      if (tmpl[k] == ',') tmpl[k] = k == 0 ? ' ' : tmpl[k - 1];
  }

  // The picture with its positions filled from the template.
  int k = 0;
  bool after_point = false;
  for (i = 0; i < length; ++i) {
    const uint8_t c = picture[i];
    uint8_t o = c;
    if (!after_point) {
      if (c == '.') {
        after_point = true;
        if (k < t && tmpl[k] == '.') ++k;
      } else if ((digit_position(c) || c == '$' || c == '*' || c == ',') && k < t) {
        o = tmpl[k++];
      }
    } else if (digit_position(c) && k < t) {
      o = tmpl[k++];
    }
    out[i] = o;
  }
  out[length] = 0;
  return length;
}

void say_value(Machine& m, uint8_t* value, const uint8_t* picture) {
  const uint8_t type = vs_type(value);
  if (type == tag::kUndefined || type == tag::kError) report_error_10(m);
  uint8_t logical[2];
  if (type == tag::kLogical) {
    logical[0] = logical_true(value[0]) ? 'T' : 'F';
    logical[1] = 0;
    value = logical;
  }
  uint8_t out[kPictureMax + 1];
  if (type == tag::kChar || type == tag::kLogical) {
    if (picture) {
      pic_char(picture, value, out);
      say_string(m, out);
    } else {
      say_string(m, value);
    }
  } else if (type == tag::kNumberText) {
    if (picture) {
      char scratch[kDecBufferSize];
      DecNumber x;
      if (dec_unpack(value, scratch, x) != DecStatus::Ok) report_error(m, err::kTooManyDigits);
      pic_number(picture, x, out);
      say_string(m, out);
    } else {
      char text[kDecFormatMax + 1];
      dec_display_text(m, value, text);
      say_string(m, text);
    }
  }
}

}  // namespace zev

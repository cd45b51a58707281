// Writes seeded random cases of the decimal operations, one per line, for an
// independent exact oracle to check. Fields are separated by '|':
//   add|a|b|result   sub, mul, div likewise    cmp|a|b|-1, 0 or 1
//   fmt|a|width|decimals|text                   six|a|14 hex digits|value back
//   val|text|value and whether a digit was seen (1 or 0)
// An operand is given either as a packed value or as number text with
// leading blanks and zeros, as the text parser reads it. A result is the
// number's text, "E22" for too many digits, or "BAD" when the packed result
// breaks the packed invariants.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "values/decimal.h"
#include "values/value_stack.h"

namespace {

using namespace zev;

std::mt19937_64 rng;

int below(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
int max_of(int a, int b) { return a > b ? a : b; }

// A random number text: zeros, short and long digit strings (some near the
// 63-digit limit), runs of 9s and 0s that force carries and borrows, and
// decimal counts 0 to 8.
std::string random_number() {
  const int decimals = below(9);
  if (below(100) < 8) return decimals ? "0." + std::string(decimals, '0') : "0";
  const int r = below(100);
  const int ints = r < 15   ? 0
                   : r < 85 ? 1 + below(12)
                   : r < 95 ? 13 + below(13)
                   : r < 98 ? 26 + below(15)
                            : 55 + below(9);  // near the 63-digit limit
  const bool edgy = below(100) < 20;
  auto digit = [&] { return edgy ? (below(100) < 80 ? '9' : '0') : static_cast<char>('0' + below(10)); };
  std::string s = below(2) ? "-" : "";
  for (int k = 0; k < ints; ++k) s += k == 0 ? static_cast<char>('1' + below(9)) : digit();
  if (ints == 0) s += '0';
  if (decimals) {
    s += '.';
    for (int k = 0; k < decimals; ++k) s += digit();
  }
  return s;
}

// The operand as it reaches an operation: half the time packed, else as
// number text with leading blanks and zeros.
struct Operand {
  std::string text;            // what the oracle reads
  std::vector<uint8_t> bytes;  // tag, content, 0: exactly the value's size
  char scratch[kDecBufferSize];
  DecNumber number;
};

void make_operand(Operand& op, std::string s) {
  if (below(2)) {
    std::string lead(below(4), ' ');
    const bool negative = s[0] == '-';
    std::string body = negative ? s.substr(1) : s;
    body = std::string(below(3), '0') + body;
    s = lead + (negative ? "-" : "") + body;
  }
  op.text = s;
  op.bytes.assign(s.size() + 2, 0);
  op.bytes[0] = tag::kNumberText;
  std::memcpy(op.bytes.data() + 1, s.c_str(), s.size());
  if (below(2)) {
    DecNumber x;
    if (dec_parse(op.bytes.data() + 1, op.scratch, x) != DecStatus::Ok) std::abort();
    DecResult r;
    dec_pack(x, false, r);
    op.bytes.assign(r.length + 2, 0);
    op.bytes[0] = tag::kPacked;
    std::memcpy(op.bytes.data() + 1, r.content(), r.length);
  }
  if (dec_unpack(op.bytes.data() + 1, op.scratch, op.number) != DecStatus::Ok) std::abort();
}

bool well_formed(const DecResult& r) {
  const uint8_t* c = r.content();
  if (r.length < 2 || !(c[0] & 0x80) || !(c[1] & 0x80) || c[r.length] != 0) return false;
  const int d = c[0] & 0x3F, i = c[1] & 0x3F, n = r.length - 2;
  bool nonzero = false;
  for (int k = 0; k < n; ++k) {
    if (c[2 + k] < '0' || c[2 + k] > '9') return false;
    nonzero |= c[2 + k] != '0';
  }
  if (c[1] & 0x40) return !(c[0] & 0x40) && i == 0 && !nonzero && (n == 0 || n == d);
  return n == i + d && nonzero && !(i > 0 && c[2] == '0');
}

std::string result_text(DecStatus s, const DecResult& r) {
  if (s == DecStatus::TooManyDigits) return "E22";
  if (s != DecStatus::Ok || !well_formed(r)) return "BAD";
  uint8_t value[200];
  value[0] = tag::kPacked;
  std::memcpy(value + 1, r.content(), r.length + 1);
  char scratch[kDecBufferSize], text[kDecTextMax + 1];
  DecNumber x;
  if (dec_unpack(value + 1, scratch, x) != DecStatus::Ok) return "BAD";
  dec_text(x, text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  int count = 1000;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--seed")) seed = std::strtoull(argv[k + 1], nullptr, 10);
    if (!std::strcmp(argv[k], "--count")) count = std::atoi(argv[k + 1]);
  }
  rng.seed(seed);
  Operand a, b;
  struct {
    const char* name;
    DecStatus (*op)(const DecNumber&, const DecNumber&, DecResult&);
  } const binary[] = {{"add", dec_add}, {"sub", dec_sub}, {"mul", dec_mul}, {"div", dec_div}};
  for (const auto& op : binary) {
    for (int k = 0; k < count; ++k) {
      make_operand(a, random_number());
      make_operand(b, random_number());
      DecResult r;
      const DecStatus s = op.op(a.number, b.number, r);
      std::printf("%s|%s|%s|%s\n", op.name, a.text.c_str(), b.text.c_str(), result_text(s, r).c_str());
    }
  }
  for (int k = 0; k < count; ++k) {
    const std::string s = random_number();
    make_operand(a, s);
    // The same value with more decimals, perhaps in the other form, is the
    // case that matters most for comparison.
    if (below(4) == 0) {
      make_operand(b, s + (s.find('.') == std::string::npos ? ".00" : "0"));
    } else {
      make_operand(b, random_number());
    }
    std::printf("cmp|%s|%s|%d\n", a.text.c_str(), b.text.c_str(), dec_compare(a.number, b.number));
  }
  for (int k = 0; k < count; ++k) {
    make_operand(a, random_number());
    // Widths near the room the number needs find the edge where it stops
    // fitting; a few pass the widest format.
    const int decimals = below(11);
    const int need = max_of(a.number.int_digits, 1) + (a.number.negative ? 1 : 0) +
                     (decimals ? decimals + 1 : 0);
    const int r = below(20);
    const int width = r == 0 ? 255 + below(8) : r < 10 ? need - 2 + below(5) : below(25);
    char out[kDecFormatMax + 1];
    const int n = dec_format(a.number, width, decimals, out);
    if (static_cast<int>(std::strlen(out)) != n) std::abort();
    std::printf("fmt|%s|%d|%d|%s\n", a.text.c_str(), width, decimals, out);
  }
  for (int k = 0; k < count; ++k) {
    make_operand(a, random_number());
    uint8_t six[kDecSixSize];
    dec_to_six(a.number, six);
    DecResult r;
    const DecStatus s = dec_from_six(six, r);
    std::printf("six|%s|", a.text.c_str());
    for (uint8_t byte : six) std::printf("%02X", byte);
    std::printf("|%s\n", result_text(s, r).c_str());
  }
  // Odd texts through the parser, as VAL reads them.
  const char alphabet[] = "0123456789000..--++  \tab";
  for (int k = 0; k < count; ++k) {
    std::string t;
    const int length = below(10) == 0 ? 55 + below(20) : below(16);
    // Long runs of digits, with or without a point near the front, pass
    // the 63-digit limits.
    const bool long_run = length > 50;
    for (int j = 0; j < length; ++j) {
      if (!long_run) {
        t += alphabet[below(sizeof alphabet - 1)];
      } else {
        t += j == 3 && below(2) ? '.' : static_cast<char>('0' + below(10));
      }
    }
    std::vector<uint8_t> value(t.size() + 2, 0);
    value[0] = tag::kChar;
    std::memcpy(value.data() + 1, t.data(), t.size());
    char scratch[kDecBufferSize];
    DecNumber x;
    bool had_digit = false;
    const DecStatus s = dec_parse(value.data() + 1, scratch, x, &had_digit);
    DecResult r;
    if (s == DecStatus::Ok) dec_pack(x, false, r);
    std::printf("val|%s|%s %d\n", t.c_str(), result_text(s, r).c_str(), s == DecStatus::Ok ? had_digit : 0);
  }
  std::printf("end\n");
  return 0;
}

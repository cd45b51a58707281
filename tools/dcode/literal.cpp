// Literals of the literal file: the character and numeric encodings, their
// source text, and the pool that places them so that each lies whole inside
// one 2304-byte window.
//
// | Kind      | Byte 0                                  | Then                                 |
// |-----------|-----------------------------------------|--------------------------------------|
// | character | first char | 0x80 (char < 0x7F), or 0xFF | (0xFF only: first char) other chars, 0 |
// | numeric   | decimal count d (bits 6 and 7 clear)    | 0x80 | i (| 0x40 if zero), i+d digits, 0 |
#include <algorithm>
#include <cassert>
#include <cstdio>

#include "dcode/dcode_internal.h"

namespace zev::dcode {

std::optional<Bytes> lit_encode_chars(std::string_view text) {
  // The stored form ends at its first 0 byte, so a 0 inside the text would cut it short.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  Bytes out;
  const auto first = static_cast<uint8_t>(text[0]);
  // "AB" becomes C1 42 00. A first byte of 0x7F would turn into the 0xFF marker, and one from 0x80
  // up already has the top bit set, so both take the escaped form.
  if (first < 0x7F) {
    out.push_back(first | 0x80);
  } else {
    out.push_back(0xFF);
    out.push_back(first);
  }
  for (char c : text.substr(1)) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0);
  return out;
}

// Writes *why only on failure. For example, 12.50 becomes 02 82 31 32 35 30 00: two decimals, two
// integer digits, the digits without the point, and the end byte.
std::optional<Bytes> lit_encode_number(std::string_view text, std::string* why) {
  const size_t point = text.find('.');
  // Without a point, substr takes the whole text. A second point ends up in decimals and fails the
  // digit check.
  std::string_view whole = text.substr(0, point);
  std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto all_digits = [](std::string_view s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // One side may be empty, so 5. and .5 pass, but a lone point does not.
  if (whole.empty() && decimals.empty()) {
    *why = "a numeric literal needs at least one digit";
    return std::nullopt;
  }
  if (!all_digits(whole) || !all_digits(decimals)) {
    *why = "a numeric literal is unsigned decimal digits with an optional point, not '" +
           std::string(text) + "'";
    return std::nullopt;
  }
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  // Leading zeros are already gone, so they don't count towards the limit; trailing decimal zeros
  // do. The limit also keeps both counts within six bits, clear of the flag bits.
  if (whole.size() > kMaxLiteralDigits || decimals.size() > kMaxLiteralDigits) {
    *why = "a numeric literal holds at most 63 integer and 63 decimal digits";
    return std::nullopt;
  }
  // 0.00 has no integer digits left and only zero decimals, so it becomes 02 C0 30 30 00.
  const bool zero = whole.empty() && decimals.find_first_not_of('0') == std::string_view::npos;
  Bytes out;
  out.push_back(static_cast<uint8_t>(decimals.size()));
  out.push_back(static_cast<uint8_t>(0x80 | (zero ? 0x40 : 0) | whole.size()));
  for (char c : whole) out.push_back(static_cast<uint8_t>(c));
  for (char c : decimals) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0);
  return out;
}

// Produces text that the lexer reads back to the same bytes; a line feed, for example, is written
// as \x0A.
std::string lit_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

// Returns nothing when the bytes have no source text that reproduces them, so the caller must then
// show them some other way.
std::optional<std::string> lit_source_text(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes.back() != 0) return std::nullopt;
  std::string text;
  std::optional<Bytes> again;
  if (bytes[0] & 0x80) {
    size_t i = 1;
    if (bytes[0] == 0xFF) {
      text += static_cast<char>(bytes[1]);
      i = 2;
    } else {
      text += static_cast<char>(bytes[0] & 0x7F);
    }
    for (; i + 1 < bytes.size(); ++i) text += static_cast<char>(bytes[i]);
    again = lit_encode_chars(text);
    text = lit_quote(text);
  } else {
    const int decimals = bytes[0] & 0x3F;
    const int whole = bytes[1] & 0x3F;
    // The 3 covers the two count bytes and the end byte. This check must precede the slicing
    // below, which relies on the counts matching the real size.
    if (bytes.size() != static_cast<size_t>(whole + decimals + 3)) return std::nullopt;
    std::string digits(bytes.begin() + 2, bytes.end() - 1);
    // The added 0 is harmless because the encoder strips it again: .5 is shown as 0.5 and encodes
    // identically.
    text = whole == 0 ? "0" : digits.substr(0, whole);
    if (decimals > 0) text += "." + digits.substr(whole);
    std::string why;
    again = lit_encode_number(text, &why);
  }
  // Catches bytes that decode but are not in the encoder's form: FF 41 00 reads as "A", which
  // encodes as C1 00, so it is refused.
  if (!again || !std::equal(again->begin(), again->end(), bytes.begin(), bytes.end())) return std::nullopt;
  return text;
}

// ---- LiteralPool --------------------------------------------------------

namespace {
std::string hex5(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%05X", v);
  return buf;
}

// Both placing methods call this before changing the pool.
void check_length(const Bytes& literal) {
  if (literal.size() > kWindowSize)
    throw AsmError{"a literal of " + std::to_string(literal.size()) +
                   " bytes does not fit a 2304-byte literal window"};
}
}  // namespace

// Reuses an identical literal where possible, otherwise appends. Gaps left by earlier placements
// are not filled.
uint32_t LiteralPool::place(const Bytes& literal, int line) {
  check_length(literal);
  // The window test is repeated because place_at accepts any offset, so a shared copy may straddle
  // a window boundary.
  if (auto it = shared_.find(literal); it != shared_.end() && lit_fits_window(it->second, literal.size()))
    return it->second;
  uint32_t offset = static_cast<uint32_t>(bytes_.size());
  // Moves to the next multiple of kWindowStep above the offset; put fills the skipped bytes with 0
  // and owner 0.
  if (!lit_fits_window(offset, literal.size())) offset = (offset / kWindowStep + 1) * kWindowStep;
  if (offset >= kFormValueLimit)
    throw AsmError{"the literal file is full: a literal must start below offset 0x100000"};
  put(offset, literal, line);
  return offset;
}

// Overlapping another literal is allowed where the bytes agree, and fill bytes may be overwritten.
// The whole range is checked before put runs, so a conflict leaves the pool unchanged.
void LiteralPool::place_at(uint32_t offset, const Bytes& literal, int line) {
  check_length(literal);
  for (size_t i = 0; i < literal.size(); ++i) {
    const size_t at = offset + i;
    if (at < bytes_.size() && owner_[at] != 0 && bytes_[at] != literal[i])
      throw AsmError{"literal at " + hex5(offset) + " overlaps the literal of line " +
                     std::to_string(owner_[at]) + " at " + hex5(static_cast<uint32_t>(at)) +
                     " with different bytes"};
  }
  put(offset, literal, line);
}

void LiteralPool::put(uint32_t offset, const Bytes& literal, int line) {
  // An empty literal neither extends the file nor becomes shareable.
  if (literal.empty()) return;
  const size_t end = offset + literal.size();
  if (end > bytes_.size()) {
    bytes_.resize(end, 0);
    owner_.resize(end, 0);
  }
  for (size_t i = 0; i < literal.size(); ++i) {
    bytes_[offset + i] = literal[i];
    // The first owner stays, so an overlap error names the line that originally set the byte.
    if (owner_[offset + i] == 0) owner_[offset + i] = line;
  }
  // If the same bytes are already known, the earlier offset is kept.
  shared_.try_emplace(literal, offset);
  // The whole check is linear in the file; tests call it, debug builds
  // check the part just written.
  assert(owner_.size() == bytes_.size() && owner_.back() != 0);
  assert(std::equal(literal.begin(), literal.end(), bytes_.begin() + offset));
}

// Returns an empty string when all rules hold, otherwise a description of the first one broken.
std::string LiteralPool::check_invariants() const {
  if (owner_.size() != bytes_.size()) return "owner and byte arrays differ in size";
  for (size_t i = 0; i < bytes_.size(); ++i)
    if (owner_[i] == 0 && bytes_[i] != 0) return "fill byte at " + hex5(static_cast<uint32_t>(i)) + " is not 0";
  if (!bytes_.empty() && owner_.back() == 0) return "the file ends in fill bytes";
  for (const auto& [literal, offset] : shared_)
    if (offset + literal.size() > bytes_.size() || !std::equal(literal.begin(), literal.end(), bytes_.begin() + offset))
      return "shared literal at " + hex5(offset) + " no longer holds its bytes";
  return {};
}

}  // namespace zev::dcode

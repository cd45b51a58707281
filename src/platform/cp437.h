// Code page 437 glyphs as UTF-8, and Unicode back to code page 437.
#pragma once

#include <cstdint>

namespace zev {

const char* cp437_utf8(uint8_t byte);
// The byte whose glyph is this code point, or -1 when the code page has none.
int cp437_from_unicode(uint32_t code_point);

}  // namespace zev

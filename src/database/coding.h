// Fixed-width little-endian reads and writes: every multi-byte number of a
// database, index or memory file goes through these.
#pragma once

#include <cstdint>

namespace zev {

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace zev

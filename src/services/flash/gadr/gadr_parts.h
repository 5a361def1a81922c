// Parts of a generic address (offset, segment, the 64-bit number) and the
// mode the operations act on; shared by the address library's sources only.
#pragma once

#include <cstdint>

#include "services/flash/gadr/gadr.h"

namespace gadr_parts {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kOffsetMask = 0xFFFFu;

// The mode as the operations read it: one outside the table counts as 64bit.
inline int32_t mode() {
  int32_t m = gadr_get_mode();
  return m >= GADR_MODE_16BIT && m <= GADR_MODE_64BIT ? m : GADR_MODE_64BIT;
}

inline uint32_t offset(const gadr *a) { return a->low & kOffsetMask; }
inline uint32_t segment(const gadr *a) { return a->low >> 16; }
inline uint64_t number(const gadr *a) { return (static_cast<uint64_t>(a->high) << 32) | a->low; }

// Replaces the offset (wrapping at 2^16) and keeps the segment.
inline void set_offset(gadr *a, uint32_t value) { a->low = (a->low & ~kOffsetMask) | (value & kOffsetMask); }
inline void set_number(gadr *a, uint64_t value) {
  a->low = static_cast<uint32_t>(value);
  a->high = static_cast<uint32_t>(value >> 32);
}
inline uint32_t join(uint32_t segment_value, uint32_t offset_value) {
  return (segment_value << 16) | (offset_value & kOffsetMask);
}

}  // namespace gadr_parts

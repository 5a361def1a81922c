// The binary tagged message body: each field is a tag word (tag number in
// bits 31..8, kind in 7..4, value length in 3..0, 0 meaning that a length
// word follows) and its value. Records and arrays nest field sequences.
// The writers and readers themselves are members of STPMessage.
#pragma once

#include <cstdint>

#include "shared/gen_switch.h"

// The low byte of a tag word: kind and, for fixed-size values, the length.
enum STPTagKind : uint32_t {
  STP_TAG_STRING = 0x10,
  STP_TAG_INT8 = 0x21,
  STP_TAG_INT16 = 0x22,
  STP_TAG_INT32 = 0x24,
  STP_TAG_INT64 = 0x28,
  STP_TAG_FLOAT = 0x34,
  STP_TAG_DOUBLE = 0x38,
  STP_TAG_STRUCT = 0x40,
  STP_TAG_ARRAY = 0x50,
};

inline uint32_t stp_tag_word(int32_t tag, uint32_t kind) { return (static_cast<uint32_t>(tag) << 8) | kind; }
inline int32_t stp_tag_of(uint32_t word) { return static_cast<int32_t>(word) >> 8; }
inline uint32_t stp_tag_kind(uint32_t word) { return (word >> 4) & 0xf; }

// A saved read window: (start, end) of the enclosing level.
inline uint64_t stp_pack_window(int32_t start, int32_t end) {
  return (uint64_t(static_cast<uint32_t>(end)) << 32) | static_cast<uint32_t>(start);
}
inline int32_t stp_window_start(uint64_t saved) { return static_cast<int32_t>(static_cast<uint32_t>(saved)); }
inline int32_t stp_window_end(uint64_t saved) { return static_cast<int32_t>(static_cast<uint32_t>(saved >> 32)); }

// On (the default): a field found is erased from the received body, so that
// repeated tags are found one after the other even after an out-of-order
// lookup left the window start in front of them.
extern KSwitch FixOutOfOrderSTPTagFinding;

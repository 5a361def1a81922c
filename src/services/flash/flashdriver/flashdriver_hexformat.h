// Numbers in the form of the transport's writers ("0x", lower-case digits
// without leading zeros, a 64-bit number's low half always in eight digits,
// a trailing blank). The common cases are made here in a few whole-word
// stores: a number below 16 (flags, widths, small counts) and a 64-bit number
// whose high half is below 16 (handles and addresses), whose eight low
// digits come out of one word. Others take the transport's formatter. The
// buffer must hold STP_ASCII_HEX32_MAX or STP_ASCII_HEX64_MAX bytes at `at`;
// each answers the end of what it wrote.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/stp_transport/stp_ascii.h"

namespace flash_hex {

constexpr uint64_t kEachByte = 0x0101010101010101ull;

inline char digit(uint32_t v) { return "0123456789abcdef"[v & 0xf]; }

// "0x<d> " for a single digit d, in one store.
inline char *put_one_digit(char *at, uint32_t v) {
  const uint32_t word = uint32_t('0') | uint32_t('x') << 8 | uint32_t(uint8_t(digit(v))) << 16 | uint32_t(' ') << 24;
  std::memcpy(at, &word, sizeof word);
  return at + 4;
}

// The eight digits of v as characters, the most significant first in memory.
inline uint64_t eight_digits(uint32_t v) {
  uint64_t w = v;
  w = (w | (w << 16)) & 0x0000ffff0000ffffull;
  w = (w | (w << 8)) & 0x00ff00ff00ff00ffull;
  w = (w | (w << 4)) & 0x0f0f0f0f0f0f0f0full;  // one digit a byte, the lowest first
  const uint64_t letters = ((w + 6 * kEachByte) >> 4) & kEachByte;
  return __builtin_bswap64(w + '0' * kEachByte + letters * ('a' - '0' - 10));
}

}  // namespace flash_hex

inline char *flash_put_hex32(char *at, uint32_t v) {
  if (v < 16) return flash_hex::put_one_digit(at, v);
  return at + stp_ascii_hex32(at, v);
}

inline char *flash_put_hex64(char *at, uint64_t v) {
  const uint64_t high = v >> 32;
  if (high >= 16) return at + stp_ascii_hex64(at, v);
  const uint32_t lead = uint32_t('0') | uint32_t('x') << 8 | uint32_t(uint8_t(flash_hex::digit(uint32_t(high)))) << 16;
  std::memcpy(at, &lead, sizeof lead);  // its fourth byte is the first low digit's place
  const uint64_t low = flash_hex::eight_digits(uint32_t(v));
  std::memcpy(at + 3, &low, sizeof low);
  at[11] = ' ';
  return at + 12;
}

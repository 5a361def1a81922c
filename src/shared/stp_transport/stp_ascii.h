// Text helpers of the ASCII message body: blanks separate every token, and a
// field is its name, a colon and a value. Texts handed here must end in a
// zero byte; the scans never pass it.
#pragma once

#include <cstdint>

// The first character at or after p that is not a blank. Inline: the
// readers call it around every token.
inline const char *stp_skip_blanks(const char *p) {
  while (*p == ' ') ++p;
  return p;
}
// Just behind the next colon and the blanks after it, or at the terminating
// zero when no colon follows.
const char *stp_skip_past_colon(const char *p);

// Longest number forms of the writers: "0xffffffff " and
// "0xffffffffffffffff " (without the terminating zero).
constexpr int STP_ASCII_HEX32_MAX = 11;
constexpr int STP_ASCII_HEX64_MAX = 19;

// Formats a number as the writers do, with the trailing blank; answers the
// length. The buffer must hold the maximum above.
int stp_ascii_hex32(char *out, uint32_t value);
int stp_ascii_hex64(char *out, uint64_t value);

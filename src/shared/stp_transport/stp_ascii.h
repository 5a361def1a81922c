// Text helpers of the ASCII message body: blanks separate every token, and a
// field is its name, a colon and a value. Texts handed here must end in a
// zero byte; the scans never pass it.
#pragma once

#include <cstdint>
#include <cstring>

// The first character at or after p that is not a blank. Inline: the
// readers call it around every token.
inline const char *stp_skip_blanks(const char *p) {
  while (*p == ' ') ++p;
  return p;
}
// The end of a bare token (a number, null, a word): the end of the text, a
// blank, "]" or "}".
inline const char *stp_ascii_token_end(const char *p) {
  while (*p && *p != ' ' && *p != ']' && *p != '}') ++p;
  return p;
}
// Just behind the next colon and the blanks after it, or at the terminating
// zero when no colon follows.
const char *stp_skip_past_colon(const char *p);

// The n characters of text as the writers quote them, without the quotes:
// a newline becomes backslash n, and a quote or backslash gets a backslash
// before it. out must hold 2 * n characters; answers the end of what was
// written.
char *stp_ascii_escape_into(char *out, const char *text, size_t n);

// The value of each character as a hexadecimal digit, -1 for the others: a
// table, as every reader of a number tests each of its digits.
struct StpHexDigitValues {
  int8_t of[256];
};
constexpr StpHexDigitValues stp_make_hex_digit_values() {
  StpHexDigitValues t{};
  for (int c = 0; c < 256; ++c) {
    t.of[c] = -1;
    if (c >= '0' && c <= '9') t.of[c] = int8_t(c - '0');
    if (c >= 'a' && c <= 'f') t.of[c] = int8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') t.of[c] = int8_t(c - 'A' + 10);
  }
  return t;
}
inline constexpr StpHexDigitValues kStpHexDigitValues = stp_make_hex_digit_values();

inline int stp_ascii_hex_value(char c) { return kStpHexDigitValues.of[static_cast<unsigned char>(c)]; }

// The readers' number form at p: a sign, then "0x" and hexadecimal digits or
// decimal digits, accumulating modulo 2^64, so a longer number keeps its low
// part. p moves behind the digits; false when no digit stands there (p is
// then of no use). Inlined into each reader: a call would cost as much as
// the digits of a short number.
[[gnu::always_inline]] inline bool stp_ascii_parse_number(const char *&p, uint64_t *out) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint64_t v = 0;
  bool digits = false;
  if (p[0] == '0' && p[1] == 'x' && stp_ascii_hex_value(p[2]) >= 0) {
    p += 2;
    // The writers give 64-bit values at least nine digits: leading zeros
    // add nothing and cost less passed over alone.
    while (*p == '0') ++p;
    for (int digit; (digit = stp_ascii_hex_value(*p)) >= 0; ++p) v = v * 16 + static_cast<uint64_t>(digit);
    digits = true;
  } else {
    for (; *p >= '0' && *p <= '9'; ++p, digits = true) v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  *out = negative ? 0 - v : v;
  return digits;
}

// "0x" and at least one hexadecimal digit at p, the form the writers give
// every number in: the end of the digits and the value modulo 2^64; null
// when the form does not stand there.
inline const char *stp_ascii_hex_literal(const char *p, uint64_t *value) {
  if (p[0] != '0' || p[1] != 'x') return nullptr;
  int digit = stp_ascii_hex_value(p[2]);
  if (digit < 0) return nullptr;
  uint64_t v = static_cast<uint64_t>(digit);
  for (p += 3; (digit = stp_ascii_hex_value(*p)) >= 0; ++p) v = v * 16 + static_cast<uint64_t>(digit);
  *value = v;
  return p;
}

// The opening of a counted array as the writers give it, "(0x<count> )[",
// the count in at most eight digits: the position behind the "[" and the
// count; null when the text differs.
inline const char *stp_ascii_counted_opening(const char *p, uint32_t *count) {
  uint64_t n = 0;
  const char *digits_end = *p == '(' ? stp_ascii_hex_literal(p + 1, &n) : nullptr;
  if (!digits_end || digits_end - (p + 1) > 2 + 8) return nullptr;
  p = stp_skip_blanks(digits_end);
  if (*p != ')') return nullptr;
  p = stp_skip_blanks(p + 1);
  if (*p != '[') return nullptr;
  *count = static_cast<uint32_t>(n);
  return p + 1;
}

// Longest number forms of the writers: "0xffffffff " and
// "0xffffffffffffffff " (without the terminating zero).
constexpr int STP_ASCII_HEX32_MAX = 11;
constexpr int STP_ASCII_HEX64_MAX = 19;

namespace stp_ascii_detail {

// The eight lower-case hexadecimal digits of v, the first (most
// significant) in the lowest byte, computed in one word: each nibble is
// spread into a byte of its own and made a digit with the letters' offset
// added where it is 10 or more.
inline uint64_t hex8(uint32_t v) {
  uint64_t x = v;
  x = ((x & 0xffff0000ull) << 16) | (x & 0xffffull);
  x = ((x & 0x0000ff000000ff00ull) << 8) | (x & 0x000000ff000000ffull);
  x = ((x & 0x00f000f000f000f0ull) << 4) | (x & 0x000f000f000f000full);
  const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
  return __builtin_bswap64(x);
}

// The digits of every number below 256, for the many numbers of one or two
// digits (the elements of byte arrays): the digits in the low bytes.
struct SmallHex {
  uint16_t digits[256];
};
constexpr SmallHex make_small_hex() {
  SmallHex t{};
  constexpr char hex[] = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    const unsigned char first = static_cast<unsigned char>(b < 16 ? hex[b] : hex[b >> 4]);
    const unsigned char second = static_cast<unsigned char>(b < 16 ? 0 : hex[b & 0xf]);
    t.digits[b] = static_cast<uint16_t>(first | second << 8);
  }
  return t;
}
inline constexpr SmallHex kSmallHex = make_small_hex();

// Lower-case hexadecimal digits of v without leading zeros, at least one.
// All eight bytes are written, zeros behind the digits.
inline int hex_digits(char *out, uint32_t v) {
  uint64_t digits;
  int n;
  if (v < 256) {
    digits = kSmallHex.digits[v];
    n = v < 16 ? 1 : 2;
  } else {
    n = (32 - __builtin_clz(v) + 3) / 4;
    digits = hex8(v) >> (8 * (8 - n));
  }
  std::memcpy(out, &digits, sizeof digits);
  return n;
}

}  // namespace stp_ascii_detail

// Formats a number as the writers do, with the trailing blank; answers the
// length. The buffer must hold the maximum above: bytes behind the blank
// may be written too. Inline, as every number field of a body is one.
inline int stp_ascii_hex32(char *out, uint32_t value) {
  out[0] = '0';
  out[1] = 'x';
  int n = 2 + stp_ascii_detail::hex_digits(out + 2, value);
  out[n++] = ' ';
  return n;
}

inline int stp_ascii_hex64(char *out, uint64_t value) {
  out[0] = '0';
  out[1] = 'x';
  int n = 2 + stp_ascii_detail::hex_digits(out + 2, static_cast<uint32_t>(value >> 32));
  const uint64_t low = stp_ascii_detail::hex8(static_cast<uint32_t>(value));
  std::memcpy(out + n, &low, sizeof low);
  n += 8;
  out[n++] = ' ';
  return n;
}

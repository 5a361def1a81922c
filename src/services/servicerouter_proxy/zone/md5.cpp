/*
 * Computes an MD5 digest piece by piece. md5Start sets the chaining state, md5Add compresses full
 * 64-byte blocks and leaves the remainder in the context, and md5Finish pads that remainder,
 * appends the bit count and writes the state out as the digest. The number of waiting bytes is not
 * stored but derived from the bit count, so the count and the block buffer must change together.
 */
#include "services/servicerouter_proxy/zone/md5.h"

#include <cstring>

namespace {

// Per-step shift amounts and sine-derived constants, as RFC 1321 lists them.
constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

uint32_t load_le(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store_le(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

void md5Start(Md5Context *context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->bitCount[0] = context->bitCount[1] = 0;
}

void md5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load_le(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int k;
    // Each round of 16 steps has its own mixing function and its own order of reading the words:
    // step 17 takes word (5 * 17 + 1) % 16 = 6.
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    uint32_t next = b + rotl(a + f + kSine[i] + x[k], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void md5Add(Md5Context *context, const void *data, uint32_t length) {
  const uint8_t *in = static_cast<const uint8_t *>(data);
  // Whole bytes modulo 64: after 70 bytes the count is 560 bits, and 70 & 0x3f leaves 6 waiting.
  uint32_t waiting = (context->bitCount[0] >> 3) & 0x3f;
  uint32_t low = context->bitCount[0] + (length << 3);
  // A sum smaller than before means the low word wrapped, so one is carried. The three bits that
  // length << 3 pushes out are added to the high word below.
  if (low < context->bitCount[0]) ++context->bitCount[1];
  context->bitCount[0] = low;
  context->bitCount[1] += length >> 29;

  if (waiting) {
    uint32_t room = 64 - waiting;
    // A piece that exactly fills the room goes on to be compressed, so fewer than 64 bytes are
    // waiting between calls.
    if (length < room) {
      std::memcpy(context->block + waiting, in, length);
      return;
    }
    std::memcpy(context->block + waiting, in, room);
    md5Block(context->state, context->block);
    in += room;
    length -= room;
  }
  while (length >= 64) {
    std::memcpy(context->block, in, 64);
    md5Block(context->state, context->block);
    in += 64;
    length -= 64;
  }
  std::memcpy(context->block, in, length);
}

void md5Finish(uint8_t digest[16], Md5Context *context) {
  uint32_t waiting = (context->bitCount[0] >> 3) & 0x3f;
  uint8_t *p = context->block + waiting;
  *p++ = 0x80;
  // At most 63 bytes wait, so the 0x80 marker fits. The bit count needs the last 8 bytes: 55
  // waiting bytes leave exactly 8 and one block is enough, while 56 leave 7, so this block is
  // zero-filled and compressed and the count goes into another.
  uint32_t left = 63 - waiting;
  if (left < 8) {
    std::memset(p, 0, left);
    md5Block(context->state, context->block);
    std::memset(context->block, 0, 56);
  } else {
    std::memset(p, 0, left - 8);
  }
  store_le(context->block + 56, context->bitCount[0]);
  store_le(context->block + 60, context->bitCount[1]);
  md5Block(context->state, context->block);
  for (int i = 0; i < 4; ++i) store_le(digest + 4 * i, context->state[i]);
  std::memset(context, 0, sizeof *context);
}

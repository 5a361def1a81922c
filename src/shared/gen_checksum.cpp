/*
 * Computes CRCs over byte buffers in either bit order. The most-significant-first form updates the
 * caller's register in place and the others return it, so long input can be fed in pieces by
 * carrying the register from call to call.
 */
#include "shared/gen_checksum.h"

#include <array>

namespace {

constexpr uint32_t kCrc32Poly = 0xEDB88320u;
constexpr uint32_t kCrcMsb1021Poly = 0x10211021u;

uint32_t lsb_byte(uint32_t reg, uint32_t poly) {
  for (int bit = 0; bit < 8; ++bit) reg = (reg & 1u) ? (reg >> 1) ^ poly : reg >> 1;
  return reg;
}

// One table step per byte gives the same register as eight bitwise steps.
constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    // Entry i is the register after eight steps from i: 0x80 shifts down to 1 in seven steps, and
    // the eighth leaves the polynomial itself, so t[128] is 0xEDB88320.
    uint32_t reg = i;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1u) ? (reg >> 1) ^ kCrc32Poly : reg >> 1;
    t[i] = reg;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrc32Table = make_crc32_table();

}  // namespace

void gen_crc_msb(const void *data, size_t len, uint32_t *crc, uint32_t poly) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint32_t reg = *crc;
  for (size_t i = 0; i < len; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      uint32_t data_bit = (p[i] >> bit) & 1u;
      reg = ((reg >> 31) != data_bit) ? (reg << 1) ^ poly : reg << 1;
    }
  }
  *crc = reg;
}

void gen_crc_msb_1021(const void *data, size_t len, uint32_t *crc) {
  gen_crc_msb(data, len, crc, kCrcMsb1021Poly);
}

uint32_t gen_crc_lsb(const void *data, size_t len, uint32_t crc, uint32_t poly) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < len; ++i) crc = lsb_byte(crc ^ p[i], poly);
  return crc;
}

uint32_t gen_crc32_raw(const void *data, size_t len, uint32_t crc) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  // The low byte picks the eight steps' combined effect, while the upper 24 bits merely move down.
  for (size_t i = 0; i < len; ++i) crc = kCrc32Table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// Empty input gives 0. For data in pieces, carry the raw register and complement once at the end.
uint32_t gen_crc32(const void *data, size_t len) { return ~gen_crc32_raw(data, len, 0xFFFFFFFFu); }

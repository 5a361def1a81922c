/*
 * Stores, loads and swaps integers in a fixed byte order and copies byte runs between streams. The
 * 32-bit store and load work by shifts on single bytes, so neither the host's own order nor the
 * buffer's alignment matters. The 64-bit value swap is built from the 32-bit one, and the
 * functions share no state.
 */
#include "shared/gen_byteorder.h"

#include "shared/genout.h"

namespace {

const char kSwitchEndianError[] = "[gen_switch_endian] null buf or unit_size does not divide buf_size evenly";

// Archive members are copied through a buffer of this size.
constexpr size_t kCopyChunk = 1024;

}  // namespace

bool gen_put_u32(uint32_t value, unsigned char *out, bool big_endian) {
  if (out == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    // Big endian shifts by 24, 16, 8, 0 and little endian by 0, 8, 16, 24, so 0x11223344 is stored
    // as 11 22 33 44 or as 44 33 22 11.
    int shift = big_endian ? 8 * (3 - i) : 8 * i;
    out[i] = static_cast<unsigned char>(value >> shift);
  }
  return true;
}

bool gen_get_u32(const unsigned char *in, uint32_t *out, bool big_endian) {
  if (in == nullptr || out == nullptr) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = big_endian ? 8 * (3 - i) : 8 * i;
    // Widening before the shift keeps a byte of 0x80 or more out of the sign bit of int.
    value |= static_cast<uint32_t>(in[i]) << shift;
  }
  *out = value;
  return true;
}

bool gen_switch_endian(void *buf, size_t size, size_t unit_size) {
  // A unit size of 0 would divide by zero; it is refused like any other size
  // that does not fit the buffer.
  if (buf == nullptr || unit_size == 0 || size % unit_size != 0) {
    gen_error(kSwitchEndianError);
    return false;
  }
  unsigned char *bytes = static_cast<unsigned char *>(buf);
  for (size_t at = 0; unit_size > 1 && at < size; at += unit_size) {
    // The ends move inward: a 4-byte unit swaps bytes 0 and 3, then 1 and 2; an odd unit's middle
    // byte stays.
    for (size_t lo = at, hi = at + unit_size - 1; lo < hi; ++lo, --hi) {
      unsigned char b = bytes[lo];
      bytes[lo] = bytes[hi];
      bytes[hi] = b;
    }
  }
  return true;
}

uint16_t gen_bswap16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

uint32_t gen_bswap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

uint64_t gen_bswap64(uint64_t value) {
  return (static_cast<uint64_t>(gen_bswap32(static_cast<uint32_t>(value))) << 32) |
         gen_bswap32(static_cast<uint32_t>(value >> 32));
}

int gen_copy_stream(FILE *from, FILE *to, int64_t count) {
  unsigned char buffer[kCopyChunk];
  int64_t remaining = count;
  while (remaining != 0) {
    size_t want = kCopyChunk;
    if (remaining > 0 && static_cast<uint64_t>(remaining) < want) want = static_cast<size_t>(remaining);
    size_t got = std::fread(buffer, 1, want, from);
    // A negative count never reaches zero, so running out of input is its normal exit.
    if (got == 0) return remaining < 0 ? 0 : -1;
    if (std::fwrite(buffer, 1, got, to) != got) return -2;
    if (remaining > 0) remaining -= static_cast<int64_t>(got);
  }
  if (count > 0 && (count & 1) != 0) std::fgetc(from);
  return 0;
}

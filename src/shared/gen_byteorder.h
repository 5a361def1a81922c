// Byte order fixed by a file format rather than by the host: 32-bit values
// stored and loaded in a chosen order, byte swaps of single values and of
// every unit of a buffer, and the copy of a counted run of bytes between
// streams the way archive members are copied (data padded to an even length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes value to out[0..3], most significant byte first when big_endian;
// false for a null out.
bool gen_put_u32(uint32_t value, unsigned char *out, bool big_endian);
// Reads in[0..3] in the same orders; false when in or out is null.
bool gen_get_u32(const unsigned char *in, uint32_t *out, bool big_endian);

// Reverses the bytes of every unit_size-byte unit of buf in place. A null
// buf, a unit size of 0 or a size that is not a whole number of units is
// reported as an error and answers false with the buffer untouched.
bool gen_switch_endian(void *buf, size_t size, size_t unit_size);

uint16_t gen_bswap16(uint16_t value);
uint32_t gen_bswap32(uint32_t value);
uint64_t gen_bswap64(uint64_t value);

// Copies count bytes from from to to, or everything up to the end of from
// when count is negative. After a whole copy of an odd count one more byte
// (the pad byte of an odd-length member) is read and dropped. 0 on success,
// -1 when from ends before count bytes, -2 on a short write. Neither stream
// is flushed or closed.
int gen_copy_stream(FILE *from, FILE *to, int64_t count);

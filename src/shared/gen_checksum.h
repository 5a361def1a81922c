// Bitwise CRCs of the support library's public set: a most-significant-bit
// first register with any polynomial, its reflected twin, and the standard
// CRC-32. No initial or final transformation unless a function says so.
#pragma once

#include <cstddef>
#include <cstdint>

// Updates *crc over len bytes, most significant bit first, with poly.
void gen_crc_msb(const void *data, size_t len, uint32_t *crc, uint32_t poly);
void gen_crc_msb_1021(const void *data, size_t len, uint32_t *crc);  // poly 0x10211021
// Returns crc updated over len bytes least significant bit first with the
// reflected polynomial poly.
uint32_t gen_crc_lsb(const void *data, size_t len, uint32_t crc, uint32_t poly);
// The standard CRC-32 (reflected 0xEDB88320, initial all ones, complemented).
uint32_t gen_crc32(const void *data, size_t len);
// gen_crc_lsb with 0xEDB88320 continuing from crc, complemented neither way.
uint32_t gen_crc32_raw(const void *data, size_t len, uint32_t crc);

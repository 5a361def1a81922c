// CRC-32 of the flash service: the reflected IEEE 802.3 checksum (polynomial
// 0xEDB88320, start 0xFFFFFFFF, final complement) that block checksums use on
// the host side, and the table that the target agents read from target RAM.
#pragma once

#include <cstdint>

// Number of entries of the byte-wise table.
constexpr int CRC32_TABLE_ENTRIES = 256;

// Makes sure the table exists. The table is built when the program is
// compiled, so this only keeps the interface of callers that build on entry.
void crc32_build_table();

// The byte-wise table (256 entries): entry i is i shifted right eight times,
// XOR-ed with the polynomial whenever a one bit falls out.
const uint32_t *crc32_table();

// Continues a CRC register over length bytes without complementing it either
// way; a length of 0 or less (or no data) leaves crc unchanged.
uint32_t crc32_update(uint32_t crc, const void *bytes, int32_t length);

// The finished CRC-32 of a buffer: ~crc32_update(0xFFFFFFFF, bytes, length).
uint32_t crc32_buffer(const void *bytes, int32_t length);

// CRC-32 of count copies of one byte value. The last request and its answer
// are kept so that an equal request is answered without recomputing.
uint32_t crc32_run(int32_t count, uint8_t value);

// 1 when the table and a known text give the expected checksums, else 0.
int crc32_self_test();

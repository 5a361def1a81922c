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
// way; a length of 0 or less (or no data) leaves crc unchanged. Takes the
// fastest way that this machine allows for the length.
uint32_t crc32_update(uint32_t crc, const void *bytes, int32_t length);

// The ways of computing the register, from the plainest: eight table
// look-ups per 8 bytes, and carry-less multiply folds of 128-bit and
// 256-bit registers. Every way gives the same register.
enum Crc32Path : int {
  CRC32_PATH_SLICE8,
  CRC32_PATH_FOLD128,
  CRC32_PATH_FOLD256,
};

// Whether the processor and the operating system support the path.
bool crc32_path_available(Crc32Path path);

// crc32_update through one path, chosen by the caller (tests and benchmarks
// compare the paths). A fold path takes the lengths it can fold and leaves
// what is too short for it to the plainer paths; an unavailable path is
// replaced by the best available one below it.
uint32_t crc32_update_path(Crc32Path path, uint32_t crc, const void *bytes, int32_t length);

// The finished CRC-32 of a buffer: ~crc32_update(0xFFFFFFFF, bytes, length).
uint32_t crc32_buffer(const void *bytes, int32_t length);

// CRC-32 of count copies of one byte value. The last request and its answer
// are kept so that an equal request is answered without recomputing.
uint32_t crc32_run(int32_t count, uint8_t value);

// 1 when the table and a known text give the expected checksums, else 0.
int crc32_self_test();

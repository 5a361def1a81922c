/*
 * Checks the CRC routines against known results and against each other, for both bit orders. The
 * raw form leaves the start value and the final inversion to its caller, which is what lets a
 * checksum run on over several pieces.
 */
#include "shared/gen_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

const char kCheck[] = "123456789";

TEST(GenChecksum, KnownValues) {
  uint32_t crc = 0;
  gen_crc_msb("abc", 3, &crc, 0x10211021u);
  EXPECT_EQ(crc, 0x8065FD10u);
  crc = 0;
  gen_crc_msb_1021("abc", 3, &crc);
  EXPECT_EQ(crc, 0x8065FD10u);

  crc = 0xFFFFFFFFu;  // CRC-32/MPEG-2: most significant bit first
  gen_crc_msb(kCheck, 9, &crc, 0x04C11DB7u);
  EXPECT_EQ(crc, 0x0376E6E7u);

  EXPECT_EQ(gen_crc32(kCheck, 9), 0xCBF43926u);
  EXPECT_EQ(gen_crc32(kCheck, 0), 0u);
  EXPECT_EQ(gen_crc_lsb(kCheck, 9, 0, 0xA001u), 0xBB3Du);  // CRC-16/ARC
  // No final inversion is done here, so the result is the complement of the CRC-32 value.
  EXPECT_EQ(gen_crc_lsb(kCheck, 9, 0xFFFFFFFFu, 0xEDB88320u), ~0xCBF43926u);
}

TEST(GenChecksum, Crc32RawContinuesAndMatchesTheBitwiseForm) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<unsigned char> data(1000);
  for (unsigned char &b : data) b = static_cast<unsigned char>(rng());
  for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    EXPECT_EQ(gen_crc32_raw(data.data(), data.size(), start),
              gen_crc_lsb(data.data(), data.size(), start, 0xEDB88320u));
  }
  // The register after 333 bytes starts the remaining 667; inverting at the split would break the
  // chain.
  uint32_t part = gen_crc32_raw(data.data(), 333, 0xFFFFFFFFu);
  EXPECT_EQ(~gen_crc32_raw(data.data() + 333, data.size() - 333, part),
            gen_crc32(data.data(), data.size()));
}

}  // namespace

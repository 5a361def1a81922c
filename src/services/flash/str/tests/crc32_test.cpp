#include "services/flash/str/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#if __has_include(<zlib.h>) && defined(ZOL_HAVE_ZLIB)
#include <zlib.h>
#define CRC32_TEST_ZLIB 1
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// One byte into the register straight from the definition, a bit at a time.
uint32_t reference_step(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int b = 0; b < 8; ++b) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
  return crc;
}

struct PathCase {
  Crc32Path path;
  const char *name;
};
constexpr PathCase kPaths[] = {
    {CRC32_PATH_SLICE8, "slice8"},
    {CRC32_PATH_FOLD128, "fold128"},
    {CRC32_PATH_FOLD256, "fold256"},
};

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(n);
  for (auto &b : data) b = static_cast<uint8_t>(rng());
  return data;
}

// The checksum straight from its definition, one bit at a time.
uint32_t reference_crc(const uint8_t *p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = reference_step(crc, p[i]);
  return ~crc;
}

TEST(Crc32, KnownVectors) {
  struct Case {
    const char *text;
    int32_t length;
    uint32_t crc;
  };
  const Case cases[] = {
      {"abc", 3, 0x352441C2u},
      {"123456789", 9, 0xCBF43926u},
      {"test string\n", 12, 0x3472F499u},
      {"", 0, 0u},
      {"abc", -1, 0u},
  };
  for (const Case &c : cases) EXPECT_EQ(crc32_buffer(c.text, c.length), c.crc) << c.text << " " << c.length;

  std::vector<uint8_t> ff(1024, 0xFF);
  EXPECT_EQ(crc32_buffer(ff.data(), 1024), 0xB83AFFF4u);
  EXPECT_EQ(crc32_run(1024, 0xFF), 0xB83AFFF4u);
  EXPECT_EQ(crc32_run(1024, 0xFF), 0xB83AFFF4u);  // answered from the cache
  EXPECT_EQ(crc32_run(1024, 0x00), crc32_buffer(std::vector<uint8_t>(1024, 0).data(), 1024));
  EXPECT_EQ(crc32_run(0, 0x00), 0u);
  EXPECT_EQ(crc32_buffer(nullptr, 0), 0u);
}

TEST(Crc32, TableAndSelfTest) {
  crc32_build_table();
  const uint32_t *t = crc32_table();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 0x77073096u);
  EXPECT_EQ(t[12], 0x09B64C2Bu);
  EXPECT_EQ(t[255], 0x2D02EF8Du);
  EXPECT_EQ(crc32_self_test(), 1);
}

TEST(Crc32, UpdateLeavesCrcOnEmptyInput) {
  EXPECT_EQ(crc32_update(0x12345678u, "x", 0), 0x12345678u);
  EXPECT_EQ(crc32_update(0x12345678u, "x", -5), 0x12345678u);
  EXPECT_EQ(crc32_update(0x12345678u, nullptr, 10), 0x12345678u);
}

// Every length up to a few folding blocks, at every alignment of the start,
// and in pieces: covers the byte tail, slicing and the folded path.
TEST(Crc32, MatchesDefinitionOnRandomData) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> data(70000);
  for (auto &b : data) b = static_cast<uint8_t>(rng());

  for (size_t offset = 0; offset < 16; ++offset)
    for (size_t len = 0; len < 600; len += (offset % 3) + 1)
      ASSERT_EQ(crc32_buffer(data.data() + offset, int32_t(len)), reference_crc(data.data() + offset, len))
          << "offset " << offset << " length " << len;

  const size_t big[] = {4095, 4096, 4097, 65536 + 7, 69999};
  for (size_t len : big)
    ASSERT_EQ(crc32_buffer(data.data() + 1, int32_t(len)), reference_crc(data.data() + 1, len)) << len;

  // Split anywhere: continuing the register must give the same answer.
  const uint32_t whole = crc32_buffer(data.data(), 5000);
  for (int32_t cut : {0, 1, 63, 64, 129, 2048, 4999, 5000}) {
    uint32_t crc = crc32_update(0xFFFFFFFFu, data.data(), cut);
    crc = crc32_update(crc, data.data() + cut, 5000 - cut);
    EXPECT_EQ(~crc, whole) << cut;
  }
}

// Each path forced in turn, on every length up to 4 KB from every start
// alignment within a cache line; the reference register grows byte by byte
// beside it. A path the machine lacks is reported and skipped.
TEST(Crc32, EveryPathMatchesDefinitionAtEveryLengthAndAlignment) {
  constexpr size_t kMaxLength = 4096;
  constexpr size_t kAlignments = 64;
  // 64-byte aligned storage, so that offset a really starts a bytes into a line.
  std::vector<uint64_t> storage((kMaxLength + kAlignments) / 8 + 8);
  uint8_t *base = reinterpret_cast<uint8_t *>(storage.data());
  base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
  const std::vector<uint8_t> data = random_bytes(kMaxLength + kAlignments, 99);
  std::copy(data.begin(), data.end(), base);

  for (const PathCase &path : kPaths) {
    if (!crc32_path_available(path.path)) {
      std::printf("this machine has no %s path\n", path.name);
      continue;
    }
    for (size_t align = 0; align < kAlignments; ++align) {
      const uint8_t *p = base + align;
      uint32_t reference = 0xFFFFFFFFu;
      for (size_t len = 0; len <= kMaxLength; ++len) {
        ASSERT_EQ(crc32_update_path(path.path, 0xFFFFFFFFu, p, int32_t(len)), reference)
            << path.name << " alignment " << align << " length " << len;
        if (len < kMaxLength) reference = reference_step(reference, p[len]);
      }
    }
  }
}

#ifdef CRC32_TEST_ZLIB
// Large random buffers, continued from registers other than the start
// value, against the common implementation.
TEST(Crc32, EveryPathMatchesZlibOnRandomBuffers) {
  const std::vector<uint8_t> data = random_bytes(3 << 20, 2024);
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const size_t offset = rng() % 4096;
    const size_t len = rng() % (data.size() - offset);
    const uint32_t expected = uint32_t(crc32(0, data.data() + offset, uInt(len)));
    for (const PathCase &path : kPaths) {
      if (!crc32_path_available(path.path)) continue;
      ASSERT_EQ(~crc32_update_path(path.path, 0xFFFFFFFFu, data.data() + offset, int32_t(len)), expected)
          << path.name << " offset " << offset << " length " << len;
      // Two pieces: the register carries over between calls.
      const size_t cut = len ? rng() % len : 0;
      uint32_t crc = crc32_update_path(path.path, 0xFFFFFFFFu, data.data() + offset, int32_t(cut));
      crc = crc32_update_path(path.path, crc, data.data() + offset + cut, int32_t(len - cut));
      ASSERT_EQ(~crc, expected) << path.name << " cut " << cut;
    }
    ASSERT_EQ(crc32_buffer(data.data() + offset, int32_t(len)), expected) << "chosen path, length " << len;
  }
}
#endif

}  // namespace

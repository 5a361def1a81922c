/*
 * Pins two string hashes to known values and to the bytes they take in. The plain hash gives 0 for
 * null or empty input. The other treats "abc" as if blanks filled it to nine characters, so at
 * length nine both agree. Both leave bit 31 clear.
 */
#include "shared/gen_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GenHash, KnownValues) {
  EXPECT_EQ(gen_strhash("abc", 3), 0x5BA5A69Eu);
  EXPECT_EQ(gen_strhash9("abc", 3), 0x6E171B88u);
  EXPECT_EQ(gen_strhash9("abc      ", 9), 0x6E171B88u);
  EXPECT_EQ(gen_strhash("", 0), 0u);
  EXPECT_EQ(gen_strhash(nullptr, 5), 0u);
  EXPECT_EQ(gen_strhash9("abcdefghi", 9), gen_strhash("abcdefghi", 9));
}

TEST(GenHash, ResultsKeepThirtyOneBits) {
  std::string key;
  for (int i = 0; i < 64; ++i) {
    // Bytes start at 0x80; from i = 43 the sum passes 255 and wraps, 257 becoming 1.
    key.push_back(static_cast<char>(0x80 + i * 3));
    EXPECT_EQ(gen_strhash(key.data(), static_cast<int64_t>(key.size())) >> 31, 0u);
    EXPECT_EQ(gen_strhash9(key.data(), static_cast<int64_t>(key.size())) >> 31, 0u);
  }
}

// Long keys are sampled at both ends and around the middle, nowhere else.
TEST(GenHash, LongKeysHashNineSampledBytes) {
  const std::string base = "0123456789abcdefghij";  // len 20, middle 10
  const uint32_t h = gen_strhash(base.data(), 20);
  const int sampled[] = {0, 1, 2, 9, 10, 11, 17, 18, 19};
  for (int i = 0; i < 20; ++i) {
    std::string changed = base;
    changed[i] = '#';
    bool is_sampled = false;
    for (int at : sampled) is_sampled |= at == i;
    EXPECT_EQ(gen_strhash(changed.data(), 20) != h, is_sampled) << "byte " << i;
    // No sampling here: changing any of the 20 bytes must change the result.
    EXPECT_NE(gen_strhash9(changed.data(), 20), gen_strhash9(base.data(), 20)) << "byte " << i;
  }
}

}  // namespace

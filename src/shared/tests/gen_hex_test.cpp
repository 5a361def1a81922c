/*
 * Checks hex text in both directions, with the low nibble of a byte written first, so 0xAB becomes
 * "ba". Encoder and decoder results go back through gen_free_hook.
 */
#include "shared/gen_hex.h"

#include <gtest/gtest.h>

#include "shared/gen_mem.h"

namespace {

TEST(GenHex, EncodeLowNibbleFirst) {
  const unsigned char bytes[] = {0x01, 0xAB, 0x1F, 0x00};
  char *text = gen_hex_encode(bytes, sizeof bytes);
  EXPECT_STREQ(text, "10baf100");
  gen_free_hook(text);
  text = gen_hex_encode(bytes, 0);
  EXPECT_STREQ(text, "");
  gen_free_hook(text);
}

TEST(GenHex, Hexval) {
  struct Case {
    // 0x100 + '1' must be rejected, not cut down to a byte and read as '1'.
    int c, want;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
               {'g', -1}, {'G', -1}, {' ', -1}, {0, -1}, {0x100 + '1', -1}};
  for (const Case &c : cases) EXPECT_EQ(gen_hexval(c.c), c.want) << c.c;
}

TEST(GenHex, Decode) {
  struct Case {
    const char *text;
    int n;             // count stored, also when the decode fails
    const char *want;  // bytes, NULL for a NULL result
  } cases[] = {
      {"10ba", 2, "\x01\xab"},
      {"abc", 1, "\xba"},  // the unpaired digit is ignored
      {"F1", 1, "\x1f"},
      {"1g", 1, nullptr},
      {"g1", 1, nullptr},
      {"", 0, nullptr},
      {"1", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The odd start value proves that the count is stored even when decoding fails.
    int n = -99;
    unsigned char *got = gen_hex_decode(c.text, &n);
    EXPECT_EQ(n, c.n);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      // The expected side ends at its first NUL, so a case cannot expect a zero byte.
      EXPECT_EQ(std::string(reinterpret_cast<char *>(got), static_cast<size_t>(n)), c.want);
    }
    gen_free_hook(got);
  }
  int n = -99;
  EXPECT_EQ(gen_hex_decode(nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace

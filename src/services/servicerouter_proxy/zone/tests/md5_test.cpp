/*
 * Compares digests with known values, feeding the same data whole and in pieces so that the
 * buffering between md5Add calls is tested along with the compression. The helpers run a complete
 * start, add and finish cycle and return lower-case hex, which the tests compare as text. The last
 * test looks at the context itself after md5Finish.
 */
#include "services/servicerouter_proxy/zone/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string hex(const uint8_t digest[16]) {
  char out[33];
  // Each call writes two digits and a terminator, which the next call overwrites; the last
  // terminator lands in out[32], hence 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
  return out;
}

std::string md5_whole(const std::string &data) {
  Md5Context context;
  md5Start(&context);
  md5Add(&context, data.data(), uint32_t(data.size()));
  uint8_t digest[16];
  md5Finish(digest, &context);
  return hex(digest);
}

// Single bytes take the buffered path, and on inputs of 64 bytes or more one of them fills the
// block exactly.
std::string md5_bytewise(const std::string &data) {
  Md5Context context;
  md5Start(&context);
  for (char c : data) md5Add(&context, &c, 1);
  uint8_t digest[16];
  md5Finish(digest, &context);
  return hex(digest);
}

// For the empty input md5_whole adds zero bytes while md5_bytewise never calls md5Add. The
// 62-character input fits in one block but its padding needs a second, and the 80-digit one
// crosses a block while being added.
TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char *input;
    const char *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(md5_whole(c.input), c.digest) << c.input;
    EXPECT_EQ(md5_bytewise(c.input), c.digest) << c.input;
  }
}

// Lengths around each place where padding changes shape: 55 bytes finish in
// one block, 56 need a second, 63/64/65 cross a block, 119/120/128 the next.
TEST(Md5, EveryBlockBoundaryAgreesBetweenWholeAndPiecewise) {
  const struct {
    size_t length;
    const char *digest;  // of that many 'a' bytes
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto &c : cases) {
    std::string data(c.length, 'a');
    EXPECT_EQ(md5_whole(data), c.digest) << c.length;
    EXPECT_EQ(md5_bytewise(data), c.digest) << c.length;
    // Pieces that straddle the block edge unevenly.
    Md5Context context;
    md5Start(&context);
    // Seven waiting bytes leave room for 57. At length 64 the second piece fills the block
    // exactly, at 55 it is only stored, and at 128 it fills one block and supplies another whole
    // one.
    md5Add(&context, data.data(), 7);
    md5Add(&context, data.data() + 7, uint32_t(c.length - 7));
    uint8_t digest[16];
    md5Finish(digest, &context);
    EXPECT_EQ(hex(digest), c.digest) << c.length;
  }
}

TEST(Md5, FinishClearsTheContext) {
  Md5Context context;
  md5Start(&context);
  md5Add(&context, "abc", 3);
  uint8_t digest[16];
  md5Finish(digest, &context);
  Md5Context zero;
  std::memset(&zero, 0, sizeof zero);
  // The struct is made of 32-bit words and then bytes, with no padding between, so comparing raw
  // memory is exact.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof zero), 0);
}

}  // namespace

/*
 * Checks 32-bit reads and writes in both byte orders, byte swaps, the reversal of units inside a
 * buffer and the copying of streams. Refused calls are checked for their return value and, where a
 * buffer is changed in place, for leaving it alone and reporting a message. Messages reach the
 * tests through a hook that appends to one shared list, so a test that reads the list clears it
 * first. The stream tests compare the result code, the position reached in the source and the
 * bytes that arrived.
 */
#include "shared/gen_byteorder.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/tests/scoped_process_state.h"
#include "test_tempdir.h"

namespace {

std::vector<std::string> g_messages;
// Stores the level, a space and the formatted text as one string, so a single comparison covers
// both. Text beyond 511 characters is cut.
void capture_message(unsigned level, const char *fmt, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, args);
  g_messages.push_back(std::to_string(level) + " " + text);
}

TEST(GenByteOrder, PutAndGetInBothOrders) {
  unsigned char out[4] = {};
  ASSERT_TRUE(gen_put_u32(0x11223344u, out, true));
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44}));
  uint32_t back = 0;
  ASSERT_TRUE(gen_get_u32(out, &back, true));
  EXPECT_EQ(back, 0x11223344u);

  ASSERT_TRUE(gen_put_u32(0x11223344u, out, false));
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0x44, 0x33, 0x22, 0x11}));
  ASSERT_TRUE(gen_get_u32(out, &back, false));
  EXPECT_EQ(back, 0x11223344u);

  // Bytes with the top bit set show that they are widened without a sign: a sign-extended 0x80
  // would overwrite the bytes above it with ones.
  const unsigned char high[4] = {0xFF, 0x00, 0x80, 0x01};
  ASSERT_TRUE(gen_get_u32(high, &back, true));
  EXPECT_EQ(back, 0xFF008001u);

  EXPECT_FALSE(gen_put_u32(1, nullptr, true));
  EXPECT_FALSE(gen_get_u32(nullptr, &back, true));
  EXPECT_FALSE(gen_get_u32(out, nullptr, false));
}

TEST(GenByteOrder, Swaps) {
  EXPECT_EQ(gen_bswap16(0x1234), 0x3412);
  EXPECT_EQ(gen_bswap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(gen_bswap64(0x0102030405060708ull), 0x0807060504030201ull);
  EXPECT_EQ(gen_bswap64(0xFF00000000000000ull), 0xFFull);
}

TEST(GenByteOrder, SwitchEndianReversesEveryUnit) {
  ScopedValue<GenMessageHook> keep_hook(gen_message_hook);
  // A unit of 3 turns 1 2 3 4 5 6 into 3 2 1 6 5 4, and a unit of 1 changes nothing. Size 0 is
  // accepted with a unit of 4, since 4 divides 0, and the buffer keeps its bytes.
  struct Case {
    size_t size;
    size_t unit;
    std::vector<unsigned char> want;
  } const cases[] = {
      {6, 1, {1, 2, 3, 4, 5, 6}},
      {6, 2, {2, 1, 4, 3, 6, 5}},
      {6, 3, {3, 2, 1, 6, 5, 4}},
      {6, 6, {6, 5, 4, 3, 2, 1}},
      {0, 4, {1, 2, 3, 4, 5, 6}},
  };
  gen_message_hook = capture_message;
  g_messages.clear();
  for (const Case &c : cases) {
    std::vector<unsigned char> buf = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(gen_switch_endian(buf.data(), c.size, c.unit)) << c.unit;
    EXPECT_EQ(buf, c.want) << c.size << "/" << c.unit;
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST(GenByteOrder, SwitchEndianRefusesAndLeavesTheBuffer) {
  ScopedValue<GenMessageHook> keep_hook(gen_message_hook);
  gen_message_hook = capture_message;
  g_messages.clear();
  std::vector<unsigned char> buf = {1, 2, 3, 4, 5, 6};
  const std::vector<unsigned char> before = buf;
  // 4 does not divide 6, a unit of 0 divides nothing, and the third call has no buffer. All three
  // give the same message, hence three equal entries below.
  EXPECT_FALSE(gen_switch_endian(buf.data(), 6, 4));
  EXPECT_FALSE(gen_switch_endian(buf.data(), 6, 0));
  EXPECT_FALSE(gen_switch_endian(nullptr, 6, 2));
  EXPECT_EQ(buf, before);
  const std::string want =
      std::to_string(GEN_LEVEL_ERROR) + " [gen_switch_endian] null buf or unit_size does not divide buf_size evenly";
  EXPECT_EQ(g_messages, (std::vector<std::string>{want, want, want}));
}

// A stream holding the given bytes, read from its start.
FILE *stream_of(const std::string &bytes) {
  FILE *fp = std::tmpfile();
  if (fp) {
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    // Goes back to the start, and also makes the change from writing to reading valid, which C
    // requires on a stream open for both.
    std::rewind(fp);
  }
  return fp;
}

std::string contents(FILE *fp) {
  std::string text;
  std::rewind(fp);
  // c is an int so that a byte 0xFF stays distinct from EOF; a char could end the loop early.
  for (int c; (c = std::fgetc(fp)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(GenByteOrder, CopyStream) {
  std::string big(2500, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zero and 0xFF
  // included, so a copy that stopped at a special byte would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // A count of -1 copies to the end. A count beyond the source gives -1 but keeps what was there:
  // 20 asked of ten bytes copies ten. The consumed column includes the pad byte, so 2049 copied
  // bytes leave the source at 2050.
  struct Case {
    std::string source;
    int64_t count;
    int result;
    std::string copied;
    long consumed;
  } const cases[] = {
      {"0123456789", 3, 0, "012", 4},  // the pad byte after an odd count is dropped
      {"0123456789", 4, 0, "0123", 4},
      {"0123456789", 20, -1, "0123456789", 10},
      {"0123456789", -1, 0, "0123456789", 10},
      {"0123456789", 0, 0, "", 0},
      {"012", 3, 0, "012", 3},  // no pad byte left to drop
      {"", -1, 0, "", 0},
      {"", 1, -1, "", 0},
      {big, -1, 0, big, 2500},  // several chunks
      {big, 2049, 0, big.substr(0, 2049), 2050},
  };
  for (const Case &c : cases) {
    FILE *from = stream_of(c.source);
    FILE *to = std::tmpfile();
    ASSERT_TRUE(from && to);
    EXPECT_EQ(gen_copy_stream(from, to, c.count), c.result) << c.count;
    EXPECT_EQ(std::ftell(from), c.consumed) << c.count;
    EXPECT_EQ(contents(to), c.copied) << c.count;
    std::fclose(from);
    std::fclose(to);
  }
}

TEST(GenByteOrder, CopyStreamReportsAShortWrite) {
  TestTempDir dir;
  // Mode "r" needs an existing file, so an empty one is made first.
  write_file(dir / "target", "");
  FILE *from = stream_of("0123456789");
  FILE *to = std::fopen((dir / "target").c_str(), "r");  // refuses every write
  ASSERT_TRUE(from && to);
  // -2 tells a failed write apart from -1, the answer for a source that ends too soon.
  EXPECT_EQ(gen_copy_stream(from, to, 5), -2);
  std::fclose(from);
  std::fclose(to);
}

}  // namespace

/*
 * Checks text-to-number conversion in 64 and 32 bits, plus an absolute-value helper. The
 * conversion tests run tables through one loop that clears errno, converts, then compares value,
 * stopping offset and errno, because a limit value alone does not tell an exact result from a
 * clamped one. gen_strtoll and gen_strtoul differ on purpose in the tables: the first skips
 * backspace as a blank and rejects a bare "0x" whole, the second does neither.
 */
#include "shared/gen_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

// The result is kept as raw bits so that the signed and unsigned tables can share this type; -31
// is stored as its 64-bit two's complement pattern.
struct Case64 {
  const char *s;
  int base;
  uint64_t want;  // the result's bits
  int end;        // offset of *endp
  int err;        // errno after the call (0: untouched)
};

TEST(GenNumber, Strtoll) {
  const Case64 cases[] = {
      {" -0x1F", 0, static_cast<uint64_t>(-31), 6, 0},
      {"010", 0, 8, 3, 0},
      {"08", 0, 0, 1, 0},  // the '0' is an octal digit, the '8' ends the number
      {"0x10", 10, 0, 1, 0},
      {"0x1g", 16, 1, 3, 0},
      {"0x", 0, 0, 0, 0},  // no digit after a consumed "0x": the start
      {"9223372036854775807", 10, INT64_MAX, 19, 0},
      {"9223372036854775808", 10, INT64_MAX, 19, ERANGE},
      {"-9223372036854775808", 10, static_cast<uint64_t>(INT64_MIN), 20, 0},
      {"-9223372036854775809", 10, static_cast<uint64_t>(INT64_MIN), 20, ERANGE},
      {"99999999999999999999999", 10, INT64_MAX, 23, ERANGE},
      {"abc", 10, 0, 0, 0},
      {"  +7x", 10, 7, 4, 0},
      {"\b\t\n\v\f\r 42", 10, 42, 9, 0},  // backspace counts as a blank here
      {"zZ", 36, 35 * 36 + 35, 2, 0},
      {"1012", 2, 5, 3, 0},
      {"12", 1, 0, 0, EINVAL},
      {"12", 37, 0, 0, EINVAL},
      {"12", -1, 0, 0, EINVAL},
  };
  for (const Case64 &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" base " << c.base);
    // A successful call leaves errno alone, so an ERANGE left by the previous row would otherwise
    // show up in this one.
    errno = 0;
    char *end = nullptr;
    EXPECT_EQ(static_cast<uint64_t>(gen_strtoll(c.s, &end, c.base)), c.want);
    // Overflow clamps the value but does not stop the scan: the 23-digit row ends at offset 23. A
    // refused base leaves the end at the start.
    EXPECT_EQ(end - c.s, c.end);
    EXPECT_EQ(errno, c.err);
  }
  EXPECT_EQ(gen_strtoll("-5", nullptr, 0), -5);
}

TEST(GenNumber, Strtoull) {
  // The range check applies to the digits before the sign. "-1" is in range and wraps to
  // UINT64_MAX, while 2^64 with a minus sign is out of range and is clamped, not negated.
  const Case64 cases[] = {
      {"-1", 10, UINT64_MAX, 2, 0},
      {"18446744073709551615", 10, UINT64_MAX, 20, 0},
      {"18446744073709551616", 10, UINT64_MAX, 20, ERANGE},
      {"-18446744073709551616", 10, UINT64_MAX, 21, ERANGE},
      {"\b5", 10, 5, 2, 0},
      {"0X1f", 0, 31, 4, 0},
      {"ffffffffffffffff", 16, UINT64_MAX, 16, 0},
      {"10000000000000000", 16, UINT64_MAX, 17, ERANGE},
      {"-", 10, 0, 0, 0},
      {"12", 40, 0, 0, EINVAL},
  };
  for (const Case64 &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" base " << c.base);
    errno = 0;
    char *end = nullptr;
    EXPECT_EQ(gen_strtoull(c.s, &end, c.base), c.want);
    EXPECT_EQ(end - c.s, c.end);
    EXPECT_EQ(errno, c.err);
  }
}

TEST(GenNumber, StrtoulHasThirtyTwoBits) {
  // The limit is 2^32 - 1 even where the platform's long is wider. Negation wraps within 32 bits,
  // so "-4294967295" gives 2^32 - 4294967295 = 1.
  struct Case {
    const char *s;
    int base;
    uint32_t want;
    int end, err;
  } cases[] = {
      {"4294967295", 10, 0xFFFFFFFFu, 10, 0},
      {"4294967296", 10, 0xFFFFFFFFu, 10, ERANGE},
      {"99999999999999999999999", 10, 0xFFFFFFFFu, 23, ERANGE},
      {"-1", 10, 0xFFFFFFFFu, 2, 0},
      {"-4294967295", 10, 1, 11, 0},
      {"-4294967296", 10, 0xFFFFFFFFu, 11, ERANGE},
      {" \t0x1Fz", 0, 31, 6, 0},
      {"0xg", 16, 0, 1, 0},  // "0x" without a digit: the number is the "0"
      {"0xg", 0, 0, 1, 0},
      {"012", 0, 10, 3, 0},
      {"\b5", 10, 0, 0, 0},  // the standard's blanks do not include backspace
      {"+z", 36, 35, 2, 0},
      {"7", 1, 0, 0, EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" base " << c.base);
    errno = 0;
    char *end = nullptr;
    EXPECT_EQ(gen_strtoul(c.s, &end, c.base), c.want);
    EXPECT_EQ(end - c.s, c.end);
    EXPECT_EQ(errno, c.err);
  }
  // Points at itself so that it starts out non-null; the null seen afterwards must have been
  // stored by the call.
  char *end = reinterpret_cast<char *>(&end);
  EXPECT_EQ(gen_strtoul(nullptr, &end, 10), 0u);
  EXPECT_EQ(end, nullptr);
  // The int form reads the same 32 bits as signed: 4294967295 becomes -1 and 2147483648, which is
  // 0x80000000, becomes INT32_MIN.
  EXPECT_EQ(gen_strtoul_int("4294967295", nullptr, 10), -1);
  EXPECT_EQ(gen_strtoul_int("2147483648", nullptr, 10), INT32_MIN);
  EXPECT_EQ(gen_strtoul_int("-7", nullptr, 10), -7);
}

TEST(GenNumber, Llabs) {
  EXPECT_EQ(gen_llabs(-5), 5);
  EXPECT_EQ(gen_llabs(7), 7);
  EXPECT_EQ(gen_llabs(INT64_MIN + 1), INT64_MAX);
  // 2^63 has no signed 64-bit form, so the lowest value comes back unchanged and callers can still
  // receive a negative number.
  EXPECT_EQ(gen_llabs(INT64_MIN), INT64_MIN);
}

// Unlike gen_strtoul, which returns 0 for null text, the 64-bit functions report it and exit with
// status 1.
TEST(GenNumberDeath, NullTextEndsTheProgram) {
  EXPECT_EXIT(gen_strtoll(nullptr, nullptr, 10), testing::ExitedWithCode(1),
              "gen_strtoll\\(\\): str is NULL");
  EXPECT_EXIT(gen_strtoull(nullptr, nullptr, 10), testing::ExitedWithCode(1),
              "gen_strtoull\\(\\): str is NULL");
}

}  // namespace

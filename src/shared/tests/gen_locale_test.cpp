#include "shared/gen_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/tests/owned_string.h"
#include "shared/tests/scoped_process_state.h"

namespace {

std::string Take(char *s) { return take_owned(s); }

// A locale whose characters are all one byte, as after a single-byte code page.
class SingleByteLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gen_setlocale(LC_ALL, "C"), nullptr);
    ASSERT_EQ(gen_mbcurmax, 1);
  }
  ScopedLocale locale_;
};

// A multibyte locale; with the bound at 2, its two-byte characters play the
// part of a double-byte code page.
class TwoByteLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gen_setlocale(LC_ALL, "C.UTF-8"), nullptr);
    gen_mbcurmax = 2;
  }
  ScopedLocale locale_;
};

#define E "\xC3\xA9"  // a two-byte character

struct SpanCase {
  const char *s;
  int n;
  int fit, floor, ceil;           // byte offsets
  int fit_n, floor_n, ceil_n;     // characters before them
};

void ExpectSpans(const SpanCase *cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SpanCase &k = cases[i];
    SCOPED_TRACE(std::string(k.s) + " n=" + std::to_string(k.n));
    EXPECT_EQ(gen_mbfit_pos(k.s, k.n), k.fit);
    EXPECT_EQ(gen_mbfloor_pos(k.s, k.n), k.floor);
    EXPECT_EQ(gen_mbceil_pos(k.s, k.n), k.ceil);
    EXPECT_EQ(gen_mbfit(k.s, k.n), k.s + k.fit);
    EXPECT_EQ(gen_mbfloor(k.s, k.n), k.s + k.floor);
    EXPECT_EQ(gen_mbceil(k.s, k.n), k.s + k.ceil);
    EXPECT_EQ(gen_mbfit_count(k.s, k.n), k.fit_n);
    EXPECT_EQ(gen_mbfloor_count(k.s, k.n), k.floor_n);
    EXPECT_EQ(gen_mbceil_count(k.s, k.n), k.ceil_n);
  }
}

TEST_F(SingleByteLocale, CutsNearTheLimit) {
  const SpanCase cases[] = {
      {"abcdef", 3, 2, 3, 4, 2, 3, 4},
      {"ab", 3, 2, 2, 2, 2, 2, 2},
      {"ab", 2, 1, 2, 2, 1, 2, 2},  // the terminator needs its byte too
      {"abc", 0, 0, 0, 1, 0, 0, 1},
      {"abc", -5, 0, 0, 1, 0, 0, 1},
      {"", 4, 0, 0, 0, 0, 0, 0},
      {"\xE9\xE8x", 2, 1, 2, 3, 1, 2, 3},  // rejected bytes count alone
  };
  ExpectSpans(cases, sizeof cases / sizeof cases[0]);
  EXPECT_EQ(gen_mbfit_charlen("abcdef", 3), 1);
  EXPECT_EQ(gen_mbfit_charlen("", 3), 0);
}

TEST_F(SingleByteLocale, NullStrings) {
  EXPECT_EQ(gen_mbfit(nullptr, 3), nullptr);
  EXPECT_EQ(gen_mbfloor(nullptr, 3), nullptr);
  EXPECT_EQ(gen_mbceil(nullptr, 3), nullptr);
  int (*const numeric[])(const char *, int) = {
      gen_mbfit_pos,     gen_mbfloor_pos,     gen_mbceil_pos,     gen_mbfit_count,
      gen_mbfloor_count, gen_mbceil_count,    gen_mbfit_charlen,  gen_mbfloor_charlen,
      gen_mbceil_charlen,
  };
  for (auto fn : numeric) EXPECT_EQ(fn(nullptr, 3), -268435456);
  EXPECT_EQ(gen_mbspan(nullptr, 3, GEN_MB_FIT, 0, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(TwoByteLocale, CutsBetweenCharacters) {
  const SpanCase cases[] = {
      {"ab" E E, 4, 2, 4, 6, 2, 3, 4},
      {"ab" E E, 3, 1, 2, 4, 1, 2, 3},
      {"ab" E E, 6, 4, 6, 6, 3, 4, 4},
      {"ab" E E, 7, 6, 6, 6, 4, 4, 4},
      // The fast scan starts near the limit; here that is inside a character.
      {E E E E, 3, 0, 2, 4, 0, 1, 2},
      {E E E E, 5, 2, 4, 6, 1, 2, 3},
      {"a" E E E, 4, 1, 3, 5, 1, 2, 3},
  };
  ExpectSpans(cases, sizeof cases / sizeof cases[0]);
  EXPECT_EQ(gen_mbceil_charlen("ab" E E, 4), 2);  // the last character at the end
  EXPECT_EQ(gen_mbfloor_charlen("ab" E E, 4), 2);
  EXPECT_EQ(gen_mbfit_charlen("ab" E "c", 4), 2);
}

// Whatever the limit and wherever the fast scan begins, every cut lands on a
// boundary that a scan from the start of the string meets too.
TEST_F(TwoByteLocale, EveryCutIsACharacterBoundary) {
  const char *texts[] = {E E E E E, "a" E "bb" E E "c", "\xA9" E "\xA9\xA9" E, "abc" E "\xC3" "d" E};
  for (const char *s : texts) {
    const int len = static_cast<int>(strlen(s));
    std::string boundaries(static_cast<size_t>(len) + 1, '.');
    for (int p = 0; p < len; p += gen_mbcharlen(s + p)) boundaries[static_cast<size_t>(p)] = '|';
    boundaries[static_cast<size_t>(len)] = '|';
    for (int n = 0; n <= len + 1; ++n)
      for (int mode : {GEN_MB_FIT, GEN_MB_FLOOR, GEN_MB_CEIL}) {
        int fast = -1, full = -1, count = -1;
        gen_mbspan(s, n, mode, 0, &fast, nullptr, nullptr);
        gen_mbspan(s, n, mode, 0, &full, &count, nullptr);  // a count scans from byte 0
        EXPECT_EQ(boundaries[static_cast<size_t>(fast)], '|') << boundaries << " n=" << n << " mode " << mode;
        EXPECT_EQ(fast, full) << boundaries << " n=" << n << " mode " << mode;
      }
  }
}

TEST_F(TwoByteLocale, CharacterLengths) {
  EXPECT_EQ(gen_mbcharlen(E), 2);
  EXPECT_EQ(gen_mbcharlen("\xA9x"), 1);  // a byte the locale rejects
  EXPECT_EQ(gen_mbcharlen("\xC3"), 1);   // a character cut by the terminator
  EXPECT_EQ(gen_mbcharlen("a"), 1);
  EXPECT_EQ(gen_mbcharlen(""), 0);
  EXPECT_EQ(gen_mbcharlen(nullptr), -1);
}

TEST_F(TwoByteLocale, TooSmallBoundIsFatal) {
  gen_mbcurmax = 1;
  EXPECT_DEATH(gen_mbfit_pos("a" E E, 2), "MB_CUR_MAX=1 too small");
}

TEST(GenLocale, SetlocaleTracksTheCharacterBound) {
  ScopedLocale locale;
  EXPECT_EQ(gen_mbcurmax, 8);  // the bound before any locale was chosen
  ASSERT_NE(gen_setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(gen_mbcurmax, 1);
  EXPECT_NE(gen_setlocale(LC_CTYPE, nullptr), nullptr);  // a query changes nothing
  EXPECT_EQ(gen_mbcurmax, 1);
  ASSERT_NE(gen_setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_GT(gen_mbcurmax, 1);
  EXPECT_EQ(gen_setlocale(LC_ALL, "no_SUCH.locale-at-all"), nullptr);
  EXPECT_EQ(gen_mbcurmax, 8);
}

TEST(GenLocale, HighBitAndSixteenBitLengths) {
  EXPECT_EQ(gen_ishighbit(0x80), 1);
  EXPECT_EQ(gen_ishighbit(-1), 1);
  EXPECT_EQ(gen_ishighbit(0x7F), 0);
  EXPECT_EQ(gen_ishighbit(0x100), 0);

  const uint16_t text[] = {'a', 0xD800, 0xDC00, 0xFFFF, 0};
  EXPECT_EQ(gen_wcslen16(text), 4);
  EXPECT_EQ(gen_wcslen16(text + 4), 0);
  EXPECT_EQ(gen_wcslen16(nullptr), 0);
}

TEST_F(TwoByteLocale, ReverseKeepsCharactersWhole) {
  EXPECT_EQ(Take(gen_mbsreverse("abc")), "cba");
  EXPECT_EQ(Take(gen_mbsreverse("a" E "b")), "b" E "a");
  EXPECT_EQ(Take(gen_mbsreverse("x")), "x");
  EXPECT_EQ(gen_mbsreverse(""), nullptr);
  EXPECT_EQ(gen_mbsreverse(nullptr), nullptr);
  EXPECT_EQ(gen_mbsreverse("a\xFF"), nullptr);  // not text of this locale
}

}  // namespace

/*
 * Checks the address library's mode setting, its conversions to and from numbers, and its printing
 * and parsing. Most tables set the process-wide mode row by row, since it decides how much of an
 * address is read or kept. The parsing functions answer a pointer to the first character they did
 * not use, which the tables express as a count of characters. take() returns the messages since
 * its last call, so an expected "" means that all calls since then were silent.
 */
#include "services/flash/gadr/gadr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/flash/gadr/tests/gadr_messages.h"
#include "shared/gen_mem.h"

namespace {

using Gadr = gadr_test::GadrFixture;

gadr make(uint32_t low, uint32_t high) { return gadr{low, high}; }

// The first check needs an untouched mode on entry; tests of this fixture that ran earlier do not
// disturb it, because each puts the mode back.
TEST_F(Gadr, ModeStartsAt32bitAndSetReturnsThePrevious) {
  EXPECT_EQ(gadr_get_mode(), GADR_MODE_32BIT);
  EXPECT_EQ(gadr_set_mode(GADR_MODE_64BIT), GADR_MODE_32BIT);
  EXPECT_EQ(gadr_set_mode(GADR_MODE_16BIT), GADR_MODE_64BIT);
  struct {
    int32_t mode;
    int is16, is16seg, is32, is64;
  } const rows[] = {{0, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 0, 1, 0}, {3, 0, 0, 0, 1}, {9, 0, 0, 0, 0}};
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    EXPECT_EQ(gadr_get_mode(), r.mode);
    EXPECT_EQ(gadr_is_16bit(), r.is16) << r.mode;
    EXPECT_EQ(gadr_is_16bit_16seg(), r.is16seg) << r.mode;
    EXPECT_EQ(gadr_is_32bit(), r.is32) << r.mode;
    EXPECT_EQ(gadr_is_64bit(), r.is64) << r.mode;
  }
  EXPECT_EQ(take(), "");
}

TEST_F(Gadr, ModeNamesEncodingsAndSizes) {
  struct {
    int32_t mode;
    const char *name;
    int32_t encoding;
    int32_t adr_bytes, seg_bytes;
  } const rows[] = {{0, "16bit", 2, 2, 0}, {1, "16bit-16seg", 66, 2, 2}, {2, "32bit", 4, 4, 0}, {3, "64bit", 8, 8, 0}};
  for (const auto &r : rows) {
    EXPECT_STREQ(adr_name_from_mode(r.mode), r.name);
    EXPECT_EQ(gadr_encoding_from_mode(r.mode), r.encoding);
    EXPECT_EQ(gadr_mode_from_encoding(r.encoding), r.mode);
    EXPECT_EQ(gadr_mode_from_encoding(r.encoding | 0x7F00), r.mode);  // only the low byte counts
    EXPECT_EQ(gadr_get_mode_for_adr_byte_size(r.adr_bytes, r.seg_bytes), r.mode);
  }
  EXPECT_EQ(take(), "");

  // From here on each library call fails, gives one message of level 3 and falls back to a usable
  // answer: the name "unknown", the 32-bit encoding 4, or the 32-bit mode. The two sizes must
  // match as a pair, so 4 address bytes with 2 segment bytes are refused.
  EXPECT_STREQ(adr_name_from_mode(4), "unknown");
  EXPECT_STREQ(adr_name_from_mode(-1), "unknown");
  EXPECT_EQ(take(), "3:[adr_name_from_mode]: unknown mode!|3:[adr_name_from_mode]: unknown mode!");
  EXPECT_EQ(gadr_encoding_from_mode(7), 4);
  EXPECT_EQ(take(), "3:[gadr_encoding_from_mode]: unknown mode!");
  EXPECT_EQ(gadr_mode_from_encoding(5), GADR_MODE_32BIT);
  EXPECT_EQ(take(), "3:[gadr_mode_from_encoding]: unknown mode!");
  EXPECT_EQ(gadr_get_mode_for_adr_byte_size(4, 2), GADR_MODE_32BIT);
  EXPECT_EQ(gadr_get_mode_for_adr_byte_size(1, 0), GADR_MODE_32BIT);
  EXPECT_EQ(take(),
            "3:[gadr_get_mode_for_adr_byte_size]: bad adr parameters|"
            "3:[gadr_get_mode_for_adr_byte_size]: bad adr parameters");
}

TEST_F(Gadr, ConstructionAndConversion) {
  gadr a = make(7, 7), b = make(0, 0);
  gadr_from_u64(&a, 0x123456789ABCDEF0ull);
  EXPECT_EQ(a.low, 0x9ABCDEF0u);
  EXPECT_EQ(a.high, 0x12345678u);
  gadr_copy(&b, &a);
  EXPECT_EQ(gadr_to_u64(&b), 0x123456789ABCDEF0ull);
  gadr_set_mode(GADR_MODE_16BIT);  // the conversion ignores the mode
  EXPECT_EQ(gadr_to_u64(&b), 0x123456789ABCDEF0ull);
  // high still holds 0x12345678 from above, so this also shows that the 32-bit form clears it and
  // does not extend the sign of 0xFFFF0001.
  gadr_from_u32(&a, 0xFFFF0001u);
  EXPECT_EQ(gadr_to_u64(&a), 0xFFFF0001ull);
  gadr_set_invalid(&a);
  EXPECT_EQ(gadr_to_u64(&a), ~0ull);
  gadr_set_zero(&a);
  EXPECT_EQ(gadr_to_u64(&a), 0ull);
}

// An address that does not fit loses its high half and keeps low, whatever report says; report
// only decides on the message. In mode 0 a low of all ones is let through with high 0 or all ones,
// but not with high 1.
TEST_F(Gadr, CheckFormat) {
  struct {
    int32_t mode;
    uint32_t low, high;
    int report;
    int fits;
    uint32_t low_after;
    const char *messages;
  } const rows[] = {
      {0, 0x1234, 0, 1, 1, 0x1234, ""},
      {0, 0xFFFFFFFF, 0, 1, 1, 0xFFFFFFFF, ""},
      {0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 0xFFFFFFFF, ""},
      {0, 0x12345, 0, 1, 0, 0x12345, "4:gadr: invalid 16bit address format"},  // only high is cleared
      {0, 0x1234, 1, 1, 0, 0x1234, "4:gadr: invalid 16bit address format"},
      {0, 0xFFFFFFFF, 1, 0, 0, 0xFFFFFFFF, ""},
      {1, 0x12345678, 0, 1, 1, 0x12345678, ""},
      {1, 1, 2, 1, 0, 1, "4:gadr: invalid 16bit_16seg address format"},
      {2, 1, 1, 1, 0, 1, "4:gadr: invalid 32bit address format"},
      {2, 1, 1, 0, 0, 1, ""},
      {2, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 0xFFFFFFFF, ""},
      {3, 1, 5, 1, 1, 1, ""},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    gadr a = make(r.low, r.high);
    EXPECT_EQ(gadr_check_format(&a, r.report), r.fits) << r.mode << " " << r.low << " " << r.high;
    EXPECT_EQ(a.low, r.low_after);
    EXPECT_EQ(a.high, r.fits ? r.high : 0u);
    EXPECT_EQ(take(), r.messages);
  }
}

// The fixed text pads to the width of the mode, the short one drops leading zeros. In mode 1 a
// segment of 0 is left out, so 0x12 gives four digits and 0x00030012 gives eight. Once a high half
// is printed, low keeps its eight digits even in the short text: {2, 1} is 0x1_00000002, not
// 0x1_2.
TEST_F(Gadr, ModeBasedText) {
  struct {
    int32_t mode;
    uint32_t low, high;
    const char *fixed, *shortened;
  } const rows[] = {
      {0, 0x1234, 0, "0x1234", "0x1234"},
      {0, 0xABCD0012, 3, "0x0012", "0x12"},
      {1, 0x00000012, 0, "0x0012", "0x12"},
      {1, 0x00030012, 0, "0x00030012", "0x30012"},
      {2, 0x1234, 5, "0x00001234", "0x1234"},
      {2, 0, 0, "0x00000000", "0x0"},
      {3, 2, 1, "0x00000001_00000002", "0x1_00000002"},
      {3, 0x1234, 0, "0x00000000_00001234", "0x1234"},
      {3, 0xFFFFFFFF, 0xFFFFFFFF, "0xffffffff_ffffffff", "0xffffffff_ffffffff"},
      {6, 2, 1, "0x00000001_00000002", "0x1_00000002"},  // unknown modes read the whole value
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    gadr a = make(r.low, r.high);
    EXPECT_EQ(std::string(gadr_format_fixed(&a)), r.fixed) << r.mode;
    EXPECT_EQ(std::string(gadr_format_short(&a)), r.shortened) << r.mode;
  }
}

// The width counts bytes, two digits each: 0x12345 in 2 bytes is 0x2345, and in 6 bytes a high
// half of 0xABCDEF gives its last four digits, cdef. Width 0 prints as many digits as needed, and
// zero as a bare 0. Widths above 8 act as 8.
TEST_F(Gadr, WidthBasedText) {
  struct {
    uint32_t low, high;
    int width;
    char separator;
    const char *text;
  } const rows[] = {
      {0x12345, 0, 2, 0, "0x2345"},
      {0x12345, 1, 2, 0, "0x100012345"},  // a hidden high half widens the text
      {0x12345, 1, 2, '_', "0x1_00012345"},
      {0, 0, 0, 0, "0"},
      {0x1234, 0, 0, '_', "0x1234"},
      {0, 0, 2, 0, "0x0000"},
      {0x1234, 0, 1, 0, "0x34"},
      {0x12345678, 0, 3, 0, "0x345678"},
      {0x12345678, 0, 4, 0, "0x12345678"},
      {1, 0, 5, 0, "0x0000000001"},
      {0x12345678, 0xABCDEF, 6, '_', "0xcdef_12345678"},
      {0x12345678, 0xABCDEF, 6, 0, "0xcdef12345678"},
      {1, 2, 8, '.', "0x00000002.00000001"},
      {1, 2, 9, '_', "0x00000002_00000001"},
      {1, 0, -1, 0, "0x0000000000000001"},
      {1, 2, -1, 0, "0x200000001"},
      {0xFFFFFFFF, 0xFFFFFFFF, 100, '_', "0xffffffff_ffffffff"},
  };
  for (const auto &r : rows) {
    gadr a = make(r.low, r.high);
    char buffer[GADR_TEXT_BYTES];
    EXPECT_EQ(gadr_format_into(&a, buffer, r.width, r.separator), buffer);
    EXPECT_STREQ(buffer, r.text) << r.width;
    EXPECT_STREQ(gadr_format_scratch(&a, r.width, r.separator), r.text) << r.width;
    // gadr_format_new takes no separator, so only rows without one apply. Its text belongs to the
    // caller and goes back through gen_free_hook.
    if (r.separator == 0) {
      char *fresh = gadr_format_new(&a, r.width);
      EXPECT_STREQ(fresh, r.text) << r.width;
      gen_free_hook(fresh);
    }
  }
  gadr zero = make(0, 0), ten = make(0x10, 0);
  EXPECT_STREQ(gadr_to_text(&zero, 0, 0), "0x0");
  EXPECT_STREQ(gadr_to_text(&zero, 2, 0), "0x0000");
  EXPECT_STREQ(gadr_to_text(&ten, 0, 0), "0x10");
}

TEST_F(Gadr, ScratchTextsSurviveSevenFurtherRequests) {
  gadr_set_mode(GADR_MODE_16BIT);
  const char *texts[8];
  for (uint32_t i = 0; i < 8; ++i) {
    gadr a = make(i, 0);
    texts[i] = i % 2 ? gadr_format_fixed(&a) : gadr_format_scratch(&a, 2, 0);
  }
  // Compared only after all eight texts exist; a check inside the first loop would not notice a
  // later request overwriting an earlier text.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(texts[i], "0x000" + std::to_string(i));
}

// Digits are hexadecimal with or without a prefix, and at most sixteen are used: 18 characters of
// 0x123456789abcdef0123. A '_' after eight digits is used up even when no digit follows, which
// makes 11 for 0x12345678_g. The scale divides, so 0x1234 at 2 is 0x91A, and the result is kept to
// the mode's width: 0x123456 at 2 is 0x91A2B, of which mode 1 keeps 0x1A2B. Without any digit the
// address still becomes 0.
TEST_F(Gadr, Scan) {
  struct {
    int32_t mode;
    const char *text;
    uint32_t scale;
    uint32_t low, high;
    int consumed;
    const char *messages;
  } const rows[] = {
      {2, "  0x1234", 1, 0x1234, 0, 8, ""},
      {2, "  0x1234", 2, 0x91A, 0, 8, ""},
      {2, "0x10", 0, 0x10, 0, 4, ""},  // a scale of 0 divides by nothing
      {3, "0x12345678_9abcdef0", 1, 0x9ABCDEF0, 0x12345678, 19, ""},
      {3, "0x123456789a", 1, 0x3456789A, 0x12, 12, ""},
      {3, "0x12345678_g", 1, 0x12345678, 0, 11, ""},
      {3, "12345678xyz", 1, 0x12345678, 0, 8, ""},
      {3, "0x123456789abcdef0123", 1, 0x9ABCDEF0, 0x12345678, 18, ""},
      {3, "0x1234567_89", 1, 0x1234567, 0, 9, ""},  // '_' only after eight digits
      {3, "\t\v0XABCDEF", 1, 0xABCDEF, 0, 10, ""},
      {3, "\b1", 1, 1, 0, 2, ""},
      {3, "0x10", 4, 0x10, 0, 4, "3:[gadr_scan]: illegal scale factor"},
      {0, "0x12345", 1, 0x2345, 0, 7, ""},
      {1, "0x123456", 2, 0x1A2B, 0, 8, ""},
      {2, "0x1234567890", 1, 0x34567890, 0, 12, ""},
      {2, "zz", 1, 0, 0, 0, ""},
      {2, "0x", 1, 0, 0, 2, ""},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    gadr a = make(7, 7);
    const char *end = gadr_scan(r.text, r.scale, &a);
    EXPECT_EQ(end - r.text, r.consumed) << r.text;
    EXPECT_EQ(a.low, r.low) << r.text;
    EXPECT_EQ(a.high, r.high) << r.text;
    EXPECT_EQ(take(), r.messages) << r.text;
  }
}

TEST_F(Gadr, ScanHexIgnoresTheMode) {
  gadr_set_mode(GADR_MODE_16BIT);
  uint32_t low = 7, high = 7;
  const char *text = " 0x12345678_9abcdef0,";
  EXPECT_EQ(gadr_scan_hex(text, &low, &high), text + 20);
  EXPECT_EQ(low, 0x9ABCDEF0u);
  EXPECT_EQ(high, 0x12345678u);
}

// The answer tells whether the cursor moved, not whether a number was read: the third call uses up
// just the blank at index 9 and answers 1. The fourth starts on the comma and answers 0.
TEST_F(Gadr, ScanNextWalksAList) {
  const char *text = "0x10 0x20 ,";
  const char *cursor = text;
  gadr a;
  EXPECT_EQ(gadr_scan_next(&cursor, 1, &a), 1);
  EXPECT_EQ(a.low, 0x10u);
  EXPECT_EQ(gadr_scan_next(&cursor, 1, &a), 1);
  EXPECT_EQ(a.low, 0x20u);
  EXPECT_EQ(cursor, text + 9);
  EXPECT_EQ(gadr_scan_next(&cursor, 1, &a), 1);  // the blank before ',' still moves it
  EXPECT_EQ(cursor, text + 10);
  EXPECT_EQ(gadr_scan_next(&cursor, 1, &a), 0);
  EXPECT_EQ(cursor, text + 10);
}

// A separator of 0 stands for '_'. In the long form the last eight digits, or those after the
// separator, make low and the rest high, so 0x123456789a gives 0x12 and 0x3456789A. Shorter text
// follows the base rules of strtoul, unlike gadr_scan: 42 is decimal and 010 is octal 8.
TEST_F(Gadr, FromString) {
  struct {
    const char *text;
    char separator;
    uint32_t low, high;
    int consumed;
  } const rows[] = {
      {"0x12345678_9abcdef0", 0, 0x9ABCDEF0, 0x12345678, 19},
      {"0x12345678.9abcdef0 rest", '.', 0x9ABCDEF0, 0x12345678, 19},
      {"0x123456789a", 0, 0x3456789A, 0x12, 12},
      {"0x1_23456789", 0, 0x23456789, 1, 12},
      {"0x1234", 0, 0x1234, 0, 6},
      {"0x1234_5678", 0, 0x1234, 0, 6},  // eight digits: strtoul stops at the separator
      {"0X123456789a", 0, 0xFFFFFFFF, 0, 12},  // only "0x" has the long form; 32-bit saturation
      {"42", 0, 42, 0, 2},
      {"010", 0, 8, 0, 3},
      {"-1", 0, 0xFFFFFFFF, 0, 2},
      {"x", 0, 0, 0, 0},
  };
  for (const auto &r : rows) {
    gadr a = make(7, 7);
    const char *end = gadr_from_string(&a, r.text, r.separator);
    EXPECT_EQ(end - r.text, r.consumed) << r.text;
    EXPECT_EQ(a.low, r.low) << r.text;
    EXPECT_EQ(a.high, r.high) << r.text;
  }
  // a starts at zero, so the all ones read back come from the call: a null text gives a null end
  // and the invalid address.
  gadr a = make(0, 0);
  EXPECT_EQ(gadr_from_string(&a, nullptr, 0), nullptr);
  EXPECT_EQ(gadr_to_u64(&a), ~0ull);
}

// Text beyond the working copy is cut there, never read or written past it.
TEST_F(Gadr, FromStringLongerThanItsWorkingCopy) {
  const std::string text = "0x" + std::string(40, '1');
  gadr a;
  const char *end = gadr_from_string(&a, text.c_str(), 0);
  EXPECT_EQ(end, text.c_str() + 2 + 31);
  EXPECT_EQ(a.high, 0xFFFFFFFFu);
  EXPECT_EQ(a.low, 0u);
}

}  // namespace

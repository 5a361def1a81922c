/*
 * Checks the printf-style engine, from whole formats into a bounded buffer down to a single padded
 * field and the generator of decimal digits. Most tests build a table of Case rows whose text has
 * already been formatted by F, and ExpectCases compares the rows by index. Other helpers reach the
 * remaining entries: Checked passes an error function, and AppendSink collects characters one at a
 * time. Wide characters and the decimal point depend on the process locale, so tests that need one
 * set it before they build their table.
 */
#include "shared/gen_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "shared/platform/plat_env.h"
#include "shared/platform/plat_spawn.h"
#include "shared/tests/scoped_process_state.h"
#include "test_tempdir.h"

namespace {

// Formats into a fixed buffer and checks on the way that the answered length equals the length of
// the text. Output of 512 characters or more would be cut and fail that check. A negative answer
// comes back as text such as <-1>, so a failure can stand in a table like any other result.
std::string F(const char *fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  int n = gen_vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return "<" + std::to_string(n) + ">";
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf)) << fmt;
  return buf;
}

// got is computed while the table is being built, not when it is compared, so a locale that
// matters must be in force before the array is declared.
struct Case {
  std::string got;
  const char *want;
};

// The index in the message is the position in the table, counted from 0. The count is passed along
// because the array arrives as a bare pointer.
void ExpectCases(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

void AppendSink(int ch, void *context) { static_cast<std::string *>(context)->push_back(static_cast<char>(ch)); }

// With a null err the conversions that can be refused are carried out instead; the tests use the
// same helper for both ways.
int Checked(char *buf, size_t size, GenFormatErrorFn err, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = gen_vsnprintf_err(buf, size, fmt, args, err);
  va_end(args);
  return n;
}

// Adding 100 keeps the result apart from a length or a bare code, which proves that the function's
// own return value becomes the answer.
int ErrorPlus100(int code) { return 100 + code; }

TEST(GenFormat, BoundedBufferCutsAndAnswersWholeLength) {
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  // A size of 5 leaves room for four characters and the terminator, yet the answer is 6, the
  // length of the whole text. A caller can tell a cut from an answer that is not below the size.
  EXPECT_EQ(gen_snprintf(buf, 5, "%d", 123456), 6);
  EXPECT_STREQ(buf, "1234");
  EXPECT_EQ(buf[5], 'Z');

  std::memset(buf, 'Z', sizeof buf);
  // With size 0 not even a terminator is written, which is why the next line may pass a null
  // buffer just to measure.
  EXPECT_EQ(gen_snprintf(buf, 0, "%d", 123456), 6);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(gen_snprintf(nullptr, 0, "%s-%d", "ab", 7), 4);

  // The exact fit: six digits and the terminator need 7 bytes.
  EXPECT_EQ(gen_snprintf(buf, 7, "%d", 123456), 6);
  EXPECT_STREQ(buf, "123456");
  EXPECT_EQ(gen_snprintf(buf, 1, "abc"), 3);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(gen_snprintf(buf, sizeof buf, nullptr), 6);
  EXPECT_STREQ(buf, "(null)");
}

TEST(GenFormat, Integers) {
  const Case cases[] = {
      {F("%d", 0), "0"},
      {F("%d|%i", -2147483647 - 1, 42), "-2147483648|42"},
      {F("%05d", -42), "-0042"},
      {F("%-5d|", 42), "42   |"},
      {F("%+u", 5u), "5"},
      {F("% +d", 5), "+5"},
      {F("%+ d", 5), "+5"},
      {F("% d|% d", 5, -5), " 5|-5"},
      {F("%.0d|%.0u", 0, 0u), "|"},
      {F("%5.3d|%-6.4d|", 7, -7), "  007|-0007 |"},
      {F("%08.3d", 7), "     007"},
      {F("%#o", 8u), "010"},
      {F("%#x", 255u), "0xff"},
      {F("%#X", 255u), "0XFF"},
      {F("%#x", 0u), "0"},
      {F("%#.0o", 0u), "0"},
      {F("%#.5o|%#o", 8u, 0u), "00010|0"},
      {F("%#08x", 255u), "0x0000ff"},
      {F("%o|%x|%X", 0u, 0xdeadu, 0xbeefu), "0|dead|BEEF"},
      {F("%#d", 5), "5"},
      {F("%D|%U|%O", -3, 3u, 8u), "-3|3|10"},
      {F("%lld", static_cast<int64_t>(INT64_MIN)), "-9223372036854775808"},
      {F("%llu", UINT64_MAX), "18446744073709551615"},
      {F("%llo", UINT64_MAX), "1777777777777777777777"},
      {F("%Lx|%jx|%zx|%tx", UINT64_MAX, uint64_t{1} << 40, uint64_t{1} << 33, uint64_t{15}),
       "ffffffffffffffff|10000000000|200000000|f"},
      {F("%I64d|%Id", -(int64_t{1} << 40), int64_t{1} << 40), "-1099511627776|1099511627776"},
      // 'l' alone is not a 64-bit size for this engine.
      {F("%ld", 7), "7"},
      {F("%hd|%hu|%hhd|%hhu", 70000, 70000u, 200, 300u), "4464|4464|-56|44"},
      {F("%I32d", int64_t{5}), "32d"},
      {F("%5 d|", 7), "    7|"},
      {F("%p", reinterpret_cast<void *>(0x1000)), "1000"},
      {F("%#P", reinterpret_cast<void *>(0x1000)), "0X1000"},
      {F("%#p", static_cast<void *>(nullptr)), "0"},
      {F("%*d|%-*d|%*d|", 4, 1, 3, 2, -3, 3), "   1|2  |3  |"},
      {F("%.*d|%.*d", 3, 1, -1, 2), "001|2"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(GenFormat, CharactersStringsAndLiterals) {
  // The argument of %C is cut to a byte, so 0x142 gives 0x42, a B. The zero flag pads characters
  // and the percent sign with zeros but strings with blanks. An unknown conversion letter prints
  // itself, and a conversion that the end of the format cuts off prints nothing.
  const Case cases[] = {
      {F("%c%C", 'a', 0x142), "aB"},
      {F("%03c|%-3c|%3c", 'x', 'y', 'z'), "00x|y  |  z"},
      {F("%.3s", "abcdef"), "abc"},
      {F("%s", static_cast<const char *>(nullptr)), "(null)"},
      {F("%05s", "ab"), "   ab"},
      {F("%-4s|%4S|", "ab", "cd"), "ab  |  cd|"},
      {F("%.0s|%.9s", "abc", "abc"), "|abc"},
      {F("100%%"), "100%"},
      {F("%5%|%-3%|%05%"), "    %|%  |0000%"},
      {F("%y%k"), "yk"},
      {F("abc%"), "abc"},
      {F("%-"), ""},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);

  // A precision bounds how far an unterminated text is read.
  const char unterminated[3] = {'x', 'y', 'z'};
  // The array has no terminator, so looking for the length of the text before applying the
  // precision would read past its end.
  EXPECT_EQ(F("%.3s", unterminated), "xyz");
}

TEST(GenFormat, CountStoresBySize) {
  signed char c = 0;
  short h = 0;
  int i = 0;
  int64_t ll = 0;
  // The counts are taken where each conversion stands: 3 after abc, 7 after the four-wide number,
  // twice, and 9 after xy. The size prefix decides how many bytes are stored, so each pointer must
  // be of the matching type.
  EXPECT_EQ(F("abc%hhn%4d%hn%n%s%lln", &c, 1, &h, &i, "xy", &ll), "abc   1xy");
  EXPECT_EQ(c, 3);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(ll, 9);
}

TEST(GenFormat, CheckedFormRefusesWithCodes) {
  ScopedLocale locale;
  setlocale(LC_ALL, "C");
  char buf[32];
  int where = -1;
  // The character 0x100 has no form in the C locale set above, so converting it fails.
  const wchar_t unconvertible[] = {L'a', static_cast<wchar_t>(0x100), 0};

  // The error function gets 1 for a count store, 2 for a null string and 3 for a character that
  // cannot be converted. The refusal stops the output at once: where keeps its -1, and the buffer
  // holds what came before, properly terminated.
  EXPECT_EQ(Checked(buf, sizeof buf, ErrorPlus100, "ab%ncd", &where), 101);
  EXPECT_EQ(where, -1);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(Checked(buf, sizeof buf, ErrorPlus100, "x%sy", static_cast<const char *>(nullptr)), 102);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(Checked(buf, sizeof buf, ErrorPlus100, "x%lsy", unconvertible), 103);
  // With an error function given but nothing to refuse, the answer is the plain length.
  EXPECT_EQ(Checked(buf, sizeof buf, ErrorPlus100, "%d-%s", 4, "ok"), 4);
  EXPECT_STREQ(buf, "4-ok");

  // Without an error function the same conversions are carried out.
  EXPECT_EQ(Checked(buf, sizeof buf, nullptr, "ab%ncd", &where), 4);
  EXPECT_EQ(where, 2);
  EXPECT_EQ(Checked(buf, sizeof buf, nullptr, "%s", static_cast<const char *>(nullptr)), 6);
  EXPECT_EQ(Checked(buf, sizeof buf, nullptr, "x%lsy", unconvertible), -1);
}

TEST(GenFormat, UnconvertibleWideCharacterEndsWithMinusOne) {
  ScopedLocale locale;
  setlocale(LC_ALL, "C");
  const wchar_t unconvertible[] = {static_cast<wchar_t>(0x100), 0};
  // The a before the failing conversion does not count: the whole call answers -1, which F shows
  // as <-1>.
  EXPECT_EQ(F("a%lcb", 0x100), "<-1>");
  EXPECT_EQ(F("a%lsb", unconvertible), "<-1>");
}

TEST(GenFormat, WideTextInUtf8) {
  ScopedLocale locale;
  if (setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  // In UTF-8 these take 1, 2 and 3 bytes, 6 together. With precision 2 the second character would
  // end at byte 3, so only the a is written; with 5 the euro sign would end at byte 6, so output
  // stops after 3 bytes. Width counts bytes as well: 8 adds two blanks, and %3lc adds none to the
  // euro sign. 0x10041 cut to 16 bits is 0x41, an A.
  const wchar_t text[] = {L'a', 0xE9, 0x20AC, 0};  // a, e-acute, euro sign
  const Case cases[] = {
      {F("%ls|", text), "a\xC3\xA9\xE2\x82\xAC|"},
      // The precision counts bytes and never cuts a character.
      {F("%.2ls|%.3ls|%.5ls|", text, text, text), "a|a\xC3\xA9|a\xC3\xA9|"},
      {F("%8ls|", text), "  a\xC3\xA9\xE2\x82\xAC|"},
      {F("%lc|%3lc|", 0xE9, 0x20AC), "\xC3\xA9|\xE2\x82\xAC|"},
      // Only the low 16 bits of a wide character argument count.
      {F("%lc", 0x10041), "A"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);
}

// Hands one va_list to three calls without restarting it. That works only as long as gen_vformat
// leaves the caller's list where it was; if it consumed the list, the second and third calls would
// read wrong arguments. The first call has no sink and just counts.
void FormatTwice(std::string *first, std::string *second, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int counted = gen_vformat(nullptr, nullptr, fmt, args);
  gen_vformat(first, AppendSink, fmt, args);
  gen_vformat(second, AppendSink, fmt, args);
  va_end(args);
  EXPECT_EQ(static_cast<size_t>(counted), first->size());
}

TEST(GenFormat, SinkReceivesEveryCharacterAndArgumentsStayUnconsumed) {
  std::string first, second;
  FormatTwice(&first, &second, "[%-4s|%3d|%c]", "ab", 12, 'q');
  EXPECT_EQ(first, "[ab  | 12|q]");
  EXPECT_EQ(second, first);
}

TEST(GenFormat, FieldWithoutSinkAnswersWidthAndPlacesExtraZeros) {
  GenFormatSpec spec;
  // Zeroing clears the flags and leaves the sink null. The precision then needs its own marker,
  // because 0 is a real precision.
  std::memset(&spec, 0, sizeof spec);
  spec.precision = GEN_FORMAT_NO_PRECISION;
  spec.width = 9;
  spec.conversion = 'd';
  // Without a sink the answer is the larger of width and text length: 9 here, then 3 once the
  // width is 0.
  EXPECT_EQ(gen_format_field(&spec, "-12"), 9);
  spec.width = 0;
  EXPECT_EQ(gen_format_field(&spec, "-12"), 3);

  std::string out;
  spec.sink = AppendSink;
  spec.context = &out;
  spec.alternate = 1;
  spec.conversion = 'x';
  // The text has 7 characters, the prefix 0x adds 2 and the extra zeros 3, which makes 12, so two
  // zeros of padding fill the width of 14. They go between the prefix and the digits, while the
  // extra zeros go before the p, which gives -0x, 00, 1.8, 000 and p+1.
  spec.extra_zeros = 3;
  spec.width = 14;
  spec.zero_pad = 1;
  EXPECT_EQ(gen_format_field(&spec, "-1.8p+1"), 14);
  EXPECT_EQ(out, "-0x001.8000p+1");
}

}  // namespace

namespace {

TEST(GenFormat, DigitGenerator) {
  // The digits read as a fraction with the point moved right by position: 12346 with 3 is 0.12346
  // * 10^3 = 123.46. n is the number of digits, or with fixed set the number of decimals, so 9.99
  // with one decimal is 100 at position 2, meaning 10.0. For 0.0001 with two decimals the count is
  // 2 - 3 = -1 and the text stays empty. The sign is not part of the result, as -42 shows.
  struct DigitCase {
    double value;
    int n;
    int fixed;
    const char *digits;
    int position;
  };
  const DigitCase cases[] = {
      {0.0, 3, 0, "000", 0},
      {123.456, 5, 0, "12346", 3},
      {-42.0, 2, 0, "42", 2},
      {9.99, 2, 0, "10", 2},          // carry past the first digit
      {9.99, 1, 1, "100", 2},         // ... and one more digit when fixed
      {0.0006, 3, 1, "1", -2},        // nothing before digit 0, which rounds up
      {0.0001, 2, 1, "", -3},         // negative count: empty
      {2.5, 0, 1, "3", 1},            // halves go up
      {0.5, 0, 1, "1", 1},
      {1e300, 4, 0, "1000", 301},
      {4.9e-324, 3, 0, "494", -323},
      {1.0 / 3, 20, 0, "33333333333333330", 0},  // never more than 17 digits
      // Below 2^64 a value is not scaled down: integers come out exact, with
      // no noise in their last digits or in the fraction.
      {692222417365414.0, 2, 1, "69222241736541400", 15},
      {9007199254740992.0, 17, 0, "90071992547409920", 16},
      {18446744073709549568.0, 17, 0, "18446744073709550", 20},  // the last double below 2^64
      // Powers of ten at the scaling thresholds.
      {1e8, 17, 0, "10000000000000000", 9},
      {1e18, 17, 0, "10000000000000000", 19},
      {1e108, 17, 0, "10000000000000000", 109},
      {0.01, 17, 0, "10000000000000000", -1},
      {1e-92, 17, 0, "10000000000000000", -91},
      {INFINITY, 3, 0, "000", 0},  // nothing finite to cut: read as zero
  };
  for (const DigitCase &c : cases) {
    char buf[GEN_DTOA_BUFFER];
    EXPECT_EQ(gen_dtoa_digits(buf, c.value, c.n, c.fixed), c.position) << c.value << " n=" << c.n;
    EXPECT_STREQ(buf, c.digits) << c.value << " n=" << c.n;
  }
}

TEST(GenFormat, DecimalFloatingPoint) {
  ScopedLocale locale;
  setlocale(LC_ALL, "C");
  // Halves go up, so 2.5 gives 3 and not the even 2. %g changes to an exponent when that exponent
  // is below -4 or reaches the precision: 100000 stays as it is, 1000000 becomes 1e+06, and
  // 0.00001 becomes 1e-05. It drops trailing zeros unless # is given. An infinity or a NaN is
  // padded with blanks even with the zero flag, and a NaN prints no minus sign.
  const Case cases[] = {
      {F("%.0f|%.0f|%.0f|%.0f", 2.5, 0.5, 1.5, 0.4), "3|1|2|0"},
      {F("%.1f|%.1f|%.3f|%.2f", 0.25, 0.96, 0.0006, 0.0001), "0.3|1.0|0.001|0.00"},
      {F("%f|%f|%f", 3.14159, -0.0, 1e20), "3.141590|-0.000000|100000000000000000000.000000"},
      {F("%.20f", 1.0 / 3), "0.33333333333333330000"},
      {F("%e|%.3e|%E", 0.0, 1e300, -1e-300), "0.000000e+00|1.000e+300|-1.000000E-300"},
      {F("%e|%e|%e", 123456.789, 2.2250738585072014e-308, 4.9e-324),
       "1.234568e+05|2.225074e-308|4.940656e-324"},
      {F("%.0e|%#.0e|%#.0f|%+.1e|% f", 9.5, 3.0, 3.0, 5.0, 1.0), "1e+01|3.e+00|3.|+5.0e+00| 1.000000"},
      {F("%010.2f|%-10.2f|%10.2e|", -3.14159, 3.14159, 31.4159), "-000003.14|3.14      |  3.14e+01|"},
      {F("%g|%g|%g|%g", 100000.0, 1000000.0, 0.0001, 0.00001), "100000|1e+06|0.0001|1e-05"},
      {F("%#g|%g|%#.3g|%.3g", 0.0, 0.0, 1.0, 3.14159), "0.00000|0|1.00|3.14"},
      {F("%g|%g|%G|%g", 123456789.0, 0.1, 1e-10, 123456.5), "1.23457e+08|0.1|1E-10|123457"},
      {F("%g|%.20g|%.0g|%g", 1e17, 1e17, 25.0, 1.5e-5), "1e+17|100000000000000000|3e+01|1.5e-05"},
      {F("%08f|%-6f|%F|%e", INFINITY, -INFINITY, INFINITY, -INFINITY), "     inf|-inf  |INF|-inf"},
      {F("%+f|%E|%f|%#5.3g", NAN, NAN, -NAN, NAN), "+nan|NAN|nan|  nan"},
      {F("%Lf|%Le", 2.25L, 1e10L), "2.250000|1.000000e+10"},
      {F("%5.0f|%-8.3G|", 0.4, 1e-9), "    0|1E-09   |"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);

  // Past 17 significant digits every digit is a zero.
  std::string max = "17976931348623160" + std::string(309 - 17, '0') + ".000000";
  // The number has 309 digits before the point; with the point and six decimals that is 316
  // characters, which still fits the buffer in F.
  EXPECT_EQ(F("%f", 1.7976931348623157e308), max);
  // Measuring works for floating point too: 10 for the padded field, 1 for the bar and 12 for
  // 1.500000e+00.
  EXPECT_EQ(gen_snprintf(nullptr, 0, "%10.3f|%e", 1.5, 1.5), 23);
}

// The digits are those of the generator's steps in double arithmetic, the
// same on every platform; halves come out as those steps give them.
TEST(GenFormat, DecimalDigitsOfHalvesIntegersAndThresholds) {
  ScopedLocale locale;
  setlocale(LC_ALL, "C");
  // Some of these differ from exact decimal rounding: 0.15 gives 0.2, while 0.255 gives 0.25 and
  // 0.315 gives 0.31. They pin the steps of the generator, so a change in the order of its
  // multiplications or divisions can show up here even if the new result looks just as good.
  const Case cases[] = {
      // Halves whose double lies just below the half still round up.
      {F("%.1f|%.1f|%.1f|%.1f|%.1f", 0.15, 0.35, 0.85, 0.95, 1.95), "0.2|0.4|0.9|1.0|2.0"},
      {F("%.2f|%.2f|%.2f|%.2f", 0.015, 0.045, 0.255, 0.315), "0.02|0.05|0.25|0.31"},
      {F("%.2g|%.17g|%.17g", 0.00115, 0.1, 0.1 + 0.2), "0.0012|0.1|0.30000000000000004"},
      // Exact integers keep every digit, up to 2^53 and beyond.
      {F("%f", 692222417365414.0), "692222417365414.000000"},
      {F("%.0f|%.0f", 9007199254740991.0, 9007199254740992.0), "9007199254740991|9007199254740992"},
      {F("%.0f|%.17g", 36028797018963968.0, 1152921504606846976.0), "36028797018963968|1.152921504606847e+18"},
      // ... and so do large values with a fraction, halves included.
      {F("%.0f|%.2f|%.17g", 1777899826187.5, 94997041773557.125, 123456789.125),
       "1777899826188|94997041773557.13|123456789.125"},
      // Powers of ten at the scaling thresholds.
      {F("%.17g|%.17g|%.17g", 1e8, 1e18, 1e108), "100000000|1e+18|1e+108"},
      {F("%.17g|%.17g|%e", 0.01, 1e-92, 1e-93), "0.01|1e-92|1.000000e-93"},
      {F("%.17g|%.17g", 99999999.999999985, 0.0099999999999999985), "99999999.999999985|0.0099999999999999985"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(GenFormat, HexadecimalFloatingPoint) {
  ScopedLocale locale;
  setlocale(LC_ALL, "C");
  // 1.03125 is 0x1.08, and rounding the 8 half up gives 0x1.1. 1.9 starts 0x1.e and without
  // decimals becomes 0x2 with the exponent left alone. The smallest double is not normalized, so
  // it shows a leading 0 and the exponent -1022. Zero padding goes between 0x and the first digit.
  const Case cases[] = {
      {F("%a|%.1a|%A", 1.0, 1.0, 0.5), "0x1p+0|0x1.0p+0|0X1P-1"},
      {F("%a|%a|%+a", 0.0, -0.0, 1.0), "0x0p+0|-0x0p+0|+0x1p+0"},
      {F("%a|%.3a|%A", 0.1, 0.1, 255.5), "0x1.999999999999ap-4|0x1.99ap-4|0X1.FFP+7"},
      {F("%a", 4.9e-324), "0x0.0000000000001p-1022"},
      {F("%a", -1.7976931348623157e308), "-0x1.fffffffffffffp+1023"},
      // Rounding is half up at the last kept digit; all ones carry into a 2.
      {F("%.1a|%.0a|%.2a|%.6a", 1.03125, 1.9, 1.999, 1.0 + 0x1p-25), "0x1.1p+0|0x2p+0|0x2.00p+0|0x1.000001p+0"},
      {F("%.7a|%.12a|%.6a", 1.0 + 0x1p-29, 1.0 + 0x1p-49, 0x1.fffffff8p+0),
       "0x1.0000001p+0|0x1.000000000001p+0|0x2.000000p+0"},
      {F("%#a|%#.0a|%.0a", 1.0, 1.0, 1.0), "0x1.p+0|0x1.p+0|0x1p+0"},
      {F("%020a|%10a|%-10a|", 1.0, 1.0, 1.0), "0x000000000000001p+0|    0x1p+0|0x1p+0    |"},
      // Digits past the thirteenth are zeros placed before the 'p'.
      {F("%.15a|%025.15A", 1.0, 1.0), "0x1.000000000000000p+0|0X0001.000000000000000P+0"},
      {F("%08a|%-+8a|", INFINITY, NAN), "     inf|+nan    |"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);
}

// A de_DE UTF-8 locale of the test's own: localedef builds it from the
// system's locale sources into a temporary directory that LOCPATH names, so
// neither an installed locale nor root is needed. The locale and LOCPATH in
// force before are put back when it goes.
class GeneratedCommaLocale {
 public:
  GeneratedCommaLocale() {
    // A null name asks for the current locale without changing it. The text is copied at once,
    // because a later setlocale call may overwrite the string this one returned.
    const char *locale = setlocale(LC_ALL, nullptr);
    saved_locale_ = locale ? locale : "C";
    const char *locpath = plat_getenv("LOCPATH");
    // Kept apart from the value, since a LOCPATH that was empty has to come back empty and one
    // that was not set has to be unset again.
    had_locpath_ = locpath != nullptr;
    if (had_locpath_) saved_locpath_ = locpath;
  }
  // Runs even when an ASSERT ends the test early. The members are destroyed after this body, so
  // the old locale and LOCPATH are back in force before dir_ goes.
  ~GeneratedCommaLocale() {
    setlocale(LC_ALL, saved_locale_.c_str());
    if (had_locpath_) {
      plat_setenv("LOCPATH", saved_locpath_.c_str());
    } else {
      plat_unsetenv("LOCPATH");
    }
  }

  // Generates the locale and makes it the current one; answers what failed.
  std::string use() {
    // A path with a slash makes localedef write to that directory instead of the system's locale
    // archive.
    const std::string target = dir_ / kName;
    const char *const argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    const int status = plat_spawn_wait(argv, false);
    if (status != 0) return "localedef answered " + std::to_string(status);
    // LOCPATH names the parent directory, in which setlocale looks for a directory with the
    // locale's name.
    if (plat_setenv("LOCPATH", dir_.path().c_str()) != 0) return "LOCPATH not set";
    if (setlocale(LC_ALL, kName) == nullptr) return "generated locale not accepted";
    // Makes sure that the locale really has the comma, because the expectations of the test mean
    // nothing without it.
    if (std::strcmp(localeconv()->decimal_point, ",") != 0) return "decimal point is not a comma";
    return "";
  }

 private:
  // Serves both as the directory name under dir_ and as the name given to setlocale, and the two
  // must agree for the locale to be found.
  static constexpr const char *kName = "de_DE.UTF-8";
  std::string saved_locale_;
  bool had_locpath_;
  std::string saved_locpath_;
  TestTempDir dir_;
};

TEST(GenFormat, DecimalPointComesFromTheLocale) {
  GeneratedCommaLocale comma;
  // Has to come before the table, whose rows are formatted as it is built. On failure the message
  // shows which step went wrong, since use answers an empty text for success.
  ASSERT_EQ(comma.use(), "");
  // The comma also stands in hexadecimal output and after a bare 3 when # forces the point. %g of
  // 100 has no point and so no comma.
  const Case cases[] = {
      {F("%.1f|%e|%g", 1.25, 1.5, 0.5), "1,3|1,500000e+00|0,5"},
      {F("%#.0f|%g|%a|%#a", 3.0, 100.0, 1.5, 1.0), "3,|100|0x1,8p+0|0x1,p+0"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0]);
  // Changes the locale while comma is still alive: the engine must look up the decimal point again
  // and not keep the one from the calls before.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(F("%.1f", 1.25), "1.3");
}

}  // namespace

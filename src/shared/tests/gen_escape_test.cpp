/*
 * Checks the functions that escape, quote, unescape and unquote text, mostly through tables of
 * input and expected output. The smallest step, decoding one character and moving a cursor, is
 * tested first, then whole strings in both directions, then the quoting of command line arguments.
 * Results are passed through owned, which takes over the returned buffer and hands back a
 * std::string, so the expectations need no cleanup of their own.
 */
#include "shared/gen_escape.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "shared/gen_locale.h"
#include "shared/gen_mem.h"
#include "shared/tests/owned_string.h"
#include "shared/tests/scoped_process_state.h"

namespace {

// Takes ownership of got; NULL reads as "(null)".
std::string owned(char *got) { return take_owned(got, "(null)"); }

TEST(GenEscape, UnescapeChar) {
  // advance counts the source bytes used, backslash included. Octal takes at most three digits:
  // \1234 reads 123, which is 64 + 16 + 3 = 83, and leaves the 4. Hex takes at most two, so \xFFF
  // uses four bytes and leaves an F. A \x without a digit gives 0 and uses two bytes, and a lone
  // backslash gives 0 and uses one, so the cursor stops on the terminator and not past it.
  struct Case {
    const char *s;
    int want;
    int advance;
  } cases[] = {
      {"\\101", 'A', 4},   {"\\x41z", 'A', 4}, {"\\q", 'q', 2},    {"\\", 0, 1},
      {"a", 'a', 1},       {"\xff", 255, 1},   {"\\n", '\n', 2},   {"\\r", '\r', 2},
      {"\\t", '\t', 2},    {"\\a", '\a', 2},   {"\\b", '\b', 2},   {"\\v", '\v', 2},
      {"\\f", '\f', 2},    {"\\\\", '\\', 2},  {"\\\"", '"', 2},   {"\\'", '\'', 2},
      {"\\?", '?', 2},     {"\\x", 0, 2},      {"\\xg", 0, 2},     {"\\xFFF", 255, 4},
      {"\\777", 255, 4},   {"\\1234", 83, 4},  {"\\2", 2, 2},      {"\\8", '8', 2},
      {"\\09", 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    // The call moves the pointer it is given, so it works on a copy and the start stays available
    // for the distance.
    const char *cursor = c.s;
    EXPECT_EQ(gen_unescape_char(&cursor), c.want);
    EXPECT_EQ(cursor - c.s, c.advance);
  }
}

TEST(GenEscape, QuoteAndEscape) {
  // The literal is split after \x02 because the c that follows is a hex digit and would otherwise
  // be read as part of the escape.
  const char text[] = "a\tb\x02" "c\"d\\e'f\n";
  EXPECT_EQ(owned(gen_escape(text)), "a\\tb\\2c\\\"d\\\\e\\'f\\n");
  // Quoting escapes quotes and backslashes but leaves the tab, the 0x02 byte and the newline raw,
  // where gen_escape turned them into \t, \2 and \n.
  EXPECT_EQ(owned(gen_quote(text)), "\"a\tb\x02" "c\\\"d\\\\e\\'f\n\"");
  EXPECT_EQ(owned(gen_squote(text)), "'a\tb\x02" "c\\\"d\\\\e\\'f\n'");
  EXPECT_EQ(owned(gen_quote("")), "\"\"");
  EXPECT_EQ(owned(gen_escape("\x7f\x04\xe9")), "\x7f\x04\xe9");
  EXPECT_EQ(owned(gen_quote(nullptr)), "(null)");

  // Every byte survives escaping and unescaping.
  std::string all;
  // Starts at 1 because a zero byte would end the C string. The counter is an int so that it can
  // reach 256 and end the loop.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  // The inner std::string is a temporary that lives to the end of the full expression, so its
  // c_str() stays valid while the outer call reads it.
  EXPECT_EQ(owned(gen_unescape(owned(gen_escape(all.c_str())).c_str())), all);
  EXPECT_EQ(owned(gen_unquote(owned(gen_quote(all.c_str())).c_str())), all);
}

TEST(GenEscape, MultibyteCharactersAreCopiedWhole) {
  ScopedLocale locale;
  if (!gen_setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  // The two-byte and three-byte characters pass through unchanged while the tab and the double
  // quote around them are still escaped.
  EXPECT_EQ(owned(gen_escape("\xc3\xa9\t\xe2\x82\xac\"")), "\xc3\xa9\\t\xe2\x82\xac\\\"");
}

TEST(GenEscape, UnescapeAndUnquote) {
  struct Case {
    const char *s;
    const char *unescape, *squoted, *dquoted, *unquote_any, *unquote;
  } cases[] = {
      {"\"a\\\"b\"", "\"a\"b\"", "\"a\"b\"", "a\"b", "a\"b", "a\"b"},
      {"'a\\'b'", "'a'b'", "a'b", "'a'b'", "a'b", "a\\'b"},
      {"'x", "'x", "x", "'x", "x", "x"},
      {"'", "'", "", "'", "", ""},
      {"'a\\n'", "'a\n'", "a\n", "'a\n'", "a\n", "a\\n"},  // single quotes: nothing decoded
      {"plain\\n", "plain\n", "plain\n", "plain\n", "plain\n", "plain\\n"},
      {"a\"b'c", "a\"b'c", "a\"bc", "ab'c", "a\"b'c", "a\"b'c"},
      {"", "", "", "", "", ""},
      {"x\\", "x", "x", "x", "x", "x\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(owned(gen_unescape(c.s)), c.unescape);
    EXPECT_EQ(owned(gen_unescape_squoted(c.s)), c.squoted);
    EXPECT_EQ(owned(gen_unescape_dquoted(c.s)), c.dquoted);
    EXPECT_EQ(owned(gen_unquote_any(c.s)), c.unquote_any);
    EXPECT_EQ(owned(gen_unquote(c.s)), c.unquote);
  }
  EXPECT_EQ(gen_unescape(nullptr), nullptr);
  EXPECT_EQ(gen_unescape_squoted(nullptr), nullptr);
  EXPECT_EQ(gen_unescape_dquoted(nullptr), nullptr);
  EXPECT_EQ(gen_unquote_any(nullptr), nullptr);
  EXPECT_EQ(gen_unquote(nullptr), nullptr);
}

TEST(GenEscape, CommandLineQuoting) {
  // A blank or a double quote calls for quoting; a tab or an empty text does not. In double quotes
  // a trailing backslash is doubled, since a single one would escape the closing quote.
  struct Case {
    const char *s;
    int needs;
    const char *single, *dbl;  // gen_quote_arg with dbl 0 and 1
  } cases[] = {
      {"ab", 0, "ab", "ab"},
      {"a\tb", 0, "a\tb", "a\tb"},
      {"a b", 1, "'a b'", "\"a b\""},
      {"a b\\", 1, "'a b\\'", "\"a b\\\\\""},  // single quotes escape nothing
      {"a\"b", 1, "'a\"b'", "\"a\\\"b\""},
      {"", 0, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(gen_needs_quotes(c.s), c.needs);
    EXPECT_EQ(owned(gen_quote_arg(c.s, 0)), c.single);
    EXPECT_EQ(owned(gen_quote_arg(c.s, 1)), c.dbl);
  }
  EXPECT_EQ(gen_needs_quotes(nullptr), 0);
  EXPECT_EQ(gen_quote_arg(nullptr, 1), nullptr);
}

}  // namespace

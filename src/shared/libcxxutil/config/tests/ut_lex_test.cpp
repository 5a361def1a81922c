// Lexical helpers of the configuration reader.
#include <gtest/gtest.h>

#include <string>

#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_lex.h"
#include "shared/tests/owned_string.h"

namespace {

// Calls the lexical helpers directly on C strings, without a source or reader around them. Quoting
// and copying return strings that take_owned() takes over, unescaping writes into a buffer of the
// caller and returns the end of the text, and the scanners return a pointer to where their item
// stops.
TEST(LexTest, QuoteAndUnescapeAreInverse) {
  EXPECT_EQ(take_owned(ut_lex_quote("a\tb\"c\\")), "\"a\\tb\\\"c\\\\\"");
  EXPECT_EQ(take_owned(ut_lex_quote(nullptr)), "<null>");
  char out[64];
  // "\x41" and "\101" both give A, but the single digit in "\4" is no octal escape and stays a 4,
  // just as "\q" stays a q.
  char *end = ut_lex_unescape(out, "\"\\x41\\101\\4\\q\\n\\x\"tail");
  // "\x" without digits is a NUL of the text; the closing quote ends it.
  EXPECT_EQ(std::string(out, end), std::string("AA4q\n") + '\0');
  EXPECT_EQ(take_owned(ut_lex_unquote_copy("\"a\\\"b\" rest", nullptr)), "a\"b");
  EXPECT_EQ(ut_lex_unquote_copy("plain", nullptr), nullptr);
}

TEST(LexTest, ScannersFindTheirEnds) {
  struct Case {
    const char *(*scan)(const char *);
    const char *text;
    size_t length;
  } cases[] = {
      {ut_lex_word_end, "a/b_1 x", 5},      {ut_lex_word_end, "\"q w\"x", 5},   {ut_lex_word_end, "\"open\n", 5},
      {ut_lex_ident_end, "9a", 0},          {ut_lex_ident_end, "_a9-", 3},      {ut_lex_quoted_end, "\"a\\\"b\"c", 6},
      {ut_lex_quoted_end, "x", 0},          {ut_lex_number_end, "0x1fz", 4},    {ut_lex_size_end, "4Kb", 2},
      {ut_lex_comment_start, "a  # c", 1},  {ut_lex_comment_start, "\"#\" '#'", 7},
      {ut_lex_comment_start, "\"\\\"#\" #", 5},
  };
  // A length of 0 means that no such item starts the text. A comment start includes the blanks
  // before the "#", hence 1 for "a  # c", and without a comment it is the end of the text.
  for (const Case &c : cases) EXPECT_EQ(static_cast<size_t>(c.scan(c.text) - c.text), c.length) << c.text;
  // 3 << 30 needs more than 31 bits, so the size must be computed in a wider type than int.
  EXPECT_EQ(ut_lex_size("3G", nullptr), 3ull << 30);
  EXPECT_EQ(ut_lex_size("K", nullptr), 0u);
}

TEST(LexTest, ACutShortLeadByteNeverSkipsTheTerminator) {
  // A lead byte of a two-byte character as the last byte of the text.
  const char text[] = {'"', 'a', static_cast<char>(0xC3), '\0', 'X', '\0'};
  char out[8] = {};
  ut_lex_unescape(out, text);
  EXPECT_EQ(std::string(out), std::string("a\xC3"));
  EXPECT_EQ(take_owned(ut_lex_quote(text + 1)), "\"a\xC3\"");
  // Were this 2, a caller stepping by it would jump over the terminator and read on into the X.
  EXPECT_EQ(ut_lex_char_bytes(text + 2), 1);
}

TEST(LexTest, MultiByteCharactersUnquoteIntoTheirOwnCopy) {
  Utf8LocaleScope utf8;
  if (!utf8.active()) GTEST_SKIP() << "no UTF-8 locale";
  EXPECT_EQ(take_owned(ut_lex_unquote_copy("\"\xC3\xA9\xC3\xA9\\n\"", nullptr)), "\xC3\xA9\xC3\xA9\n");
  EXPECT_EQ(take_owned(ut_lex_unquote_copy("\"\xE2\x82\xAC\"", nullptr)), "\xE2\x82\xAC");
}

}  // namespace

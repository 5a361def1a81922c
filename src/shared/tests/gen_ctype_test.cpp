/*
 * Checks the character predicates and the tokenizer's character classes, largely by tables whose
 * rows hold an input and the exact numbers expected. The rows go beyond plain ASCII to negative
 * values, bytes with the top bit set and a value above 255, so they also fix how the range of the
 * argument is treated. Strings and the byte order mark are checked by direct calls, null included.
 */
#include "shared/gen_ctype.h"

#include <gtest/gtest.h>

namespace {

TEST(GenCtype, PredicatesFollowTheirByteSets) {
  struct Case {
    int c;
    int space, alnum, upper, blank, slash, ident, brk;
  };
  // The value -23 is 0xE9 - 256, what a signed char holding that byte becomes as an int. '/' + 256
  // is 303: the slash test sees its low byte 47 and says yes, while the break test gives 1, unlike
  // for a plain '/'.
  const Case cases[] = {
      {'\t', 1, 0, 0, 1, 0, 0, 1},
      {'\n', 1, 0, 0, 0, 0, 0, 1},
      {'\v', 0, 0, 0, 0, 0, 0, 1},  // vertical tab is no space here
      {'\f', 1, 0, 0, 0, 0, 0, 1},
      {'\r', 1, 0, 0, 0, 0, 0, 1},
      {' ', 1, 0, 0, 1, 0, 0, 1},
      {'a', 0, 1, 0, 0, 0, 1, 0},
      {'Z', 0, 1, 1, 0, 0, 1, 0},
      {'7', 0, 1, 0, 0, 0, 1, 0},
      {'$', 0, 0, 0, 0, 0, 1, 0},
      {'_', 0, 0, 0, 0, 0, 0, 0},  // the underscore is no identifier character
      {'/', 0, 0, 0, 0, 1, 0, 0},
      {'\\', 0, 0, 0, 0, 1, 0, 0},
      {';', 0, 0, 0, 0, 0, 0, 1},
      {'~', 0, 0, 0, 0, 0, 0, 0},
      {0x7F, 0, 0, 0, 0, 0, 0, 1},
      {0xE9, 0, 0, 0, 0, 0, 1, 1},  // a byte with the top bit set, not a letter
      {-23, 0, 0, 0, 0, 0, 1, 1},   // the same byte sign-extended
      {'/' + 256, 0, 0, 0, 0, 1, 0, 1},  // slash test looks at the byte only
      {0, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const Case &k : cases) {
    // The expectations below do not name the character, so the trace adds its number to a failure.
    SCOPED_TRACE(k.c);
    EXPECT_EQ(gen_isspace(k.c), k.space);
    EXPECT_EQ(gen_isalnum(k.c), k.alnum);
    EXPECT_EQ(gen_isupper(k.c), k.upper);
    EXPECT_EQ(gen_isblank(k.c), k.blank);
    EXPECT_EQ(gen_isslash(k.c), k.slash);
    EXPECT_EQ(gen_isidentchar(k.c), k.ident);
    EXPECT_EQ(gen_isbreakchar(k.c), k.brk);
  }
}

TEST(GenCtype, BlankStringsAndByteOrderMark) {
  EXPECT_EQ(gen_isblankstr(""), 1);
  EXPECT_EQ(gen_isblankstr(" \t "), 1);
  // A line end is a space to gen_isspace, yet a string that holds one is not blank; tabs and
  // spaces are. The empty string counts as blank, a null pointer does not.
  EXPECT_EQ(gen_isblankstr(" \n"), 0);
  EXPECT_EQ(gen_isblankstr(nullptr), 0);

  // A hex escape takes in all hex digits that follow it, so the text after the mark must not begin
  // with one; t is none.
  EXPECT_EQ(gen_utf8_bom_len("\xEF\xBB\xBFtext"), 3);
  EXPECT_EQ(gen_utf8_bom_len("\xEF\xBB"), 0);
  EXPECT_EQ(gen_utf8_bom_len(""), 0);
  EXPECT_EQ(gen_utf8_bom_len(nullptr), 0);
}

TEST(GenCtype, TokenizerByteClasses) {
  struct Case {
    int c, op, blank, ident;
  };
  // The answers are class numbers, not yes or no. In the ident column word characters give 0,
  // blanks 2, other characters 3 and the zero byte -1. The underscore counts as a word character
  // here though gen_isidentchar refuses it, and '\r' is not blank though gen_isspace accepts it.
  const Case cases[] = {
      {'!', 9, 0, 3}, {'&', 9, 0, 3}, {'*', 9, 0, 3}, {'+', 9, 0, 3}, {'-', 9, 0, 3}, {'/', 9, 0, 3},
      {':', 9, 0, 3}, {'<', 9, 0, 3}, {'=', 9, 0, 3}, {'>', 9, 0, 3}, {'|', 9, 0, 3}, {'%', 0, 0, 3},
      {'\t', 0, 2, 2}, {'\n', 0, 2, 2}, {' ', 0, 2, 2}, {'\r', 0, 0, 3}, {'a', 0, 0, 0}, {'Q', 0, 0, 0},
      {'9', 0, 0, 0}, {'$', 0, 0, 0}, {'_', 0, 0, 0}, {0x80, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, -1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.c);
    EXPECT_EQ(gen_charclass_operator(k.c), k.op);
    EXPECT_EQ(gen_charclass_blank(k.c), k.blank);
    EXPECT_EQ(gen_charclass_ident(k.c), k.ident);
  }
}

TEST(GenCtype, TokenClassInContext) {
  struct Case {
    int prev, cur, next, escapes, comments, want;
  };
  // The neighbours decide many rows. In "(+" the plus is classed by the parenthesis before it, and
  // ')' directly after '(' makes an empty pair, while after a letter it is merely other. With
  // escapes on, both the backslash and the character after it are escapes. A slash is a comment
  // mark just when comments are on and a slash or star stands beside it.
  const Case cases[] = {
      {'a', 0, 0, 1, 1, GEN_CC_END},
      {'a', '\\', 'n', 1, 0, GEN_CC_ESCAPE},
      {'\\', 'n', ' ', 1, 0, GEN_CC_ESCAPE},
      {'\\', 'n', ' ', 0, 0, GEN_CC_WORD},
      {' ', 'x', ' ', 0, 0, GEN_CC_WORD},
      {' ', 0xE9, ' ', 0, 0, GEN_CC_WORD},
      {'a', '\n', 'b', 0, 0, GEN_CC_BLANK},
      {'a', '-', 'b', 0, 0, GEN_CC_OPERATOR},
      {' ', '/', '/', 0, 1, GEN_CC_COMMENT},
      {'*', '/', ' ', 0, 1, GEN_CC_COMMENT},
      {' ', '/', '/', 0, 0, GEN_CC_OTHER},
      {' ', '/', 'x', 0, 1, GEN_CC_OTHER},
      {'/', '*', ' ', 0, 1, GEN_CC_COMMENT},
      {'*', '*', '*', 0, 1, GEN_CC_OTHER},
      {'n', '\'', 't', 0, 0, GEN_CC_WORD},  // an apostrophe inside a word
      {' ', '\'', 't', 0, 0, GEN_CC_OTHER},
      {' ', '_', ' ', 0, 0, GEN_CC_WORD},
      {' ', ';', ' ', 0, 0, GEN_CC_SEMICOLON},
      {' ', ',', ' ', 0, 0, GEN_CC_COMMA},
      {' ', '(', ')', 0, 0, GEN_CC_EMPTY_PAIR},
      {' ', '(', 'x', 0, 0, GEN_CC_PAREN},
      {'(', ')', ' ', 0, 0, GEN_CC_EMPTY_PAIR},
      {'(', '+', ' ', 0, 0, GEN_CC_PAREN},
      {'a', ')', ' ', 0, 0, GEN_CC_OTHER},
      {' ', '{', '}', 0, 0, GEN_CC_EMPTY_PAIR},
      {' ', '{', ' ', 0, 0, GEN_CC_BRACE},
      {'{', '}', ' ', 0, 0, GEN_CC_EMPTY_PAIR},
      {'a', '}', ' ', 0, 0, GEN_CC_OTHER},
      {' ', '[', ']', 0, 0, GEN_CC_EMPTY_PAIR},
      {'[', '.', ' ', 0, 0, GEN_CC_BRACKET},
      {'a', ']', ' ', 0, 0, GEN_CC_OTHER},
      {'(', '}', ' ', 0, 0, GEN_CC_PAREN},  // a paren's context wins over the brace
      {' ', '=', ' ', 0, 0, GEN_CC_OTHER},
  };
  for (const Case &k : cases) {
    // The two flags are not part of the message. Rows that differ in them alone, such as the two
    // for "\n", must be told apart by the expected class.
    EXPECT_EQ(gen_charclass_token(k.prev, k.cur, k.next, k.escapes, k.comments), k.want)
        << "prev " << k.prev << " cur " << k.cur << " next " << k.next;
  }
}

}  // namespace

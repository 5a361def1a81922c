/*
 * Checks a character buffer whose text may hold embedded NULs, may start past the front of its
 * block and is followed by a terminating NUL. The tests build buffers, change them and compare the
 * text by c_str() and length() together, since a plain C string comparison would stop at an
 * embedded NUL. Several also pin capacity(), which counts the block's bytes including the
 * terminator. Tables of cases cover counts and indexes that are negative, zero or too large. The
 * last test takes the text out of its buffer, after which the caller frees it through
 * gen_free_hook.
 */
#include "shared/libcxxutil/ut_charbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_string.h"

namespace {

// The whole text, embedded NULs included.
std::string text(const UTCharBuffer &b) { return std::string(b.c_str(), static_cast<size_t>(b.length())); }

}  // namespace

TEST(UTCharBuffer, ConstructionSizesTheBlock) {
  struct Case {
    UTCharBuffer buffer;
    const char *text;
    int capacity;
  };
  UTString hello("hello");
  UTCharBuffer source("abc");
  source.advance(1);
  // A block made from text has exactly its length plus the NUL, so "abcd" takes 5 bytes. A counted
  // source ends early at a NUL: the five bytes of ab\0cd give "ab" and a capacity of 3. A null
  // pointer or a count of -1 gives an empty text in 1 byte. Copying a buffer takes only what
  // advance() left, "bc" here.
  Case cases[] = {
      {UTCharBuffer(), "", 8},
      {UTCharBuffer(20), "", 20},
      {UTCharBuffer(0), "", 1},
      {UTCharBuffer("abcd"), "abcd", 5},
      {UTCharBuffer(static_cast<const char *>(nullptr)), "", 1},
      {UTCharBuffer("abcdef", 3), "abc", 4},
      {UTCharBuffer("ab\0cd", 5), "ab", 3},
      {UTCharBuffer("abc", -1), "", 1},
      {UTCharBuffer(nullptr, 3), "", 1},
      {UTCharBuffer(hello), "hello", 6},
      {UTCharBuffer(source), "bc", 3},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(text(c.buffer), c.text);
    EXPECT_EQ(c.buffer.capacity(), c.capacity) << c.text;
    EXPECT_EQ(c.buffer.c_str()[c.buffer.length()], '\0');
  }
}

TEST(UTCharBuffer, AppendingGrowsByDoublingPlusRequest) {
  UTCharBuffer b;
  // Seven characters and the NUL fill the default block of 8, so the grow comes with the eighth
  // character.
  for (const char *p = "abcdefgh"; *p; ++p) b.append(*p);
  EXPECT_EQ(text(b), "abcdefgh");
  EXPECT_EQ(b.capacity(), 17);  // one grow: 2 x 8 + 1

  UTCharBuffer c(4);
  c.append("abcdef", 6);  // 4 - 0 <= 6: grows by 6
  EXPECT_EQ(c.capacity(), 14);
  EXPECT_EQ(text(c), "abcdef");

  UTCharBuffer r;
  r.reserve(7);  // 8 bytes hold 7 characters and the NUL
  EXPECT_EQ(r.capacity(), 8);
  // Ten characters and the NUL need 11 bytes, 3 more than the block has, and 2 x 8 + 3 gives the
  // 19.
  r.reserve(10);
  EXPECT_EQ(r.capacity(), 19);
}

TEST(UTCharBuffer, AppendForms) {
  UTCharBuffer b;
  // append(char) drops a NUL; only appendNul() puts one into the text and counts it in the length.
  b.append('\0');
  EXPECT_EQ(b.length(), 0);
  b.append('x');
  b.appendNul();
  EXPECT_EQ(b.length(), 2);
  b.append("ab\0cd", 5);  // stops at the source's NUL
  EXPECT_EQ(text(b), std::string("x\0ab", 4));
  // A null source and a count of zero or below add nothing, so the text goes straight from "ab" to
  // "yz".
  b.append(static_cast<const char *>(nullptr));
  b.append("zz", 0);
  b.append("zz", -3);
  b.append(UTString("yz"));
  b.append("!");
  EXPECT_EQ(text(b), std::string("x\0abyz!", 7));
}

TEST(UTCharBuffer, Quoting) {
  struct Case {
    const char *in;
    // A negative value picks the overloads without a count, which read up to the NUL.
    int n;
    const char *quoted;
    const char *ifNeeded;
  };
  // A blank or either kind of quote makes quoting needed; a backslash alone does not, though it is
  // doubled once the text is quoted. Only the counted part decides: "ab cd" cut to 2 stays bare,
  // while cut to 3 it includes the blank and gets quotes.
  const Case cases[] = {
      {"plain", -1, "\"plain\"", "plain"},
      {"a b", -1, "\"a b\"", "\"a b\""},
      {"it's", -1, "\"it's\"", "\"it's\""},
      {"say \"hi\"", -1, "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", -1, "\"back\\\\slash\"", "back\\slash"},
      {"", -1, "\"\"", ""},
      {"ab cd", 2, "\"ab\"", "ab"},
      {"ab cd", 3, "\"ab \"", "\"ab \""},
  };
  for (const Case &c : cases) {
    UTCharBuffer q, n;
    if (c.n < 0) {
      q.appendQuoted(c.in);
      n.appendQuotedIfNeeded(c.in);
    } else {
      q.appendQuoted(c.in, c.n);
      n.appendQuotedIfNeeded(c.in, c.n);
    }
    EXPECT_EQ(text(q), c.quoted) << c.in;
    EXPECT_EQ(text(n), c.ifNeeded) << c.in;
  }
  UTCharBuffer none;
  none.appendQuoted(nullptr);
  none.appendQuotedIfNeeded(nullptr);
  EXPECT_EQ(none.length(), 0);
  EXPECT_TRUE(UTCharBuffer::needsQuoting("a\"", -1));
  EXPECT_FALSE(UTCharBuffer::needsQuoting("ab c", 2));
  // The scan ends at the NUL, so the blank behind it does not count even though the length covers
  // it.
  EXPECT_FALSE(UTCharBuffer::needsQuoting("a\0 b", 4));
}

TEST(UTCharBuffer, ConsumingAndTrimming) {
  UTCharBuffer b(" \t abc \t");
  EXPECT_EQ(b.firstChar(), ' ');
  EXPECT_EQ(b.lastChar(), '\t');
  b.skipBlanks();
  b.trimBlanksRight();
  EXPECT_EQ(text(b), "abc");
  EXPECT_EQ(b.c_str()[3], '\0');
  b.advance();
  EXPECT_EQ(text(b), "bc");
  b.chop();
  EXPECT_EQ(text(b), "b");
  b.advance(-1);
  // One character is left, so advancing by 5 must stop at the end of the text. The calls on the
  // then empty buffer check that its length cannot go below zero.
  b.advance(5);
  EXPECT_EQ(b.length(), 0);
  EXPECT_EQ(b.firstChar(), '\0');
  EXPECT_EQ(b.lastChar(), '\0');
  b.advance();
  b.chop();
  EXPECT_EQ(b.length(), 0);

  UTCharBuffer blanks(" \t  ");
  blanks.skipBlanks();
  EXPECT_EQ(blanks.length(), 0);
  UTCharBuffer mixed(" a \t");
  mixed.trimBlanksRight();
  EXPECT_EQ(text(mixed), " a");
}

TEST(UTCharBuffer, Erase) {
  struct Case {
    int i, count;
    const char *left;
  };
  // A count of -1 erases to the end, but -2 erases nothing. An index below zero or at the length
  // (6) changes nothing, and a count that is too large is cut off: {4, 10} removes just "ef".
  const Case cases[] = {
      {1, 2, "adef"}, {1, -2, "abcdef"}, {0, 0, "abcdef"}, {-1, 1, "abcdef"}, {6, 1, "abcdef"},
      {3, -1, "abc"}, {4, 10, "abcd"},   {0, 6, ""},       {5, 1, "abcde"},
  };
  for (const Case &c : cases) {
    UTCharBuffer b("xabcdef");
    b.advance();  // the text starts past the block's front
    b.erase(c.i, c.count);
    EXPECT_EQ(text(b), c.left) << c.i << "," << c.count;
    // The bytes given up must be zeroed, not merely cut off by one NUL: after "adef" both byte 4
    // and byte 5 are looked at.
    for (int k = b.length(); k < 6; ++k) EXPECT_EQ(b.c_str()[k], '\0') << c.i << "," << c.count;
  }
}

TEST(UTCharBuffer, SubstrCopyOutFind) {
  struct Case {
    int i, count;
    const char *piece;
  };
  // As with erase, -1 means the rest of the text and other negative counts give nothing.
  const Case cases[] = {
      {6, 1, ""}, {-1, 2, ""}, {2, 0, ""}, {0, 6, "abcdef"}, {0, 99, "abcdef"},
      {4, 10, "ef"}, {2, -1, "cdef"}, {1, 3, "bcd"}, {1, -5, ""}, {3, 3, "def"},
  };
  UTCharBuffer b("abcdef");
  for (const Case &c : cases) {
    UTCharBuffer s = b.substr(c.i, c.count);
    EXPECT_EQ(text(s), c.piece) << c.i << "," << c.count;
    EXPECT_EQ(s.c_str()[s.length()], '\0');
  }
  EXPECT_EQ(b.substr(6, 1).capacity(), 8);  // the default empty buffer

  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(b.copyOut(out, -1, 0), 6);
  EXPECT_EQ(std::string(out, 7), "abcdef#");  // no NUL written
  // The count comes before the start here, the reverse of substr: 2 characters from index 3 are
  // "de". The result is the number copied, so 5 from index 4 gives 2.
  EXPECT_EQ(b.copyOut(out, 2, 3), 2);
  EXPECT_EQ(std::string(out, 2), "de");
  EXPECT_EQ(b.copyOut(out, 5, 4), 2);
  EXPECT_EQ(b.copyOut(out, 5, 6), 0);

  // Positions count from the start of the remaining text, not of the block, and the 'x' already
  // consumed can no longer be found.
  UTCharBuffer f("xabcabc");
  f.advance();
  EXPECT_EQ(f.find('b', 0), 1);
  EXPECT_EQ(f.find('b', 2), 4);
  EXPECT_EQ(f.find('x', 0), -1);
  EXPECT_EQ(f.find('c', 6), -1);
  EXPECT_EQ(f.find("ca"), 2);
  EXPECT_EQ(f.find("abc"), 0);
  EXPECT_EQ(f.find("x"), -1);
  EXPECT_EQ(f.find(static_cast<const char *>(nullptr)), -1);

  UTCharBuffer list;
  list.append("a");
  list.appendNul();
  list.append("bc");
  EXPECT_EQ(list.find("bc"), 2);  // the search runs over embedded NULs
  EXPECT_EQ(list.find('\0', 0), 1);
}

TEST(UTCharBuffer, AssignmentAndClear) {
  UTCharBuffer b;
  b.append("hello world");
  b.advance(6);
  UTCharBuffer other("xyz");
  other = b;
  EXPECT_EQ(text(other), "world");
  EXPECT_EQ(other.capacity(), 6);

  const UTCharBuffer &self = b;
  b = self;  // self-assignment keeps the text and compacts it
  EXPECT_EQ(text(b), "world");
  EXPECT_EQ(b.capacity(), 6);
  // The source lies in the block being replaced, so its characters must be copied before that
  // block is released or overwritten.
  b = b.c_str() + 2;  // a pointer into the own text
  EXPECT_EQ(text(b), "rld");
  b = static_cast<const char *>(nullptr);
  EXPECT_EQ(text(b), "");
  EXPECT_EQ(b.capacity(), 1);

  UTCharBuffer c("abcdef");
  c.advance(2);
  // clear() keeps the block of 7 but zeroes it and moves the text's start back to the front;
  // otherwise the loop below would read two bytes past the end.
  c.clear();
  EXPECT_EQ(c.length(), 0);
  EXPECT_EQ(c.capacity(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c.c_str()[i], '\0');
}

// Appending a piece of the buffer's own text must survive the grow that
// moves the block.
TEST(UTCharBuffer, AppendingOwnTextAcrossAGrow) {
  UTCharBuffer b("abcdef");
  b.append(b.c_str() + 1, 4);
  EXPECT_EQ(text(b), "abcdefbcde");
  // The quoted form has 6 characters and the block only 4 bytes, so the source is again inside a
  // block that gets replaced.
  UTCharBuffer q("a\"b");
  q.appendQuoted(q.c_str());
  EXPECT_EQ(text(q), "a\"b\"a\\\"b\"");
}

TEST(UTCharBuffer, DetachHandsOverTheText) {
  UTCharBuffer b;
  b.append("abcdefghij");
  b.advance(3);
  // With false the buffer object survives but holds no block, so c_str() is null, not an empty
  // string. The text handed over starts at its own first byte although three characters had been
  // consumed.
  char *s = b.detach(false);
  EXPECT_STREQ(s, "defghij");
  EXPECT_EQ(b.length(), 0);
  EXPECT_EQ(b.c_str(), nullptr);
  gen_free_hook(s);

  // With true the call disposes of the buffer object as well, so it has to come from new and must
  // not be touched afterwards.
  UTCharBuffer *heap = new UTCharBuffer("word");
  char *w = heap->detach(true);
  EXPECT_STREQ(w, "word");
  gen_free_hook(w);
}

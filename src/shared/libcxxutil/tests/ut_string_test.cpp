/*
 * Checks the shared string type from both sides: its text results, and the memory blocks behind
 * them, which the helpers read from the header word before the characters. Copies share one block
 * and raise its reference count, and a change to a shared block must first give the changed string
 * its own. The null string and the empty string have equal text but different blocks, so many
 * tests ask isNull or sharesBlockWith besides comparing. Most edge cases stand in tables of inputs
 * and expected results, covering out-of-range indexes, null pointers and sources inside the string
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_string.h"

namespace {

// The header word in front of the characters: header size in bits 0 to 4,
// reference count from bit 5 on.
int64_t header_of(const UTString &s) { return reinterpret_cast<const int64_t *>(s.c_str())[-1]; }
// The tests compare whole header values: 40 is 1 << 5 plus 8, one reference to a block with an
// 8-byte header, and 56 is 1 << 5 plus 24, one reference to a buffer block. A second reference
// adds 32.
int64_t references(const UTString &s) { return header_of(s) >> 5; }
bool is_buffer(const UTString &s) { return (header_of(s) & 31) == 24; }

// Built by static initialisers of this file, which may run before those of
// the string's own file: the shared null and empty values must already be
// in place then.
UTString g_early_null;
UTString g_early_empty("");
UTString g_early_text("early");
// Objects within one file are built in order of declaration, so g_early_null exists before it is
// copied.
UTString g_early_copy = g_early_null;

}  // namespace

TEST(UtString, NullAndEmptyAreDistinctSharedValues) {
  // The pointer decides between null and empty: n2 is null despite its count, while e2 and e3 get
  // the shared empty block although one count exceeds the text and the other cuts it to nothing.
  UTString d, from_null(nullptr), e(""), e2("", 5), e3("abc", 0), n2(nullptr, 4);
  EXPECT_TRUE(d.isNull());
  EXPECT_TRUE(from_null.isNull());
  EXPECT_TRUE(n2.isNull());
  EXPECT_FALSE(e.isNull());
  EXPECT_TRUE(d.sharesBlockWith(from_null));
  EXPECT_TRUE(e.sharesBlockWith(e2));
  EXPECT_TRUE(e.sharesBlockWith(e3));
  EXPECT_FALSE(d.sharesBlockWith(e));
  EXPECT_EQ(d.length(), 0);
  EXPECT_EQ(e.length(), 0);
  EXPECT_TRUE(d == e);
  EXPECT_TRUE(d == "");
  EXPECT_TRUE(e == "");
  EXPECT_TRUE(d == static_cast<const char *>(nullptr));
  // Null and empty are neither less nor greater than each other, so an ordered container takes
  // them as one key.
  EXPECT_FALSE(d < e);
  EXPECT_FALSE(e < d);
  EXPECT_STREQ(d.c_str(), "");

  EXPECT_TRUE(g_early_null.isNull());
  EXPECT_TRUE(g_early_copy.isNull());
  EXPECT_FALSE(g_early_empty.isNull());
  EXPECT_TRUE(g_early_empty.sharesBlockWith(e));
  EXPECT_EQ(g_early_text, "early");

  // A null pointer leaves the string alone, while empty text or a zero count makes it null instead
  // of storing a pair of quotes.
  UTString q("keep");
  q.assignQuoted(nullptr);
  EXPECT_EQ(q, "keep");
  q.assignQuoted("");
  EXPECT_TRUE(q.isNull());
  q = "x";
  q.assignQuoted("abc", 0);
  EXPECT_TRUE(q.isNull());

  // The result is null when the parts are all null; one empty part is enough for an empty,
  // non-null string. A null part among others adds nothing.
  UTString c("x");
  c.assignConcat(nullptr, nullptr);
  EXPECT_TRUE(c.isNull());
  c.assignConcat("", nullptr);
  EXPECT_FALSE(c.isNull());
  EXPECT_EQ(c.length(), 0);
  c.assignConcat("ab", nullptr, "cd");
  EXPECT_EQ(c, "abcd");
  EXPECT_EQ(header_of(c), 40);
}

TEST(UtString, BlocksAreSharedAndCopiedOnlyBeforeAChange) {
  UTString s("abc");
  EXPECT_EQ(header_of(s), 40);  // a plain block, one reference
  UTString t = s;
  EXPECT_TRUE(t.sharesBlockWith(s));
  EXPECT_EQ(references(s), 2);
  // Two strings hold the block here, so the append must build a new one for s and give up its
  // reference, leaving t as the single holder.
  s.append("d");
  EXPECT_EQ(t, "abc");
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(references(t), 1);
  EXPECT_EQ(header_of(s), 56);  // appends make a buffer block

  // A unique buffer block with room changes in place.
  const char *before = s.c_str();
  s.append("ef");
  EXPECT_EQ(s.c_str(), before);
  EXPECT_EQ(header_of(s), 56);

  UTString u = s;
  s.setChar(0, 'X');
  EXPECT_EQ(u, "abcdef");
  EXPECT_EQ(s, "Xbcdef");

  // Assigning a string its own characters, or its own block, changes nothing.
  UTString v("same");
  const char *chars = v.c_str();
  v = chars;
  v = v;
  EXPECT_EQ(v.c_str(), chars);
  EXPECT_EQ(references(v), 1);
  // The new value is built before the old block goes, so it may come from it.
  v = chars + 2;
  // chars pointed into the block just given up, so it must not be read from here on.
  EXPECT_EQ(v, "me");
}

TEST(UtString, AppendingAStringToItselfDoublesIt) {
  struct Case {
    const char *name;
    void (*setup)(UTString &s, UTString &other);
  };
  const Case cases[] = {
      {"plain", [](UTString &s, UTString &) { s = "abc"; }},
      {"shared", [](UTString &s, UTString &other) { s = "abc"; other = s; }},
      {"unique buffer with room", [](UTString &s, UTString &) { s = "a"; s.append("bc"); }},
      {"unique buffer without room", [](UTString &s, UTString &) {
         s = "ab";
         s.append("c");
         while (s.length() < 9) s.append(s);
         s = s.substr(0, 3);
         s.append(s);
         s.setNull();
         s = "abc";
         s.append("");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // other lives until the end of the pass, so in the shared case the block still has a second
    // holder when s appends itself.
    UTString s, other;
    c.setup(s, other);
    s.append(s);
    EXPECT_EQ(s, "abcabc");
    EXPECT_EQ(s.length(), 6);
    // The source lies in the text being extended, so it must still be readable if the append moves
    // the string to a larger block.
    s.append(s.c_str(), 3);
    EXPECT_EQ(s, "abcabcabc");
  }
  UTString many;
  for (int i = 0; i < 100; ++i) many.append('x');
  many.append('\0');
  EXPECT_EQ(many.length(), 100);
}

TEST(UtString, ChangesInPlace) {
  struct Case {
    const char *name;
    void (*change)(UTString &);
    const char *expected;
    // Kept apart from expected because exchangeChar can put a NUL inside the text: it then reads
    // as "ab" while the length stays 6.
    int length;
  };
  // A count of -1 reaches to the end, and larger counts are cut there. Index 6, the length, is
  // still valid for replace, which appends, but 7 is ignored. Replacing "a" by the string's own
  // text from index 1 gives "bcdef" twice, 10 characters.
  const Case cases[] = {
      {"setChar NUL truncates", [](UTString &s) { s.setChar(2, '\0'); }, "ab", 2},
      {"exchangeChar NUL keeps the length", [](UTString &s) { EXPECT_EQ(s.exchangeChar(2, '\0'), 'c'); }, "ab", 6},
      {"setChar outside", [](UTString &s) { s.setChar(6, 'x'); s.setChar(-1, 'x'); }, "abcdef", 6},
      {"exchangeChar outside", [](UTString &s) { EXPECT_EQ(s.exchangeChar(6, 'x'), 0); }, "abcdef", 6},
      {"erase 2 at 1", [](UTString &s) { s.erase(1, 2); }, "adef", 4},
      {"erase -1 at 1", [](UTString &s) { s.erase(1, -1); }, "a", 1},
      {"erase past the end", [](UTString &s) { s.erase(4, 10); }, "abcd", 4},
      {"erase at 6", [](UTString &s) { s.erase(6, 1); }, "abcdef", 6},
      {"erase nothing", [](UTString &s) { s.erase(1, 0); }, "abcdef", 6},
      {"replace 2 at 1 by XYZ", [](UTString &s) { s.replace(1, 2, "XYZ"); }, "aXYZdef", 7},
      {"replace 3 at 1 by X", [](UTString &s) { s.replace(1, 3, "X"); }, "aXef", 4},
      {"replace 0 at 6 appends", [](UTString &s) { s.replace(6, 0, "xy"); }, "abcdefxy", 8},
      {"replace cut to the end", [](UTString &s) { s.replace(4, 100, "Z"); }, "abcdZ", 5},
      {"replace outside", [](UTString &s) { s.replace(7, 1, "Z"); }, "abcdef", 6},
      {"replace by its own text", [](UTString &s) { s.replace(0, 1, s.c_str() + 1); }, "bcdefbcdef", 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UTString s("abcdef");
    UTString keep = s;
    c.change(s);
    EXPECT_STREQ(s.c_str(), c.expected);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(keep, "abcdef");
    // This holds even for calls that alter nothing, such as erase(1, 0) or setChar outside the
    // text.
    EXPECT_TRUE(is_buffer(s));
  }
}

TEST(UtString, Substrings) {
  struct Case {
    int i, count;
    const char *expected;  // null: the null string
  };
  // A count of -1 means up to the end, but -2, like a zero count or a start at or outside the
  // ends, gives the null string.
  const Case cases[] = {
      {0, 100, "abcdef"}, {6, 1, nullptr}, {4, 10, "ef"}, {1, -1, "bcdef"}, {1, 2, "bc"},
      {2, 0, nullptr},    {-1, 2, nullptr}, {1, -2, nullptr}, {0, 6, "abcdef"},
  };
  UTString s("abcdef");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.count);
    UTString sub = s.substr(c.i, c.count);
    // Comparison treats null and empty as equal, so isNull has to tell them apart.
    if (c.expected) {
      EXPECT_EQ(sub, c.expected);
      EXPECT_FALSE(sub.isNull());
    } else {
      EXPECT_TRUE(sub.isNull());
    }
  }
  EXPECT_TRUE(s.substr(0, 100).sharesBlockWith(s));
}

// Start indexes outside the string are brought to its nearest end.
TEST(UtString, SearchesAndCopiesStayInsideTheString) {
  UTString s("abcab");
  struct FindCase {
    const char *what;
    int from;
    int expected;
  };
  // "ab" stands at 0 and 3. From 4 just "b" is left, so nothing is found. The empty text is found
  // at the start itself, after 99 has been brought back to 5.
  const FindCase finds[] = {
      {"ab", 0, 0}, {"ab", 1, 3}, {"ab", 4, UTString::npos}, {"ab", -5, 0}, {"ab", 99, UTString::npos},
      {"", 2, 2},   {"", 99, 5},  {"x", 0, UTString::npos},
  };
  for (const FindCase &c : finds) {
    SCOPED_TRACE(testing::Message() << c.what << " from " << c.from);
    EXPECT_EQ(s.find(c.what, c.from), c.expected);
  }
  EXPECT_EQ(s.find('b', 0), 1);
  EXPECT_EQ(s.find('b', 2), 4);
  EXPECT_EQ(s.find('b', 99), UTString::npos);
  EXPECT_EQ(s.find('a', -3), 0);
  // The terminator counts as findable, at the index equal to the length.
  EXPECT_EQ(s.find('\0', 0), 5);
  EXPECT_EQ(s.find('\0', 99), 5);

  // The second number is the end a match must not pass, with -1 for the whole string. Before 4,
  // the match at 3 would reach 5, so the one at 0 is answered; before 1 neither fits.
  const FindCase rfinds[] = {
      {"ab", -1, 3}, {"ab", 4, 0}, {"ab", 5, 3}, {"ab", 99, 3}, {"ab", 1, UTString::npos},
      {"ab", -7, UTString::npos}, {"abcabc", -1, UTString::npos}, {"ca", -1, 2},
  };
  for (const FindCase &c : rfinds) {
    SCOPED_TRACE(testing::Message() << c.what << " before " << c.from);
    EXPECT_EQ(s.rfind(c.what, c.from), c.expected);
  }

  struct CopyCase {
    int count, i;
    const char *expected;
    int copied;
  };
  // The result counts the terminator when it was copied: the whole text gives 5 + 1 = 6, but two
  // characters from index 1 give 2 and no terminator.
  const CopyCase copies[] = {
      {-1, 0, "abcab", 6}, {2, 1, "bc", 2}, {100, 3, "ab", 3}, {-1, 99, "", 1}, {-1, -4, "abcab", 6}, {0, 0, "", 0},
  };
  for (const CopyCase &c : copies) {
    SCOPED_TRACE(testing::Message() << c.count << " from " << c.i);
    char out[16];
    // Where copyOut writes no terminator, these zeros end the text for the comparison.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(s.copyOut(out, c.count, c.i), c.copied);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(UtString, ComparisonOrder) {
  // The first byte compares signed, later bytes unsigned.
  EXPECT_LT(UTString::compareText("\x80", "A"), 0);
  EXPECT_GT(UTString::compareText("x\x80", "xA"), 0);
  EXPECT_EQ(UTString::compareText("", nullptr), 0);
  EXPECT_LT(UTString::compareText("", "a"), 0);
  UTString a("apple"), b("banana");
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(a < "b");
  EXPECT_FALSE(a < static_cast<const char *>(nullptr));
  EXPECT_TRUE(a == "apple");
  EXPECT_TRUE(a != "apples");
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == static_cast<const char *>(nullptr));
  EXPECT_LT(a.compare(b), 0);
  EXPECT_GT(a.compare(static_cast<const char *>(nullptr)), 0);
  EXPECT_EQ(a + b, "applebanana");
  EXPECT_EQ("x" + b, "xbanana");
  EXPECT_EQ(a + "!", "apple!");
  EXPECT_EQ((UTString() + UTString()).length(), 0);
}

TEST(UtString, HashShiftsAndFoldsFromTheSeventhCharacter) {
  struct Case {
    const char *s;
    unsigned size;
    unsigned expected;
  };
  // Each step shifts the hash left by 4 and adds the character: 0x61 for "a", then 0x610 + 0x62 =
  // 0x672. The seventh character turns 0x6789ab6 into 0x6789abc7; its top digit 6 is removed and
  // folded in as 0x60, giving 0x789aba7. The result is then reduced modulo size, and size 0 gives
  // 0.
  const Case cases[] = {
      {"", 101, 0},
      {"a", 0xFFFFFFFFu, 0x61},
      {"ab", 0xFFFFFFFFu, 0x672},
      {"abcdef", 0xFFFFFFFFu, 0x6789ab6},
      {"abcdefg", 0xFFFFFFFFu, 0x789aba7},
      {"printf", 101, 9},
      {"a much longer string of text", 0xFFFFFFFFu, 0x157c404},
      {"a much longer string of text", 101, 69},
      // Six high bytes reach the top bits, which are folded only from the
      // seventh character on.
      {"\xff\xff\xff\xff\xff\xff", 0xFFFFFFFFu, 0x10ffffef},
      {"\xff\xff\xff\xff\xff\xff\xff\xff", 0xFFFFFFFFu, 0xfffff1f},
      {"abc", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(ut_hash_string(c.s, c.size), c.expected);
  }
}

TEST(UtString, Quoting) {
  // Five characters, two enclosing quotes and a backslash each for the quote and the backslash
  // make 9.
  EXPECT_EQ(UTString::quotedLength("a\"b\\c", 5), 9);
  char out[16] = {};
  char *end = UTString::writeQuoted(out, "a\"b\\c", 5);
  EXPECT_EQ(end - out, 9);
  EXPECT_STREQ(out, "\"a\\\"b\\\\c\"");

  struct Case {
    const char *s;
    bool quote;
  };
  const Case needs[] = {{"plain", false}, {"two words", true}, {"it's", true}, {"say \"x\"", true},
                        {"tab\there", false}, {"line\nend", false}, {"", false}};
  for (const Case &c : needs) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(UTString::needsQuoting(c.s, static_cast<int>(std::strlen(c.s))), c.quote);
  }
  EXPECT_FALSE(UTString::needsQuoting("ab\0 c", 5));  // stops at the NUL

  UTString s("cmd ");
  s.appendQuoted("it's");
  s.append(' ');
  s.appendQuotedIfNeeded("plain");
  s.append(' ');
  s.appendQuotedIfNeeded("two words");
  s.appendQuoted(nullptr);
  s.appendQuotedIfNeeded(nullptr);
  EXPECT_EQ(s, "cmd \"it's\" plain \"two words\"");

  UTString q;
  q.assignQuoted("a\\b", 3);
  EXPECT_EQ(q, "\"a\\\\b\"");
}

TEST(UtString, FormattedAppends) {
  UTString s("n=");
  s.appendFormat("%d %s", 42, "ok");
  EXPECT_EQ(s, "n=42 ok");

  // Arguments that point into the string's own text, also when the string
  // has room to change in place.
  UTString self("ab");
  self.append("c");
  // The arguments must be read before the text they point to is overwritten or released.
  self.appendFormat("-%s-%s", self.c_str(), self.c_str() + 1);
  EXPECT_EQ(self, "abc-abc-bc");
  self.assignFormat("[%s]", self.c_str());
  EXPECT_EQ(self, "[abc-abc-bc]");

  // Longer than the first formatting pass holds.
  std::string wide(1000, 'w');
  UTString big("<");
  big.appendFormat("%s%05d>", wide.c_str(), 7);
  EXPECT_EQ(std::string(big.c_str()), "<" + wide + "00007>");
  // One "<", 1000 letters, five digits and one ">" make 1007.
  EXPECT_EQ(big.length(), 1007);

  // Formatting nothing still leaves a string of its own.
  UTString none;
  none.appendFormat("%s", "");
  EXPECT_FALSE(none.isNull());
  EXPECT_EQ(none.length(), 0);
}

TEST(UtString, WrapText) {
  struct Case {
    const char *text;
    int width;
    const char *first, *next;
    const char *expected;
    int breaks;
  };
  // At width 9 "aaa bbb" stays on one line; at 8 it is broken although it has 7 characters, while
  // "bbb ccc" at the end of the text stays whole. The prefixes use up width too, so the fourth
  // case breaks once more. A word that is too long is not split, and newlines already in the text
  // count as breaks.
  const Case cases[] = {
      {"aaa bbb ccc", 9, nullptr, nullptr, "aaa bbb\nccc", 1},
      {"aaa bbb ccc", 8, nullptr, nullptr, "aaa\nbbb ccc", 1},
      {"aa\nbb", 80, nullptr, nullptr, "aa\nbb", 1},
      {"aaa bbb ccc", 8, "> ", "  ", "> aaa\n  bbb\n  ccc", 2},
      {"longerthanroom x", 5, nullptr, nullptr, "longerthanroom\nx", 1},
      {"short", 80, nullptr, nullptr, "short", 0},
      {"", 10, nullptr, nullptr, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 shows that wrapText stores a count even when it is zero.
    int breaks = -1;
    UTString out = wrapText(UTString(c.text), c.width, c.first, c.next, &breaks);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(breaks, c.breaks);
  }
  UTString s("aaa bbb ccc");
  s.wrap(9, nullptr, nullptr, nullptr);
  EXPECT_EQ(s, "aaa bbb\nccc");
}

TEST(UtString, PlainAreaAndBlocksGoThroughTheHooks) {
  UTString s("old");
  char *area = s.newPlainArea(3);
  // Three bytes are written without a terminator, so newPlainArea must have placed one for the
  // comparison to hold.
  std::memcpy(area, "new", 3);
  EXPECT_EQ(s, "new");
  EXPECT_EQ(header_of(s), 40);
  UTString raw("a\0b", 3);  // the bytes as they are
  // Four bytes are compared to include the terminator; length() still stops at the first NUL.
  EXPECT_EQ(std::memcmp(raw.c_str(), "a\0b", 4), 0);
  EXPECT_EQ(raw.length(), 1);
}

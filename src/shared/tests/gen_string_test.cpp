/*
 * Checks the null-tolerant string helpers: comparison, prefix and substring search, tokenizing,
 * command-line words, glob matching, case conversion and owned copies. Most tests are tables in
 * which one row is run through several related functions, so their differences stand side by side
 * in the columns. Folding case touches ASCII letters only. Functions that return new strings hand
 * over ownership, and Take or a later call that replaces the string releases them.
 */
#include "shared/gen_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/tests/owned_string.h"

namespace {

// Takes a new string from the allocate hook and gives back its text.
std::string Take(char *s) { return take_owned(s); }

std::string At(const char *p) { return p ? std::string(p) : "<null>"; }

TEST(GenString, EqualityToleratesNull) {
  // The columns are exact, folded, exact within n bytes and folded within n bytes. Null equals
  // only null, not the empty string. With n at zero or below nothing is compared, so "x" and "y"
  // count as equal.
  struct Case {
    const char *a, *b;
    int64_t n;
    int eq, equal, neq, nequal;
  };
  const Case cases[] = {
      {"Path", "Path", 4, 1, 1, 1, 1},
      {"Path", "pATH", 4, 0, 1, 0, 1},
      {nullptr, nullptr, 3, 1, 1, 1, 1},
      {"", nullptr, 3, 0, 0, 0, 0},
      {nullptr, "", 3, 0, 0, 0, 0},
      {"abcX", "abcY", 3, 0, 0, 1, 1},
      {"ab", "abc", 3, 0, 0, 0, 0},  // a string ending early must end in both
      {"ab", "ab", 5, 1, 1, 1, 1},
      {"x", "y", 0, 0, 0, 1, 1},
      {"x", "y", -2, 0, 0, 1, 1},
      {"[", "{", 1, 0, 0, 0, 0},  // folding touches letters only
      {"\xC9", "\xE9", 1, 0, 0, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(At(k.a) + " / " + At(k.b));
    EXPECT_EQ(gen_streq(k.a, k.b), k.eq);
    EXPECT_EQ(gen_strequal(k.a, k.b), k.equal);
    EXPECT_EQ(gen_strneq(k.a, k.b, k.n), k.neq);
    EXPECT_EQ(gen_strnequal(k.a, k.b, k.n), k.nequal);
  }
}

// Used for gen_strcmp_null alone, whose size of result is left open. The other comparisons must
// return exactly -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(GenString, OrderingSignedAndUnsigned) {
  // Here null ranks as the empty string, unlike in the equality tests. As a signed byte 0xE9 is
  // -23, below the terminator's 0. For "_" (95) against "A" (65) the exact order gives 1, but
  // folding turns 65 into 97 and gives -1.
  struct Case {
    const char *a, *b;
    int64_t n;
    int cmp_null, casecmp, ncmp, ncasecmp;
  };
  const Case cases[] = {
      {"abc", "abc", 9, 0, 0, 0, 0},
      {"abc", "abd", 9, -1, -1, -1, -1},
      {"abd", "abc", 9, 1, 1, 1, 1},
      {"ABC", "abd", 9, -1, -1, -1, -1},
      {"abd", "ABC", 9, 1, 1, 1, 1},
      {"ab", "abc", 9, -1, -1, -1, -1},
      {"abc", "ab", 9, 1, 1, 1, 1},
      {"abcX", "abcY", 3, -1, -1, 0, 0},
      {"abc", "xyz", 0, -1, -1, 0, 0},
      {"abc", "xyz", -1, -1, -1, 0, 0},
      {nullptr, "", 9, 0, 0, 0, 0},
      {nullptr, "a", 9, -1, -1, -1, -1},
      {"a", nullptr, 9, 1, 1, 1, 1},
      // Signed bytes: 0xE9 sorts before the terminator and before ASCII;
      // the platform comparison sees it as a large unsigned byte.
      {"x\xE9", "x", 9, 1, -1, -1, -1},
      {"x", "x\xE9", 9, -1, 1, 1, 1},
      {"\xE9", "a", 9, 1, -1, -1, -1},
      {"_", "a", 9, -1, -1, -1, -1},
      {"_", "A", 9, 1, -1, 1, -1},  // folding puts 'A' after '_'
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(At(k.a) + " / " + At(k.b));
    EXPECT_EQ(Sign(gen_strcmp_null(k.a, k.b)), k.cmp_null);
    EXPECT_EQ(gen_strcasecmp(k.a, k.b), k.casecmp);
    EXPECT_EQ(gen_strncmp_null(k.a, k.b, k.n), k.ncmp);
    EXPECT_EQ(gen_strncasecmp(k.a, k.b, k.n), k.ncasecmp);
  }
}

// A sort or a search tree needs the order to flip with its arguments.
TEST(GenString, SignedOrderIsAntisymmetric) {
  // The bytes 0xE9, 0xFF and 0x80 are negative as signed values, where a mix of signed and
  // unsigned comparison would break the symmetry. Each word also meets itself, which only a result
  // of 0 can satisfy.
  const char *words[] = {"", "x", "x\xE9", "X", "xa", "\xFF", "a\x80", "A"};
  for (const char *a : words)
    for (const char *b : words) {
      EXPECT_EQ(gen_strcasecmp(a, b), -gen_strcasecmp(b, a)) << At(a) << " / " << At(b);
      EXPECT_EQ(gen_strncmp_null(a, b, 2), -gen_strncmp_null(b, a, 2)) << At(a) << " / " << At(b);
    }
}

TEST(GenString, PrefixesAndSuffixes) {
  struct Case {
    const char *s, *x;
    int64_t n;
    int prefix, nprefix, caseprefix, ncaseprefix, suffix;
  };
  // n limits how much of the prefix counts: "libX" fails as a whole but passes with n = 3, and n =
  // 0 accepts even "zz". An empty or null prefix or suffix fits everything, including a null
  // string. The suffix test ignores n and is case-sensitive.
  const Case cases[] = {
      {"library.cfg", "lib", 3, 1, 1, 1, 1, 0},
      {"library.cfg", "LIB", 3, 0, 0, 1, 1, 0},
      {"library.cfg", "libX", 3, 0, 1, 0, 1, 0},
      {"lib", "library", 3, 0, 1, 0, 1, 0},
      {"li", "lib", 9, 0, 0, 0, 0, 0},  // a prefix shorter than n is used whole
      {"lib", "lib", 9, 1, 1, 1, 1, 1},
      {"library.cfg", ".cfg", 2, 0, 0, 0, 0, 1},
      {"library.cfg", ".CFG", 2, 0, 0, 0, 0, 0},
      {"cfg", ".cfg", 2, 0, 0, 0, 0, 0},
      {"abc", "", 2, 1, 1, 1, 1, 1},
      {"abc", "zz", 0, 0, 1, 0, 1, 0},
      {"abc", nullptr, 2, 1, 1, 1, 1, 1},
      {nullptr, "a", 2, 0, 0, 0, 0, 0},
      {nullptr, nullptr, 2, 1, 1, 1, 1, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(At(k.s) + " / " + At(k.x));
    EXPECT_EQ(gen_strprefix(k.s, k.x), k.prefix);
    EXPECT_EQ(gen_strnprefix(k.s, k.x, k.n), k.nprefix);
    EXPECT_EQ(gen_strcaseprefix(k.s, k.x), k.caseprefix);
    EXPECT_EQ(gen_strncaseprefix(k.s, k.x, k.n), k.ncaseprefix);
    EXPECT_EQ(gen_strsuffix(k.s, k.x), k.suffix);
  }
}

TEST(GenString, SearchesGiveOffsetsIntoTheText) {
  constexpr long kNone = -1;
  struct Case {
    const char *s, *sub;
    long str, casestr, rstr, rcasestr;  // offsets into s, kNone for NULL
  };
  // The last match may overlap the first: "aa" in "aaa" is found at 0 and at 1. An empty search
  // text is where the four differ: in "abc" the plain forward search finds nothing, the folded one
  // gives the start, and the reverse ones give the end, offset 3.
  const Case cases[] = {
      {"abcabc", "bc", 1, 1, 4, 4},
      {"abcabc", "BC", kNone, 1, kNone, 4},
      {"aBcAbC", "bc", kNone, 1, kNone, 4},
      {"abc", "abc", 0, 0, 0, 0},
      {"abc", "abcd", kNone, kNone, kNone, kNone},
      {"abc", "x", kNone, kNone, kNone, kNone},
      {"aaa", "aa", 0, 0, 1, 1},
      {"abc", "", kNone, 0, 3, 3},
      {"", "", kNone, kNone, 0, 0},
      {"", "a", kNone, kNone, kNone, kNone},
      {nullptr, "a", kNone, kNone, kNone, kNone},
      {"abc", nullptr, kNone, kNone, kNone, kNone},
  };
  // Null is mapped to kNone before any subtraction, so no offset is computed from a null pointer.
  auto off = [](const char *s, const char *p) { return p ? static_cast<long>(p - s) : kNone; };
  for (const Case &k : cases) {
    SCOPED_TRACE(At(k.s) + " / " + At(k.sub));
    EXPECT_EQ(off(k.s, gen_strstr(k.s, k.sub)), k.str);
    EXPECT_EQ(off(k.s, gen_strcasestr(k.s, k.sub)), k.casestr);
    EXPECT_EQ(off(k.s, gen_strrstr(k.s, k.sub)), k.rstr);
    EXPECT_EQ(off(k.s, gen_strrcasestr(k.s, k.sub)), k.rcasestr);
  }
}

// Runs a tokenizer to the end; every token, then "|" and whether rest was
// left NULL by the last call.
using Tokenizer = char *(*)(char *, const char *, char **);
// The tokenizers write terminators into the text, so they work on a private copy. Each token
// points into that copy and is stored as a string of its own before the next call.
std::vector<std::string> Tokens(Tokenizer next, const char *text, const char *delims) {
  std::string buf(text);
  std::vector<std::string> out;
  char *s = &buf[0];
  char *rest = &buf[0];
  while (rest) {
    // The loop can end in two ways: rest became null after the last token, or a call found no
    // token, which may leave rest as it was.
    char *tok = next(s, delims, &rest);
    if (!tok) break;
    out.push_back(tok);
    s = rest;
  }
  out.push_back(rest ? "|rest" : "|null");
  return out;
}

TEST(GenString, TokenizersCutInPlace) {
  using V = std::vector<std::string>;
  // gen_strtok skips empty pieces while gen_strsep returns each one, so the same text gives two
  // tokens or five.
  EXPECT_EQ(Tokens(gen_strtok, ",,a,,b", ","), (V{"a", "b", "|null"}));
  EXPECT_EQ(Tokens(gen_strsep, ",,a,,b", ","), (V{"", "", "a", "", "b", "|null"}));
  // One, two and more delimiters take different scans with one answer.
  EXPECT_EQ(Tokens(gen_strtok, "a b;c", " ;"), (V{"a", "b", "c", "|null"}));
  EXPECT_EQ(Tokens(gen_strtok, "a b;c:d", " ;:"), (V{"a", "b", "c", "d", "|null"}));
  // After "b" the rest is the empty text behind the last delimiter. gen_strsep then returns null
  // without touching rest, which shows as "|rest".
  EXPECT_EQ(Tokens(gen_strsep, "a;;b:", ";:"), (V{"a", "", "b", "|rest"}));
  EXPECT_EQ(Tokens(gen_strsep, "a;;b:", ";:+"), (V{"a", "", "b", "|rest"}));
  EXPECT_EQ(Tokens(gen_strtok, ",,,", ","), (V{"|null"}));
  EXPECT_EQ(Tokens(gen_strtok, "", ","), (V{"|null"}));
  // No delimiters: the whole text is one token, for both tokenizers.
  EXPECT_EQ(Tokens(gen_strtok, " a,b ", ""), (V{" a,b ", "|null"}));
  EXPECT_EQ(Tokens(gen_strsep, " a,b ", ""), (V{" a,b ", "|null"}));
  EXPECT_EQ(Tokens(gen_strsep, " a,b ", nullptr), (V{" a,b ", "|null"}));
}

TEST(GenString, TokenizersNullAndEmptyInput) {
  // rest starts as some non-null address, so the null checked below must have been written by the
  // call.
  char *rest = reinterpret_cast<char *>(&rest);
  EXPECT_EQ(gen_strtok(nullptr, ",", &rest), nullptr);
  EXPECT_EQ(rest, nullptr);
  char empty[] = "";
  // Unlike gen_strtok, gen_strsep leaves rest alone when there is no token, for an empty text as
  // well as a null one.
  char *untouched = empty;
  EXPECT_EQ(gen_strsep(empty, ",", &untouched), nullptr);
  EXPECT_EQ(untouched, empty);
  EXPECT_EQ(gen_strsep(nullptr, ",", &untouched), nullptr);
  char text[] = "a,b";
  // The rest pointer itself may be null when the caller wants just the first token.
  EXPECT_EQ(std::string(gen_strtok(text, ",", nullptr)), "a");
}

TEST(GenString, NextArgSplitsCommandLineWords) {
  struct Case {
    const char *s;
    const char *word;
    long rest;  // offset of rest in s, -1 for NULL
  };
  // A blank ends a word unless it stands inside quotes, and rest is the position after that blank,
  // or null at the end of the text. For "abc def" the blank is at 3, so rest is 4. A leading blank
  // therefore gives an empty word and rest 1. Quotes come off only as a pair around the whole
  // word; those in the middle stay.
  const Case cases[] = {
      {"\"a b\" c", "a b", 6},
      {"abc def", "abc", 4},
      {"abc", "abc", -1},
      {"", "", -1},
      {" x", "", 1},
      {"a\"b c\"d e", "a\"b c\"d", 8},
      {"\"a\\\" b\" c", "a\\\" b", 8},  // escaped quotes stay as written
      {"a\\\\ b", "a\\\\", 4},
      {"\"\"x\"\" y", "x", 6},        // a second pair of quotes comes off too
      {"\"abc", "\"abc", -1},          // unclosed quote: kept
      {"\"", "\"", -1},                // a lone quote is no pair
      {"\"\"\"", "\"", -1},
      {"\" x", "\" x", -1},
      {"\"\" z", "", 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.s);
    char *word = nullptr;
    const char *rest = k.s;
    gen_nextarg(k.s, &word, &rest);
    EXPECT_EQ(Take(word), k.word);
    EXPECT_EQ(rest ? rest - k.s : -1, k.rest);
  }
  // Both outputs start non-null, so a null command line has to clear them itself.
  char *word = reinterpret_cast<char *>(&word);
  const char *rest = "x";
  gen_nextarg(nullptr, &word, &rest);
  EXPECT_EQ(word, nullptr);
  EXPECT_EQ(rest, nullptr);
}

TEST(GenString, GlobMatch) {
  struct Case {
    const char *pattern, *text;
    int64_t len;
    int sensitive, insensitive;
  };
  // The text is measured by len, not by its terminator, and the pattern must cover all of it. The
  // row with six stars has no 'b' to find: a matcher that retried every star in turn would take
  // very long on its 32 letters. A negative length or a null pattern never matches.
  const Case cases[] = {
      {"*.C", "x.c", 3, 0, 1},
      {"a?", "a", 1, 0, 0},
      {"*", "", 0, 1, 1},
      {"*", "abc", 3, 1, 1},
      {"", "", 0, 1, 1},
      {"", "a", 1, 0, 0},
      {"abc", "abcdef", 3, 1, 1},  // only len bytes of the text count
      {"abc", "abcdef", 4, 0, 0},
      {"a*b*c", "axxbyyc", 7, 1, 1},
      {"a*b*c", "axxbyyd", 7, 0, 0},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 32, 0, 0},
      {"**x", "yyx", 3, 1, 1},
      {"?", "\0", 1, 1, 1},  // '?' matches any byte, NUL too
      {"[", "{", 1, 0, 0},   // only letters fold
      {"A", "a", 1, 0, 1},
      {"a", "A", 1, 0, 1},
      {"*", "", -1, 0, 0},
      {nullptr, "a", 1, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(At(k.pattern) + " / " + At(k.text));
    EXPECT_EQ(gen_globmatch(k.pattern, k.text, k.len, 1), k.sensitive);
    EXPECT_EQ(gen_globmatch(k.pattern, k.text, k.len, 0), k.insensitive);
  }
}

TEST(GenString, CaseKindsAndConversions) {
  EXPECT_EQ(gen_strcase_kind("ABC_1"), GEN_CASE_UPPER);
  EXPECT_EQ(gen_strcase_kind("abc.1"), GEN_CASE_LOWER);
  EXPECT_EQ(gen_strcase_kind("aBc"), GEN_CASE_MIXED);
  // Digits, punctuation and bytes above 127 are not letters, so they neither decide the kind nor
  // make it mixed.
  EXPECT_EQ(gen_strcase_kind("12\xE9"), GEN_CASE_NONE);
  EXPECT_EQ(gen_strcase_kind(""), GEN_CASE_NONE);
  EXPECT_EQ(gen_strcase_kind(nullptr), GEN_CASE_NONE);

  // In ASCII '@' and '[' stand directly beside 'A' and 'Z', and '`' and '{' beside 'a' and 'z', so
  // a letter range that is off by one would change them.
  EXPECT_EQ(Take(gen_strlower_dup("MiXeD [@] \xC9")), "mixed [@] \xC9");
  EXPECT_EQ(Take(gen_strupper_dup("MiXeD {`} \xE9")), "MIXED {`} \xE9");
  EXPECT_EQ(gen_strlower_dup(nullptr), nullptr);
  EXPECT_EQ(gen_strupper_dup(nullptr), nullptr);
}

TEST(GenString, DuplicateAndAssign) {
  char *s = gen_strdup("old");
  // The old string is freed by the call, so only the returned pointer may be used afterwards.
  s = gen_strdup_free(s, "new");
  EXPECT_EQ(std::string(s), "new");
  s = gen_strndup_free(s, "abcdef", 3);
  EXPECT_EQ(std::string(s), "abc");
  EXPECT_EQ(Take(gen_strdup_free(nullptr, "x")), "x");

  // Assigning the slot's own value keeps it; anything else replaces it.
  char *slot = s;
  gen_strassign(&slot, slot);
  EXPECT_EQ(slot, s);
  gen_strassign(&slot, "other");
  EXPECT_EQ(std::string(slot), "other");
  // The bounded form copies before it frees, so its own value is safe too.
  gen_strnassign(&slot, slot, 3);
  EXPECT_EQ(std::string(slot), "oth");
  // Assigning null empties the slot, so nothing is left to free at the end of the test.
  gen_strassign(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
}

TEST(GenString, ChooseQuote) {
  struct Case {
    const char *s;
    int quote;
  };
  // The result is the quote character to put around the text, or 0 for none. Blanks, parentheses,
  // ';' and a single quote ask for double quotes, and so does the empty string. A double quote
  // alone asks for single quotes. Text starting with a backquote is left alone, even with a blank
  // in it.
  const Case cases[] = {
      {"", '"'},
      {"word", 0},
      {"two words", '"'},
      {"tab\there", '"'},
      {"f(x)", '"'},
      {"a;b", '"'},
      {"say \"hi\" now", '"'},  // a blank needs quotes even beside a double quote
      {"it's", '"'},
      {"a\"b", '\''},
      {"a\"b'c", 0},  // both kinds and nothing else: left alone
      {"`cmd arg`", 0},
      {"`", 0},
      {"`x", 0},
  };
  for (const Case &k : cases) EXPECT_EQ(gen_choose_quote(k.s), k.quote) << k.s;
}

TEST(GenString, StrlenInt) {
  EXPECT_EQ(gen_strlen_int("abcd"), 4);
  EXPECT_EQ(gen_strlen_int(""), 0);
  EXPECT_EQ(gen_strlen_int(nullptr), 0);
}

}  // namespace

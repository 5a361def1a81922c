/*
 * Compares, searches, splits, matches and copies NUL-terminated strings, with NULL given a defined
 * result by the comparisons and searches. Many public functions settle NULL arguments or odd
 * counts and then pass the work to a shared helper that takes a bound and a folding flag. In those
 * helpers a negative bound means no bound, so a negative count from a caller has to be dealt with
 * first. Nothing is kept between calls; the tokenizers write into the caller's buffer, and the
 * duplicating functions return heap strings that the caller owns.
 */
#include "shared/gen_string.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/genout.h"

namespace {

constexpr char kStrlenTruncated[] = "result of strlen() call truncated";

// Values outside A-Z pass through, negative ones included, so both the signed and the unsigned
// comparisons can use it.
inline int fold(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
inline bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline const char *or_empty(const char *s) { return s ? s : ""; }

// Equality over at most n characters (n < 0: no bound).
bool equal_upto(const char *a, const char *b, int64_t n, bool folded) {
  for (int64_t i = 0; n < 0 || i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (folded) {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

// Ordering on signed bytes with the terminator as 0, so bytes from 0x80 come
// before the end of a string. The answer depends only on the two values that
// differ, which keeps the order consistent when the arguments are swapped.
int order_signed(const char *a, const char *b, int64_t n, bool folded) {
  a = or_empty(a);
  b = or_empty(b);
  for (int64_t i = 0; n < 0 || i < n; ++i) {
    int ca = static_cast<signed char>(a[i]);
    int cb = static_cast<signed char>(b[i]);
    if (folded) {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int prefix_match(const char *s, const char *prefix, int64_t n, bool folded) {
  if (!prefix) return 1;
  if (!s) return 0;
  // The bound counts characters of the prefix and stops at its terminator. A shorter s needs no
  // length check: its terminator differs from the prefix byte there, so the loop returns before
  // reading past it.
  size_t m = n < 0 ? strlen(prefix) : strnlen(prefix, static_cast<size_t>(n));
  for (size_t i = 0; i < m; ++i) {
    int cs = static_cast<unsigned char>(s[i]);
    int cp = static_cast<unsigned char>(prefix[i]);
    if (folded ? fold(cs) != fold(cp) : cs != cp) return 0;
  }
  return 1;
}

// Does not stop at a terminator, so the caller must know that m bytes are readable on both sides.
bool folded_equal(const char *a, const char *b, size_t m) {
  for (size_t i = 0; i < m; ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Last occurrence of sub: tried backwards from the last place it fits.
char *find_last(const char *s, const char *sub, bool folded) {
  if (!s || !sub) return nullptr;
  size_t ls = strlen(s), lm = strlen(sub);
  if (lm > ls) return nullptr;
  // For "ab" in "abcab" the scan starts at offset 5 - 2 = 3 and matches at once. The test for p ==
  // s comes before the decrement, so p never moves ahead of the string.
  for (const char *p = s + (ls - lm);; --p) {
    if (folded ? folded_equal(p, sub, lm) : memcmp(p, sub, lm) == 0) return const_cast<char *>(p);
    if (p == s) return nullptr;
  }
}

// Bytes before the first delimiter; one and two delimiters are the common
// sets and avoid the general set scan.
size_t span_to_delim(const char *s, const char *delims) {
  if (!delims || !delims[0]) return strlen(s);
  if (!delims[1]) {
    const char *p = strchr(s, delims[0]);
    return p ? static_cast<size_t>(p - s) : strlen(s);
  }
  if (!delims[2]) {
    const char d0 = delims[0], d1 = delims[1];
    size_t i = 0;
    while (s[i] && s[i] != d0 && s[i] != d1) ++i;
    return i;
  }
  return strcspn(s, delims);
}

// Ends the token at s[len]; what follows the cut, or NULL when s ended there.
char *cut_token(char *s, size_t len) {
  // A delimiter in last place still leaves a tail: "a," cut at 1 gives an empty string, not NULL.
  if (!s[len]) return nullptr;
  s[len] = '\0';
  return s + len + 1;
}

inline bool glob_char_match(char pc, char tc, bool case_sensitive) {
  if (pc == tc || pc == '?') return true;
  // Setting bit 0x20 folds letters but also joins other pairs, such as '@' (0x40) and '`' (0x60),
  // hence the letter test on the pattern byte.
  return !case_sensitive && is_letter(static_cast<unsigned char>(pc)) && (pc | 0x20) == (tc | 0x20);
}

char *dup_mapped(const char *s, int (*map)(int)) {
  if (!s) return nullptr;
  char *copy = gen_strdup(s);
  for (char *p = copy; *p; ++p) *p = static_cast<char>(map(static_cast<unsigned char>(*p)));
  return copy;
}

int to_lower(int c) { return fold(c); }
int to_upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

void free_if(char *p) {
  if (p) gen_free_hook(p);
}

}  // namespace

int gen_strlen_int(const char *s) {
  if (!s) return 0;
  size_t len = strlen(s);
  if (len > static_cast<size_t>(INT_MAX)) gen_error(kStrlenTruncated);
  return static_cast<int>(static_cast<uint32_t>(len));
}

int gen_streq(const char *a, const char *b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

int gen_strequal(const char *a, const char *b) {
  if (!a || !b) return a == b;
  return equal_upto(a, b, -1, true);
}

int gen_strneq(const char *a, const char *b, int64_t n) {
  if (!a || !b) return a == b;
  // A count of 0 or less is settled here because equal_upto would take a negative one as
  // unbounded.
  return n <= 0 || equal_upto(a, b, n, false);
}

int gen_strnequal(const char *a, const char *b, int64_t n) {
  if (!a || !b) return a == b;
  return n <= 0 || equal_upto(a, b, n, true);
}

int gen_strcmp_null(const char *a, const char *b) { return strcmp(or_empty(a), or_empty(b)); }
int gen_strcasecmp(const char *a, const char *b) { return order_signed(a, b, -1, true); }

int gen_strncmp_null(const char *a, const char *b, int64_t n) {
  return n <= 0 ? 0 : order_signed(a, b, n, false);
}

int gen_strncasecmp(const char *a, const char *b, int64_t n) {
  return n <= 0 ? 0 : order_signed(a, b, n, true);
}

int gen_strprefix(const char *s, const char *prefix) { return prefix_match(s, prefix, -1, false); }
int gen_strcaseprefix(const char *s, const char *prefix) { return prefix_match(s, prefix, -1, true); }

int gen_strnprefix(const char *s, const char *prefix, int64_t n) {
  // A negative count becomes 0, which matches any s that is not NULL; passed on as it is, it would
  // compare the whole prefix.
  return prefix_match(s, prefix, n < 0 ? 0 : n, false);
}

int gen_strncaseprefix(const char *s, const char *prefix, int64_t n) {
  return prefix_match(s, prefix, n < 0 ? 0 : n, true);
}

int gen_strsuffix(const char *s, const char *suffix) {
  if (!suffix) return 1;
  if (!s) return 0;
  size_t ls = strlen(s), lx = strlen(suffix);
  return ls >= lx && memcmp(s + (ls - lx), suffix, lx) == 0;
}

char *gen_strstr(const char *s, const char *sub) {
  if (!s || !sub || !*sub) return nullptr;
  return const_cast<char *>(strstr(s, sub));
}

char *gen_strcasestr(const char *s, const char *sub) {
  if (!s || !sub) return nullptr;
  if (!*sub) return *s ? const_cast<char *>(s) : nullptr;
  size_t ls = strlen(s), lm = strlen(sub);
  const int first = fold(static_cast<unsigned char>(sub[0]));
  // Offsets stop at ls - lm, so folded_equal stays within s. Testing the first byte here spares
  // that call where it differs.
  for (size_t i = 0; i + lm <= ls; ++i)
    if (fold(static_cast<unsigned char>(s[i])) == first && folded_equal(s + i + 1, sub + 1, lm - 1))
      return const_cast<char *>(s + i);
  return nullptr;
}

char *gen_strrstr(const char *s, const char *sub) { return find_last(s, sub, false); }
char *gen_strrcasestr(const char *s, const char *sub) { return find_last(s, sub, true); }

char *gen_strtok(char *s, const char *delims, char **rest) {
  char *tail = nullptr;
  char *token = nullptr;
  if (s) {
    // ",,a,b" with "," starts at offset 2, yields "a" and leaves "b" in rest; a string of
    // delimiters alone yields NULL for both.
    if (delims) s += strspn(s, delims);
    if (*s) {
      token = s;
      tail = cut_token(s, span_to_delim(s, delims));
    }
  }
  if (rest) *rest = tail;
  return token;
}

char *gen_strsep(char *s, const char *delims, char **rest) {
  if (!s || !*s) return nullptr;
  char *tail = cut_token(s, span_to_delim(s, delims));
  if (rest) *rest = tail;
  return s;
}

void gen_nextarg(const char *s, char **word, const char **rest) {
  if (!s) {
    if (word) *word = nullptr;
    if (rest) *rest = nullptr;
    return;
  }
  bool quoted = false;
  size_t end = 0;
  for (;;) {
    char c = s[end];
    if (!c || (c == ' ' && !quoted)) break;
    // An escape is stepped over as a pair, so an escaped quote does not toggle quoted. For a
    // backslash in last place s[end + 1] is the terminator, so the read stays inside the string.
    if (c == '\\' && (s[end + 1] == '"' || s[end + 1] == '\\')) {
      end += 2;
      continue;
    }
    if (c == '"') quoted = !quoted;
    ++end;
  }
  // Exactly one space is consumed: "a  b" leaves " b", whose next word is empty, and "a " leaves
  // an empty string rather than NULL. An unclosed quote runs to the end of s and so gives NULL.
  if (rest) *rest = s[end] ? s + end + 1 : nullptr;
  if (!word) return;

  // Both the quotes around the scanned text and a second pair inside them
  // come off; a lone quote is no pair and stays as written.
  const char *w = s;
  size_t len = end;
  for (int pass = 0; pass < 2; ++pass) {
    if (len >= 2 && w[0] == '"' && w[len - 1] == '"') {
      ++w;
      len -= 2;
    }
  }
  *word = gen_strndup(w, static_cast<int64_t>(len));
}

int gen_globmatch(const char *pattern, const char *text, int64_t len, int case_sensitive) {
  if (!pattern || !text || len < 0) return 0;
  // Greedy scan that backtracks only to the latest '*': the same answers as
  // trying every split of every star, without the exponential cost.
  const char *p = pattern;
  int64_t t = 0;
  const char *star_p = nullptr;
  int64_t star_t = 0;
  for (;;) {
    if (*p == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (*p) {
      if (t < len && glob_char_match(*p, text[t], case_sensitive != 0)) {
        ++p;
        ++t;
        continue;
      }
    } else if (t == len) {
      return 1;
    }
    // With "a*b" on "aab" the star is noted at text offset 1. 'b' fails against the second 'a', so
    // the star takes that byte, matching resumes at offset 2, and both sides end together. Once
    // the star has taken the last byte, nothing is left to retry.
    if (!star_p || star_t >= len) return 0;
    p = star_p;
    t = ++star_t;
  }
}

int gen_strcase_kind(const char *s) {
  if (!s) return GEN_CASE_NONE;
  bool upper = false, lower = false;
  for (; *s; ++s) {
    upper |= *s >= 'A' && *s <= 'Z';
    lower |= *s >= 'a' && *s <= 'z';
    if (upper && lower) return GEN_CASE_MIXED;
  }
  return upper ? GEN_CASE_UPPER : lower ? GEN_CASE_LOWER : GEN_CASE_NONE;
}

char *gen_strlower_dup(const char *s) { return dup_mapped(s, to_lower); }
char *gen_strupper_dup(const char *s) { return dup_mapped(s, to_upper); }

char *gen_strdup_free(char *old, const char *s) {
  // Copied before old is freed, because s may point into old.
  char *copy = gen_strdup(s);
  free_if(old);
  return copy;
}

char *gen_strndup_free(char *old, const char *s, int64_t n) {
  char *copy = gen_strndup(s, n);
  free_if(old);
  return copy;
}

void gen_strassign(char **slot, const char *s) {
  // Assigning the string already in the slot keeps it, so other pointers to it stay valid; this
  // also covers NULL over NULL.
  if (!slot || *slot == s) return;
  char *old = *slot;
  *slot = gen_strdup(s);
  free_if(old);
}

void gen_strnassign(char **slot, const char *s, int64_t n) {
  if (!slot) return;
  char *old = *slot;
  *slot = gen_strndup(s, n);
  free_if(old);
}

// White space, parentheses, semicolons or an empty word ask for a double quote, whatever quotes
// are inside. Otherwise a single kind inside selects the other kind, so it's gives '"', and both
// kinds or neither give 0. s[len - 1] is read only after s[0] proved to be a back quote, so len is
// then at least 1.
int gen_choose_quote(const char *s) {
  s = or_empty(s);
  size_t len = strlen(s);
  bool needs = len == 0, has_double = false, has_single = false;
  // A word already in back quotes is written as it stands.
  if (!(s[0] == '`' && s[len - 1] == '`')) {
    for (const char *p = s; *p; ++p) {
      char c = *p;
      if (c == '"') has_double = true;
      else if (c == '\'') has_single = true;
      else if (isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == ';') needs = true;
    }
  }
  if (needs) return '"';
  if (has_double && !has_single) return '\'';
  if (has_single && !has_double) return '"';
  return 0;
}

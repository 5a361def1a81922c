/*
 * Builds concatenated strings, each in a new allocation that the caller owns. The variants with
 * three to nine parts and the one with a separator are assembled by join(), except that a NULL
 * part in the three-part one, or a NULL side or zero separator in the other, leads to a two-string
 * helper or a plain copy. The variants ending in _free call the plain one first and leave the old
 * string to release_after().
 */
#include "shared/gen_strcat.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "shared/gen_mem.h"

namespace {

// One allocation for the whole result; NULL parts count as empty.
char *join(std::initializer_list<const char *> parts) {
  // The lengths are measured first, so the buffer fits exactly: "ab", NULL and "c" take 3 + 1
  // bytes. As the output is new memory, one string may appear several times among the parts.
  size_t total = 0;
  for (const char *p : parts)
    if (p) total += strlen(p);
  char *out = static_cast<char *>(gen_alloc_hook(1, total + 1));
  char *w = out;
  for (const char *p : parts) {
    if (!p) continue;
    size_t n = strlen(p);
    memcpy(w, p, n);
    w += n;
  }
  *w = '\0';
  return out;
}

// Decimal text of a 32-bit value; 12 bytes hold "-2147483648".
struct Decimal {
  char text[12];
  explicit Decimal(int32_t n) { snprintf(text, sizeof text, "%" PRId32, n); }
};

// result is complete before this body runs, because arguments are evaluated first, so the appended
// parts may point into old. Afterwards old is gone even if nothing was appended, and the caller
// must go on with the result.
char *release_after(char *result, char *old) {
  if (old) gen_free_hook(old);
  return result;
}

}  // namespace

char *gen_strncat_alloc(const char *a, const char *b, int64_t n) {
  if (!a || !*a) return gen_strndup(b, n);
  if (!b || n <= 0) return gen_strdup(a);
  size_t la = strlen(a);
  // strnlen stops after n characters, so b needs no terminator within them; "ab" with "cdef" and n
  // = 2 gives "abcd" in 5 bytes. The check above keeps a negative n from turning into a huge
  // length in the cast.
  size_t lb = strnlen(b, static_cast<size_t>(n));
  char *out = static_cast<char *>(gen_alloc_hook(1, la + lb + 1));
  memcpy(out, a, la);
  memcpy(out + la, b, lb);
  out[la + lb] = '\0';
  return out;
}

char *gen_strcat3_alloc(const char *a, const char *b, const char *c) {
  // The first NULL found decides which two strings are left; a second NULL among them is up to
  // gen_strcat_alloc.
  if (!a) return gen_strcat_alloc(b, c);
  if (!b) return gen_strcat_alloc(a, c);
  if (!c) return gen_strcat_alloc(a, b);
  return join({a, b, c});
}

char *gen_strjoin_alloc(const char *a, int sep, const char *b) {
  if (sep == 0) return gen_strcat_alloc(a, b);
  if (!a) return gen_strdup(b);
  if (!b) return gen_strdup(a);
  // join() takes strings, so the low byte of sep becomes a one-character string that need only
  // last for the call.
  const char sep_text[2] = {static_cast<char>(sep), '\0'};
  return join({a, sep_text, b});
}

// From four parts on there is no fallback for NULL, so even all NULL gives a new empty string.
char *gen_strcat4_alloc(const char *a, const char *b, const char *c, const char *d) { return join({a, b, c, d}); }

char *gen_strcat5_alloc(const char *a, const char *b, const char *c, const char *d, const char *e) {
  return join({a, b, c, d, e});
}

char *gen_strcat6_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f) {
  return join({a, b, c, d, e, f});
}

char *gen_strcat7_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g) {
  return join({a, b, c, d, e, f, g});
}

char *gen_strcat8_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g, const char *h) {
  return join({a, b, c, d, e, f, g, h});
}

char *gen_strcat9_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g, const char *h, const char *i) {
  return join({a, b, c, d, e, f, g, h, i});
}

// The Decimal is a temporary that lives until the call has returned, so its text can be passed
// straight on.
char *gen_strcat_int(const char *s, int32_t n) { return gen_strcat_alloc(s, Decimal(n).text); }

// A NULL s with a nonzero sep gives the number alone: NULL, '.' and 7 make "7", while "v", '.' and
// 7 make "v.7".
char *gen_strjoin_long(const char *s, int sep, int32_t n) { return gen_strjoin_alloc(s, sep, Decimal(n).text); }

char *gen_strcat_alloc_free(char *a, const char *b) { return release_after(gen_strcat_alloc(a, b), a); }

char *gen_strncat_alloc_free(char *a, const char *b, int64_t n) {
  return release_after(gen_strncat_alloc(a, b, n), a);
}

char *gen_strcat3_alloc_free(char *a, const char *b, const char *c) {
  return release_after(gen_strcat3_alloc(a, b, c), a);
}

char *gen_strjoin_alloc_free(char *a, int sep, const char *b) {
  return release_after(gen_strjoin_alloc(a, sep, b), a);
}

// Here and in the longer variants below only a is freed; the other parts stay the caller's.
char *gen_strcat4_alloc_free(char *a, const char *b, const char *c, const char *d) {
  return release_after(gen_strcat4_alloc(a, b, c, d), a);
}

char *gen_strcat5_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e) {
  return release_after(gen_strcat5_alloc(a, b, c, d, e), a);
}

char *gen_strcat6_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f) {
  return release_after(gen_strcat6_alloc(a, b, c, d, e, f), a);
}

char *gen_strcat7_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g) {
  return release_after(gen_strcat7_alloc(a, b, c, d, e, f, g), a);
}

char *gen_strcat8_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g, const char *h) {
  return release_after(gen_strcat8_alloc(a, b, c, d, e, f, g, h), a);
}

char *gen_strcat9_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g, const char *h, const char *i) {
  return release_after(gen_strcat9_alloc(a, b, c, d, e, f, g, h, i), a);
}

char *gen_strcat_int_free(char *s, int32_t n) { return release_after(gen_strcat_int(s, n), s); }

char *gen_strjoin_long_free(char *s, int sep, int32_t n) { return release_after(gen_strjoin_long(s, sep, n), s); }

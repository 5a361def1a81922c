// Concatenation into newly allocated strings (gen_alloc_hook; callers free
// through gen_free_hook). Each *_free twin builds its result first and then
// frees its first argument, so a loop can grow one string with
//   s = gen_strcat_alloc_free(s, next);
#pragma once

#include <cstdint>

// a NULL or empty a gives gen_strndup(b, n); a NULL b or n <= 0 a copy of a;
// otherwise a followed by at most n characters of b.
char *gen_strncat_alloc(const char *a, const char *b, int64_t n);
// a, b and c when none is NULL; otherwise gen_strcat_alloc of the other two.
char *gen_strcat3_alloc(const char *a, const char *b, const char *c);
// a, the character sep and b; sep 0 is gen_strcat_alloc(a, b); a NULL side
// gives a copy of the other. The separator is written even beside an empty side.
char *gen_strjoin_alloc(const char *a, int sep, const char *b);
// All joined in order; NULL counts as empty.
char *gen_strcat4_alloc(const char *a, const char *b, const char *c, const char *d);
char *gen_strcat5_alloc(const char *a, const char *b, const char *c, const char *d, const char *e);
char *gen_strcat6_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f);
char *gen_strcat7_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g);
char *gen_strcat8_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g, const char *h);
char *gen_strcat9_alloc(const char *a, const char *b, const char *c, const char *d, const char *e,
                        const char *f, const char *g, const char *h, const char *i);
// s followed by n in decimal.
char *gen_strcat_int(const char *s, int32_t n);
// gen_strjoin_alloc of s, sep and n in decimal.
char *gen_strjoin_long(const char *s, int sep, int32_t n);

char *gen_strcat_alloc_free(char *a, const char *b);
char *gen_strncat_alloc_free(char *a, const char *b, int64_t n);
char *gen_strcat3_alloc_free(char *a, const char *b, const char *c);
char *gen_strjoin_alloc_free(char *a, int sep, const char *b);
char *gen_strcat4_alloc_free(char *a, const char *b, const char *c, const char *d);
char *gen_strcat5_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e);
char *gen_strcat6_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f);
char *gen_strcat7_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g);
char *gen_strcat8_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g, const char *h);
char *gen_strcat9_alloc_free(char *a, const char *b, const char *c, const char *d, const char *e,
                             const char *f, const char *g, const char *h, const char *i);
char *gen_strcat_int_free(char *s, int32_t n);
char *gen_strjoin_long_free(char *s, int sep, int32_t n);

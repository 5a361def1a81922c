// The support library's plain string layer: comparison and matching that
// tolerate NULL, searching, in-place tokenizers, the command-line word
// splitter, glob matching, case conversion, duplication and quote choice.
// New strings come from gen_alloc_hook; callers release them through
// gen_free_hook. Case folding maps A-Z to a-z and touches no other byte.
#pragma once

#include <cstdint>

// Length as a 32-bit int; a length that does not fit is reported as an error
// and returned truncated. 0 for NULL.
int gen_strlen_int(const char *s);

// Equality (1 or 0): two NULLs are equal, one NULL is not.
int gen_streq(const char *a, const char *b);
int gen_strequal(const char *a, const char *b);  // ASCII case folded
// Equal over the first n characters; a string ending before n must end at the
// same place in the other.
int gen_strneq(const char *a, const char *b, int64_t n);
int gen_strnequal(const char *a, const char *b, int64_t n);

// Ordering; NULL counts as the empty string.
int gen_strcmp_null(const char *a, const char *b);  // unsigned bytes, sign of the difference
// -1, 0 or 1 on signed bytes, so bytes from 0x80 sort before the terminator.
int gen_strcasecmp(const char *a, const char *b);
int gen_strncmp_null(const char *a, const char *b, int64_t n);  // n <= 0 gives 0
int gen_strncasecmp(const char *a, const char *b, int64_t n);

// Prefixes and suffixes: a NULL prefix (suffix) matches, a NULL s does not.
int gen_strprefix(const char *s, const char *prefix);
int gen_strnprefix(const char *s, const char *prefix, int64_t n);  // first n characters of prefix
int gen_strcaseprefix(const char *s, const char *prefix);
int gen_strncaseprefix(const char *s, const char *prefix, int64_t n);
int gen_strsuffix(const char *s, const char *suffix);

// Searches return a pointer into s, or NULL (either argument NULL, not found,
// pattern longer than s). An empty pattern: gen_strstr gives NULL,
// gen_strcasestr gives s unless s is empty, the backward searches give the
// terminator of s.
char *gen_strstr(const char *s, const char *sub);
char *gen_strcasestr(const char *s, const char *sub);
char *gen_strrstr(const char *s, const char *sub);
char *gen_strrcasestr(const char *s, const char *sub);

// In-place tokenizers: the token's end is overwritten with NUL; *rest (when
// rest is given) receives the text after the cut, or NULL once s has ended.
// gen_strtok skips leading delimiters and gives NULL for an empty token;
// gen_strsep does not skip, so adjacent delimiters give empty tokens, and
// gives NULL (rest untouched) only for a NULL or empty s. An empty or NULL
// delimiter set makes all of s one token.
char *gen_strtok(char *s, const char *delims, char **rest);
char *gen_strsep(char *s, const char *delims, char **rest);

// Splits off the next space-separated word of a command line, honouring
// double quotes and the escapes \" and \\ (kept as written). *word receives
// a new string without its outer quotes; *rest the text after the separating
// space, or NULL at the end. Either out-pointer may be NULL.
void gen_nextarg(const char *s, char **word, const char **rest);

// 1 when the first len bytes of text match pattern ('*' any run, '?' any
// byte); case-insensitive matching folds the letters of the pattern.
int gen_globmatch(const char *pattern, const char *text, int64_t len, int case_sensitive);

// Case kinds of gen_strcase_kind.
enum GenCaseKind { GEN_CASE_UPPER = 0, GEN_CASE_LOWER = 1, GEN_CASE_MIXED = 2, GEN_CASE_NONE = 3 };
int gen_strcase_kind(const char *s);
char *gen_strlower_dup(const char *s);  // NULL for NULL
char *gen_strupper_dup(const char *s);

// Copy s (or its first n bytes), then free old (which may be NULL).
char *gen_strdup_free(char *old, const char *s);
char *gen_strndup_free(char *old, const char *s, int64_t n);
// Stores a copy of s in *slot and frees the old value, unless *slot already
// is s. gen_strnassign always copies (gen_strndup) before freeing.
void gen_strassign(char **slot, const char *s);
void gen_strnassign(char **slot, const char *s, int64_t n);

// The quote a writer should put around s ('"' or '\''), or 0 for none.
int gen_choose_quote(const char *s);

// Text in the current locale, where one character may take several bytes:
// setting the locale while keeping a process-wide bound on the character
// length, measuring characters, and cutting strings at character boundaries
// near a byte limit. The quoting code and the configuration reader use it.
#pragma once

#include <cstdint>

// Largest character length in bytes, as last recorded by gen_setlocale
// (8 until a locale has been set, and after a failed change).
extern signed char gen_mbcurmax;

// setlocale for a <clocale> category; when locale is not NULL (a change, not
// a query) gen_mbcurmax follows the new locale, or becomes 8 on failure.
const char *gen_setlocale(int category, const char *locale);

int gen_ishighbit(int c);  // bit 7 of c, 1 or 0

// Length of the character at p: 0 at the terminator, 1 below 0x80 and for
// bytes the locale rejects (so a scan always advances); -1 for NULL.
int gen_mbcharlen(const char *p);

// Where gen_mbspan cuts s near the byte limit n.
enum GenMbCut {
  GEN_MB_FIT = 0,    // start of the last character that still ends within n
                     // bytes (the terminator counts as one byte)
  GEN_MB_FLOOR = 1,  // end of the longest prefix of whole characters in n bytes
  GEN_MB_CEIL = 2,   // first character boundary beyond n
};

// Pointer to the cut position in s (NULL for a NULL s), never inside a
// character. Optional outputs: the byte offset, the number of characters
// before it, and the length of the character at it (of the last character at
// the end of s; 0 when none was looked at). A negative n counts as 0.
const char *gen_mbspan(const char *s, int n, int mode, int stop_invalid, int *pos, int *count, int *charlen);

// The integer wrappers answer this for a NULL string.
constexpr int GEN_MB_NULL = -0x10000000;

const char *gen_mbfit(const char *s, int n);
const char *gen_mbfloor(const char *s, int n);
const char *gen_mbceil(const char *s, int n);
int gen_mbfit_pos(const char *s, int n);
int gen_mbfloor_pos(const char *s, int n);
int gen_mbceil_pos(const char *s, int n);
int gen_mbfit_count(const char *s, int n);
int gen_mbfloor_count(const char *s, int n);
int gen_mbceil_count(const char *s, int n);
int gen_mbfit_charlen(const char *s, int n);
int gen_mbfloor_charlen(const char *s, int n);
int gen_mbceil_charlen(const char *s, int n);

// 16-bit units before the terminating zero; 0 for NULL.
int gen_wcslen16(const uint16_t *w);

// New string with the characters of s in reverse order, each kept whole;
// NULL for a NULL or empty s and when the text cannot be converted.
char *gen_mbsreverse(const char *s);

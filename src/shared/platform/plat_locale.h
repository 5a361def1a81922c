// The C library's multibyte locale, which stands in for the code pages of
// the original platform: a single-byte code page is a locale whose largest
// character is one byte, a double-byte code page a multibyte locale.
#pragma once

#include <cstddef>
#include <cwchar>

// setlocale for a <clocale> category; the new (or current) locale name, or
// null when the locale cannot be set.
const char *plat_setlocale(int category, const char *locale);

// The current locale's largest character in bytes (MB_CUR_MAX).
int plat_mb_cur_max(void);

// Length of the character at p within n bytes: 0 for NUL, -1 when the bytes
// are no complete character. Keeps no shift state between calls (stands in
// for mblen under a code page, which has none).
int plat_mblen(const char *p, size_t n);

// The locale's character set name ("UTF-8", "ANSI_X3.4-1968", ...); stands
// in for the active code page number.
const char *plat_locale_codeset(void);

// Whole-string conversions between the locale's multibyte text and wide
// characters; the number of units written without the terminator, or -1
// when the text cannot be converted.
long plat_mbs_to_wide(wchar_t *out, size_t room, const char *s);
long plat_wide_to_mbs(char *out, size_t room, const wchar_t *w);

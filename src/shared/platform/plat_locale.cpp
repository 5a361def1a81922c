/*
 * Forwards to the C library's locale functions; lengths and conversions follow the process-wide
 * locale chosen through setlocale.
 */
#include "shared/platform/plat_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>

const char *plat_setlocale(int category, const char *locale) { return setlocale(category, locale); }

int plat_mb_cur_max(void) { return static_cast<int>(MB_CUR_MAX); }

int plat_mblen(const char *p, size_t n) {
  mbstate_t state{};
  size_t r = mbrlen(p, n, &state);
  // mbrlen answers -1 for an invalid sequence and -2 for one cut short by n; both become -1.
  if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) return -1;
  return static_cast<int>(r);
}

const char *plat_locale_codeset(void) { return nl_langinfo(CODESET); }

long plat_mbs_to_wide(wchar_t *out, size_t room, const char *s) {
  size_t r = mbstowcs(out, s, room);
  // A result equal to room means the output filled up and no terminator was written.
  return r == static_cast<size_t>(-1) ? -1 : static_cast<long>(r);
}

long plat_wide_to_mbs(char *out, size_t room, const wchar_t *w) {
  size_t r = wcstombs(out, w, room);
  return r == static_cast<size_t>(-1) ? -1 : static_cast<long>(r);
}

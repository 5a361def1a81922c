#include "shared/gen_locale.h"

#include <cstring>
#include <cwchar>

#include "shared/gen_mem.h"
#include "shared/platform/plat_locale.h"

signed char gen_mbcurmax = 8;

namespace {

constexpr signed char kUnknownMax = 8;
constexpr char kMaxTooSmall[] = "MB_CUR_MAX=%d too small";

int current_max() { return gen_mbcurmax < 1 ? 1 : gen_mbcurmax; }

bool is_utf8_codeset(const char *name) {
  if (!name) return false;
  const char *forms[] = {"UTF-8", "utf-8", "UTF8", "utf8"};
  for (const char *f : forms)
    if (strcmp(name, f) == 0) return true;
  return false;
}

// A position at or before `from` where a character certainly starts, so a
// scan from there meets the same boundaries as one from the start of s. In a
// single-byte locale every byte starts a character; in UTF-8 every byte but a
// continuation byte does (a rejected lead byte counts alone). Other
// multibyte character sets cannot be entered mid-string: their trail bytes
// look like lead or single bytes.
int safe_scan_start(const char *s, int from) {
  if (plat_mb_cur_max() == 1) return from;
  if (is_utf8_codeset(plat_locale_codeset())) {
    while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
    return from;
  }
  return 0;
}

struct Span {
  const char *at;
  int pos;
  int count;
  int charlen;
};

Span span(const char *s, int n, int mode) {
  int pos = 0, count = 0, charlen = 0;
  gen_mbspan(s, n, mode, 0, &pos, &count, &charlen);
  return {s ? s + pos : nullptr, pos, count, charlen};
}

// The wrappers ask for one value each; asking for no count keeps the scan
// short for the pointer and offset forms.
const char *span_at(const char *s, int n, int mode) { return gen_mbspan(s, n, mode, 0, nullptr, nullptr, nullptr); }

int span_pos(const char *s, int n, int mode) {
  int pos = 0;
  return gen_mbspan(s, n, mode, 0, &pos, nullptr, nullptr) ? pos : GEN_MB_NULL;
}

int span_count(const char *s, int n, int mode) { return s ? span(s, n, mode).count : GEN_MB_NULL; }

int span_charlen(const char *s, int n, int mode) {
  int len = 0;
  return gen_mbspan(s, n, mode, 0, nullptr, nullptr, &len) ? len : GEN_MB_NULL;
}

}  // namespace

const char *gen_setlocale(int category, const char *locale) {
  const char *result = plat_setlocale(category, locale);
  if (locale) gen_mbcurmax = result ? static_cast<signed char>(plat_mb_cur_max()) : kUnknownMax;
  return result;
}

int gen_ishighbit(int c) { return (c & 0x80) != 0; }

int gen_mbcharlen(const char *p) {
  if (!p) return -1;
  if (*p == '\0') return 0;
  if (static_cast<unsigned char>(*p) < 0x80) return 1;
  // Never read past the terminator, whatever the converter would look at.
  size_t avail = strnlen(p, static_cast<size_t>(2 * current_max()));
  int len = plat_mblen(p, avail);
  return len < 1 ? 1 : len;
}

const char *gen_mbspan(const char *s, int n, int mode, int stop_invalid, int *pos, int *count, int *charlen) {
  if (!s) return nullptr;
  if (n < 0) n = 0;
  const int max = current_max();
  int p = 0, chars = 0, len = 0;
  // Only the character count needs the scan to begin at the start.
  if (!count && max < n && strnlen(s, static_cast<size_t>(n) + 1) > static_cast<size_t>(n))
    p = safe_scan_start(s, n - max);

  int fit_pos = -1, fit_chars = 0, fit_len = 0;
  while (s[p]) {
    len = gen_mbcharlen(s + p);
    if (len < 1) {
      len = 1;
      if (stop_invalid) break;
    }
    if (mode == GEN_MB_FIT) {
      if (p + len > n) break;
      fit_pos = p;
      fit_chars = chars;
      fit_len = len;
    } else if (mode == GEN_MB_FLOOR) {
      if (p + len > n) break;
    } else if (p > n) {
      break;
    }
    p += len;
    ++chars;
  }

  if (mode == GEN_MB_FIT) {
    int end = s[p] ? len : 1;
    if (p + end > n) {
      if (fit_pos >= 0) {
        p = fit_pos;
        chars = fit_chars;
        len = fit_len;
      } else if (p != 0) {
        gen_assertf(0, kMaxTooSmall, max);
      }
    }
  }
  if (pos) *pos = p;
  if (count) *count = chars;
  if (charlen) *charlen = len;
  return s + p;
}

const char *gen_mbfit(const char *s, int n) { return span_at(s, n, GEN_MB_FIT); }
const char *gen_mbfloor(const char *s, int n) { return span_at(s, n, GEN_MB_FLOOR); }
const char *gen_mbceil(const char *s, int n) { return span_at(s, n, GEN_MB_CEIL); }
int gen_mbfit_pos(const char *s, int n) { return span_pos(s, n, GEN_MB_FIT); }
int gen_mbfloor_pos(const char *s, int n) { return span_pos(s, n, GEN_MB_FLOOR); }
int gen_mbceil_pos(const char *s, int n) { return span_pos(s, n, GEN_MB_CEIL); }
int gen_mbfit_count(const char *s, int n) { return span_count(s, n, GEN_MB_FIT); }
int gen_mbfloor_count(const char *s, int n) { return span_count(s, n, GEN_MB_FLOOR); }
int gen_mbceil_count(const char *s, int n) { return span_count(s, n, GEN_MB_CEIL); }
int gen_mbfit_charlen(const char *s, int n) { return span_charlen(s, n, GEN_MB_FIT); }
int gen_mbfloor_charlen(const char *s, int n) { return span_charlen(s, n, GEN_MB_FLOOR); }
int gen_mbceil_charlen(const char *s, int n) { return span_charlen(s, n, GEN_MB_CEIL); }

int gen_wcslen16(const uint16_t *w) {
  if (!w) return 0;
  int n = 0;
  while (w[n]) ++n;
  return n;
}

char *gen_mbsreverse(const char *s) {
  if (!s || !*s) return nullptr;
  const size_t bytes = strlen(s);
  // A character is at least one byte, so the byte count bounds both buffers.
  wchar_t *wide = static_cast<wchar_t *>(gen_alloc_hook(bytes + 1, sizeof(wchar_t)));
  long units = plat_mbs_to_wide(wide, bytes + 1, s);
  char *out = nullptr;
  if (units >= 0) {
    for (long i = 0, j = units - 1; i < j; ++i, --j) {
      wchar_t t = wide[i];
      wide[i] = wide[j];
      wide[j] = t;
    }
    out = static_cast<char *>(gen_alloc_hook(bytes + 1, 1));
    long written = plat_wide_to_mbs(out, bytes + 1, wide);
    // A stateful character set may need more bytes for the reversed text.
    if (written < 0 || static_cast<size_t>(written) > bytes) {
      gen_free_hook(out);
      out = nullptr;
    }
  }
  gen_free_hook(wide);
  return out;
}

#include "shared/gen_escape.h"

#include <array>
#include <cstring>

#include "shared/gen_locale.h"
#include "shared/gen_mem.h"

namespace {

// The escape table, used in both directions. 'always': escaped even by the
// quoting functions, which otherwise leave control characters alone.
struct Escape {
  unsigned char byte;
  char letter;
  bool always;
};
constexpr Escape kEscapes[] = {
    {'\\', '\\', true}, {'"', '"', true},  {'\'', '\'', true}, {'\n', 'n', false},
    {'\r', 'r', false}, {'\t', 't', false}, {'\a', 'a', false}, {'\b', 'b', false},
    {'\v', 'v', false}, {'\f', 'f', false}, {1, '1', false},    {2, '2', false},
    {3, '3', false},
};

enum EscapeClass : unsigned char { kNone = 0, kAlways = 1, kControl = 2 };

struct Tables {
  std::array<unsigned char, 256> encode_class{};  // EscapeClass by byte
  std::array<char, 256> encode_letter{};          // letter after the backslash
  std::array<short, 256> decode{};                 // byte for a letter, -1 for none
};

constexpr Tables make_tables() {
  Tables t{};
  for (short &d : t.decode) d = -1;
  for (const Escape &e : kEscapes) {
    t.encode_class[e.byte] = e.always ? kAlways : kControl;
    t.encode_letter[e.byte] = e.letter;
    // Digits after a backslash are octal numbers, not table entries.
    if (e.letter < '0' || e.letter > '9') t.decode[static_cast<unsigned char>(e.letter)] = e.byte;
  }
  t.decode['?'] = '?';
  return t;
}
constexpr Tables kTables = make_tables();

int octal_digit(char c) { return (c >= '0' && c <= '7') ? c - '0' : -1; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of the character at p that the locale reads as several bytes, or 0
// for a single-byte character.
size_t multibyte_len(const char *p) {
  int len = gen_mbcharlen(p);
  if (len < 2) return 0;
  size_t n = 0;  // never past the terminator, whatever the locale claims
  while (n < static_cast<size_t>(len) && p[n]) ++n;
  return n;
}

// s escaped, between quote characters unless quote is 0. Counted first, so
// that the result is allocated once.
char *escape_text(const char *s, char quote, bool controls) {
  if (!s) return nullptr;
  const unsigned char need = controls ? (kAlways | kControl) : kAlways;
  size_t escapes = 0;
  size_t len = 0;
  for (const char *p = s; *p;) {
    size_t mb = multibyte_len(p);
    if (mb) {
      p += mb;
      len += mb;
      continue;
    }
    if (kTables.encode_class[static_cast<unsigned char>(*p)] & need) ++escapes;
    ++p;
    ++len;
  }
  char *r = static_cast<char *>(gen_alloc_hook(1, len + escapes + 3));
  char *w = r;
  if (quote) *w++ = quote;
  for (const char *p = s; *p;) {
    size_t mb = multibyte_len(p);
    if (mb) {
      memcpy(w, p, mb);
      w += mb;
      p += mb;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p++);
    if (kTables.encode_class[c] & need) {
      *w++ = '\\';
      *w++ = kTables.encode_letter[c];
    } else {
      *w++ = static_cast<char>(c);
    }
  }
  if (quote) *w++ = quote;
  return r;
}

// s with escapes decoded and every byte equal to drop (when not 0) that is
// not part of an escape left out; never longer than s.
char *unescape_text(const char *s, char drop) {
  if (!s) return nullptr;
  char *r = static_cast<char *>(gen_alloc_hook(1, strlen(s) + 1));
  char *w = r;
  const char *p = s;
  while (*p) {
    if (drop && *p == drop) {
      ++p;
      continue;
    }
    *w++ = static_cast<char>(gen_unescape_char(&p));
  }
  return r;
}

}  // namespace

int gen_unescape_char(const char **cursor) {
  const char *p = *cursor;
  unsigned char c = static_cast<unsigned char>(*p++);
  if (c != '\\') {
    *cursor = p;
    return c;
  }
  unsigned char next = static_cast<unsigned char>(*p);
  if (!next) {
    *cursor = p;
    return 0;
  }
  ++p;
  int value;
  if (kTables.decode[next] >= 0) {
    value = kTables.decode[next];
  } else if (octal_digit(static_cast<char>(next)) >= 0) {
    value = octal_digit(static_cast<char>(next));
    for (int i = 1; i < 3 && octal_digit(*p) >= 0; ++i) value = value * 8 + octal_digit(*p++);
    value &= 0xFF;
  } else if (next == 'x') {
    value = 0;
    for (int i = 0; i < 2 && hex_digit(*p) >= 0; ++i) value = value * 16 + hex_digit(*p++);
  } else {
    value = next;
  }
  *cursor = p;
  return value;
}

char *gen_quote(const char *s) { return escape_text(s, '"', false); }
char *gen_squote(const char *s) { return escape_text(s, '\'', false); }
char *gen_escape(const char *s) { return escape_text(s, 0, true); }

char *gen_unescape(const char *s) { return unescape_text(s, 0); }
char *gen_unescape_squoted(const char *s) { return unescape_text(s, '\''); }
char *gen_unescape_dquoted(const char *s) { return unescape_text(s, '"'); }

char *gen_unquote_any(const char *s) {
  if (!s) return nullptr;
  char quote = (*s == '\'' || *s == '"') ? *s : 0;
  return unescape_text(s, quote);
}

char *gen_unquote(const char *s) {
  if (!s) return nullptr;
  if (*s == '"') return gen_unquote_any(s);
  if (*s != '\'') return gen_strdup(s);
  size_t n = strlen(s + 1);
  if (n > 0 && s[n] == '\'') --n;
  return gen_strndup(s + 1, static_cast<int64_t>(n));
}

int gen_needs_quotes(const char *s) { return (s && strpbrk(s, " \"")) ? 1 : 0; }

char *gen_quote_arg(const char *s, int dbl) {
  if (!gen_needs_quotes(s)) return s ? gen_strdup(s) : nullptr;
  if (dbl) return gen_quote(s);
  size_t n = strlen(s);
  char *r = static_cast<char *>(gen_alloc_hook(1, n + 3));
  r[0] = '\'';
  memcpy(r + 1, s, n);
  r[n + 1] = '\'';
  return r;
}

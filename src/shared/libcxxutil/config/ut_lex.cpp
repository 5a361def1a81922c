/*
 * Scans configuration text by pointer: the end functions answer where a piece stops, the copy
 * functions call them and duplicate that range, and the predicates classify single characters.
 * Quoting and unescaping walk the text by whole multibyte characters and use two escape tables,
 * one for each direction. Nothing is kept between calls, and a scan stops at the terminating NUL
 * at the latest. Number reading goes through gen_strtoull, so the value and its end come from the
 * same parse.
 */
#include "shared/libcxxutil/config/ut_lex.h"

#include <cstring>

#include "shared/gen_locale.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/libcxxutil/ut_charbuffer.h"

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The slash makes a path such as a/b one word, while an identifier stops before it.
bool is_word_char(int c) { return is_letter(c) || ut_lex_is_digit(c) || c == '_' || c == '/'; }

struct EscapeLetter {
  char c;
  char letter;
};
// Maps a byte to the letter written after the backslash. Bytes 1, 2 and 3 map to themselves, so
// they are written as a backslash and the raw byte, which unescaping restores because they are
// absent from kUnescapes.
constexpr EscapeLetter kEscapes[] = {
    {7, 'a'}, {8, 'b'}, {9, 't'}, {10, 'n'}, {11, 'v'}, {12, 'f'}, {13, 'r'},
    {'"', '"'}, {'\'', '\''}, {'\\', '\\'}, {1, 1}, {2, 2}, {3, 3},
};
// The reverse direction for unescaping; a letter not here stands for itself.
constexpr EscapeLetter kUnescapes[] = {
    {'a', 7}, {'b', 8}, {'f', 12}, {'n', 10}, {'r', 13}, {'t', 9}, {'v', 11},
};

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char *copy_range(const char *a, const char *b) { return gen_strndup(a, b - a); }

}  // namespace

int ut_lex_char_bytes(const char *p) {
  int n = gen_mbcharlen(p);
  if (n <= 1) return *p ? 1 : 0;
  for (int i = 1; i < n; ++i) {
    if (!p[i]) return 1;
  }
  return n;
}

const char *ut_lex_skip_blanks(const char *p) {
  while (is_blank(*p)) ++p;
  return p;
}

const char *ut_lex_trim_end(const char *s) {
  const char *e = s + std::strlen(s);
  while (e > s && is_blank(e[-1])) --e;
  return e;
}

// Skips a # inside single or double quotes and backs up over the blanks before a real one. In a =
// "x#y"  # note the answer points just after the closing quote. Without a comment it is the
// terminator, with trailing blanks left in.
const char *ut_lex_comment_start(const char *s) {
  char quote = 0;
  const char *p = s;
  for (; *p; ++p) {
    if (quote) {
      if (*p == '\\' && p[1]) ++p;
      else if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '#') {
      while (p > s && is_blank(p[-1])) --p;
      return p;
    }
  }
  return p;
}

bool ut_lex_is_word_start(int c) { return is_letter(c) || ut_lex_is_digit(c) || c == '_' || c == '"'; }

const char *ut_lex_word_end(const char *p) {
  if (*p == '"') {
    ++p;
    while (*p && *p != '"' && *p != '\n') ++p;
    return *p == '"' ? p + 1 : p;
  }
  while (is_word_char(static_cast<unsigned char>(*p))) ++p;
  return p;
}

char *ut_lex_word_copy(const char *p, const char **end) {
  const char *e = ut_lex_word_end(p);
  if (end) *end = e;
  if (*p == '"') {
    const char *b = p + 1;
    // The test e > b matters for a lone opening quote: there e equals b, and e[-1] would be that
    // opening quote, giving a range of negative length.
    const char *c = e > b && e[-1] == '"' ? e - 1 : e;
    return copy_range(b, c);
  }
  return copy_range(p, e);
}

bool ut_lex_is_ident_start(int c) { return is_letter(c) || c == '_'; }
bool ut_lex_is_ident_char(int c) { return is_letter(c) || ut_lex_is_digit(c) || c == '_'; }

const char *ut_lex_ident_end(const char *p) {
  if (!ut_lex_is_ident_start(static_cast<unsigned char>(*p))) return p;
  while (ut_lex_is_ident_char(static_cast<unsigned char>(*p))) ++p;
  return p;
}

char *ut_lex_ident_copy(const char *p, const char **end) {
  const char *e = ut_lex_ident_end(p);
  if (end) *end = e;
  return copy_range(p, e);
}

char ut_lex_escape_letter(int c) {
  for (const EscapeLetter &e : kEscapes) {
    if (e.c == c) return e.letter;
  }
  return 0;
}

bool ut_lex_is_quote(int c) { return c == '"'; }

const char *ut_lex_quoted_end(const char *p) {
  if (*p != '"') return p;
  ++p;
  while (*p && *p != '"') {
    // Steps over the escaped character too, so \" does not close the string. The p[1] test keeps a
    // final backslash from carrying the scan past the terminator.
    if (*p == '\\' && p[1]) ++p;
    ++p;
  }
  return *p ? p + 1 : p;
}

char *ut_lex_unescape(char *dst, const char *quoted) {
  const char *p = quoted + (*quoted == '"');
  while (*p && *p != '"') {
    // Multibyte characters are copied whole before any test for a quote or backslash, because in
    // some encodings a trail byte can have the same value as one of them.
    int n = ut_lex_char_bytes(p);
    if (n > 1) {
      // Unescaping in place writes one byte behind the text read (the
      // opening quote is dropped): source and destination overlap.
      std::memmove(dst, p, n);
      dst += n;
      p += n;
      continue;
    }
    if (*p != '\\' || !p[1]) {
      *dst++ = *p++;
      continue;
    }
    char c = p[1];
    p += 2;
    // A first digit of at most 3 keeps three octal digits within a byte: \377 is 255, and \101
    // goes 1, 8, 65, which is 'A'.
    if (c >= '0' && c <= '3') {
      int v = c - '0';
      for (int i = 0; i < 2 && *p >= '0' && *p <= '7'; ++i) v = v * 8 + (*p++ - '0');
      *dst++ = static_cast<char>(v);
    } else if (c == 'x') {
      int v = 0;
      // Takes at most two hex digits, so \x414 gives 'A' followed by a plain 4.
      for (int i = 0; i < 2 && hex_value(static_cast<unsigned char>(*p)) >= 0; ++i) v = v * 16 + hex_value(*p++);
      *dst++ = static_cast<char>(v);
    } else {
      char out = c;
      for (const EscapeLetter &e : kUnescapes) {
        if (e.c == c) out = e.letter;
      }
      *dst++ = out;
    }
  }
  *dst = 0;
  return dst;
}

char *ut_lex_unquote_copy(const char *p, const char **end) {
  if (*p != '"') return nullptr;
  const char *e = ut_lex_quoted_end(p);
  if (end) *end = e;
  // The copy includes the quotes, which leaves room enough to unescape it in place. The caller
  // frees it.
  char *text = copy_range(p, e);
  ut_lex_unescape(text, text);
  return text;
}

char *ut_lex_quote(const char *s) {
  if (!s) return nullptr;
  // Room for both quotes and the terminator when no character needs an escape.
  UTCharBuffer out(static_cast<int>(std::strlen(s)) + 3);
  out.append('"');
  for (const char *p = s; *p;) {
    int n = ut_lex_char_bytes(p);
    if (n > 1) {
      out.append(p, n);
      p += n;
      continue;
    }
    char letter = ut_lex_escape_letter(static_cast<unsigned char>(*p));
    if (letter) {
      out.append('\\');
      out.append(letter);
    } else {
      out.append(*p);
    }
    ++p;
  }
  out.append('"');
  return out.detach(false);
}

bool ut_lex_is_digit(int c) { return c >= '0' && c <= '9'; }

namespace {

uint64_t read_number(const char *p, const char **end, int base) {
  char *e;
  uint64_t v = gen_strtoull(p, &e, base);
  if (end) *end = e;
  return v;
}

}  // namespace

uint64_t ut_lex_number(const char *p, const char **end) { return read_number(p, end, 0); }
uint64_t ut_lex_hex(const char *p, const char **end) { return read_number(p, end, 16); }

const char *ut_lex_number_end(const char *p) {
  const char *e;
  read_number(p, &e, 0);
  return e;
}

const char *ut_lex_hex_end(const char *p) {
  const char *e;
  read_number(p, &e, 16);
  return e;
}

// Reads a number with an optional upper-case suffix: "4K" gives 4 << 10 = 4096, with the end after
// the K. Bits shifted past 64 are lost.
uint64_t ut_lex_size(const char *p, const char **end) {
  char *e;
  uint64_t v = gen_strtoull(p, &e, 0);
  // A suffix counts only after a number, so a bare "K" answers 0 and leaves the end at p.
  if (e != p) {
    static constexpr struct {
      char suffix;
      int shift;
    } kSuffixes[] = {{'K', 10}, {'M', 20}, {'G', 30}};
    for (const auto &s : kSuffixes) {
      if (*e == s.suffix) {
        v <<= s.shift;
        ++e;
        break;
      }
    }
  }
  if (end) *end = e;
  return v;
}

const char *ut_lex_size_end(const char *p) {
  const char *e;
  ut_lex_size(p, &e);
  return e;
}

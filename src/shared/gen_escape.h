// Backslash escapes and quoting as the configuration reader and writer and
// the command-line builders use them: decoding one escape, quoting and
// escaping text, and the matching unquoting. New strings come from
// gen_alloc_hook.
#pragma once

// Reads one character at *cursor, decoding an escape (\n, \t, ..., \?, up
// to three octal digits, \x and up to two hex digits; any other escaped
// byte stands for itself), advances *cursor past it and returns the byte
// (0 to 255). A backslash ending the text gives 0 with *cursor on the
// terminator.
int gen_unescape_char(const char **cursor);
inline int gen_unescape_char(char **cursor) {
  return gen_unescape_char(const_cast<const char **>(cursor));
}

// s between double (gen_squote: single) quotes with backslash and both quote
// characters escaped; control characters stay as they are. A character of
// several bytes in the current locale is copied whole. NULL for NULL.
char *gen_quote(const char *s);
char *gen_squote(const char *s);
// No surrounding quotes; backslash, both quotes and the control characters
// that have an escape (\n \r \t \a \b \v \f, bytes 1 to 3) are escaped.
char *gen_escape(const char *s);

// Every escape decoded. NULL for NULL.
char *gen_unescape(const char *s);
// Every single (double) quote that is not part of an escape is dropped and
// escapes are decoded. NULL for NULL.
char *gen_unescape_squoted(const char *s);
char *gen_unescape_dquoted(const char *s);
// When s begins with a quote, every unescaped occurrence of that quote is
// dropped; escapes are decoded either way. NULL for NULL.
char *gen_unquote_any(const char *s);
// A leading single quote: the text without it and without one trailing
// single quote, nothing decoded. A leading double quote: gen_unquote_any.
// Otherwise a copy. NULL for NULL.
char *gen_unquote(const char *s);

// Windows command-line quoting, for text that is written as one command
// line (logs, response files, command lines handed on to other programs).
// Arguments of processes this library starts reach the system as an
// argument vector, never through a shell, so these are not what keeps an
// argument from being split or interpreted.
// 1 when s holds a space or a double quote; 0 for NULL.
int gen_needs_quotes(const char *s);
// A copy of s when it needs no quotes; otherwise gen_quote(s) when dbl is
// set, else s between single quotes with nothing escaped.
char *gen_quote_arg(const char *s, int dbl);

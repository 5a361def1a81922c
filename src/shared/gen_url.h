// Splitting of URLs, which to this library is any text containing "://":
// scheme before it, host up to the next slash, path from that slash on.
// Pointer results point into the argument; the _dup forms allocate.
#pragma once

// 1 when s contains "://", its first colon starts it and its first slash
// follows that colon (so "c:\dir\x://y" is no URL).
int gen_isurl(const char *s);
// Just after the first "://"; *len (when given) the host's length. NULL and
// *len untouched when there is no "://".
const char *gen_urlhost(const char *s, int *len);
char *gen_urlhost_dup(const char *s);
// The slash that starts the path, or the terminator; NULL without "://".
const char *gen_urlpath(const char *s);
char *gen_urlscheme_dup(const char *s);

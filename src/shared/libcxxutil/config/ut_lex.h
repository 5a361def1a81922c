// Lexical helpers of the configuration reader, its preprocessor and the
// integer evaluator: blanks, comments, words, identifiers, quoted strings
// with their escapes, and numbers. Ends are pointers into the text; copies
// are new strings (allocation hook) that the caller frees.
#pragma once
#include <cstdint>

const char *ut_lex_skip_blanks(const char *p);
const char *ut_lex_trim_end(const char *s);
const char *ut_lex_comment_start(const char *s);
bool ut_lex_is_word_start(int c);
const char *ut_lex_word_end(const char *p);
char *ut_lex_word_copy(const char *p, const char **end);
bool ut_lex_is_ident_start(int c);
bool ut_lex_is_ident_char(int c);
const char *ut_lex_ident_end(const char *p);
char *ut_lex_ident_copy(const char *p, const char **end);
char ut_lex_escape_letter(int c);
bool ut_lex_is_quote(int c);
const char *ut_lex_quoted_end(const char *p);
// dst needs room for the quoted text's length, and may be the quoted
// text itself; answers the NUL written.
char *ut_lex_unescape(char *dst, const char *quoted);
char *ut_lex_unquote_copy(const char *p, const char **end);
char *ut_lex_quote(const char *s);
bool ut_lex_is_digit(int c);
const char *ut_lex_number_end(const char *p);
uint64_t ut_lex_number(const char *p, const char **end);
const char *ut_lex_hex_end(const char *p);
uint64_t ut_lex_hex(const char *p, const char **end);
const char *ut_lex_size_end(const char *p);
uint64_t ut_lex_size(const char *p, const char **end);
// Bytes of the character at p, never past the terminator: a lead byte
// whose trail is cut short counts as one byte.
int ut_lex_char_bytes(const char *p);

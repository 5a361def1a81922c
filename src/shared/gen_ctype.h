// Character predicates and the character classes of the library's tokenizers.
// Every test here is ASCII-only and locale-independent, so the configuration
// reader and the path code classify bytes the same way under any locale.
#pragma once

// Predicates: 1 or 0.
int gen_isspace(int c);       // tab, line feed, form feed, carriage return, space
int gen_isalnum(int c);       // ASCII letters and digits
int gen_isupper(int c);       // A to Z
int gen_isblank(int c);       // space and tab
int gen_isslash(int c);       // slash or backslash, c taken as a byte
int gen_isidentchar(int c);   // letters, digits, '$' and bytes with the top bit set
int gen_isbreakchar(int c);   // ';', values up to 32 (negatives too) and from 127 up
int gen_isblankstr(const char *s);  // only spaces and tabs (the empty string too); 0 for NULL

// 3 when p starts with the UTF-8 byte-order mark, else 0 (NULL too).
int gen_utf8_bom_len(const char *p);

// Token classes returned by gen_charclass_token.
enum GenCharClass {
  GEN_CC_END = 0,
  GEN_CC_WORD = 1,
  GEN_CC_BLANK = 2,
  GEN_CC_SEMICOLON = 3,
  GEN_CC_COMMA = 4,
  GEN_CC_PAREN = 5,
  GEN_CC_BRACE = 6,
  GEN_CC_BRACKET = 7,
  GEN_CC_ESCAPE = 8,
  GEN_CC_OPERATOR = 9,
  GEN_CC_COMMENT = 10,
  GEN_CC_EMPTY_PAIR = 12,
  GEN_CC_OTHER = 13,
};

int gen_charclass_operator(int c);  // 9 for ! & * + - / : < = > |, else 0
int gen_charclass_blank(int c);     // 2 for tab, line feed, space, else 0
// 0 identifier byte (letters, digits, '$', '_', 0x80 up), -1 NUL, 2 blank, 3 other.
int gen_charclass_ident(int c);
// Class of cur between prev and next; escapes makes backslashes class 8,
// comments makes slash/asterisk pairs class 10.
int gen_charclass_token(int prev, int cur, int next, int escapes, int comments);

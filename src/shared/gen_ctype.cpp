#include "shared/gen_ctype.h"

namespace {

// Class bits of one byte; the table answers every predicate with one load.
enum : unsigned char {
  K_SPACE = 1 << 0,     // gen_isspace
  K_ALNUM = 1 << 1,     // ASCII letter or digit
  K_UPPER = 1 << 2,     // A to Z
  K_BLANK = 1 << 3,     // space, tab
  K_IDENT = 1 << 4,     // gen_isidentchar
  K_OPERATOR = 1 << 5,  // gen_charclass_operator
  K_TOKBLANK = 1 << 6,  // tab, line feed, space
};

constexpr char kOperators[] = {'!', '&', '*', '+', '-', '/', ':', '<', '=', '>', '|'};

struct ByteClasses {
  unsigned char bits[256];
};

constexpr ByteClasses make_classes() {
  ByteClasses t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char b = 0;
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') b |= K_SPACE;
    if (upper || lower || digit) b |= K_ALNUM | K_IDENT;
    if (upper) b |= K_UPPER;
    if (c == ' ' || c == '\t') b |= K_BLANK;
    if (c == '$' || c >= 0x80) b |= K_IDENT;
    if (c == '\t' || c == '\n' || c == ' ') b |= K_TOKBLANK;
    t.bits[c] = b;
  }
  for (char op : kOperators) t.bits[static_cast<unsigned char>(op)] |= K_OPERATOR;
  return t;
}

constexpr ByteClasses kClasses = make_classes();

// Predicates that take the value as it is: only 0 to 255 can be in a class.
inline bool has(int c, unsigned char bit) { return c >= 0 && c < 256 && (kClasses.bits[c] & bit) != 0; }

// Predicates that take the argument as a byte.
inline bool byte_has(int c, unsigned char bit) { return (kClasses.bits[c & 0xFF] & bit) != 0; }

// Openers and closers in the order the token rules test them.
struct Pair {
  int open;
  int close;
  int cls;
};
constexpr Pair kPairs[] = {{'(', ')', GEN_CC_PAREN}, {'{', '}', GEN_CC_BRACE}, {'[', ']', GEN_CC_BRACKET}};

}  // namespace

int gen_isspace(int c) { return has(c, K_SPACE); }
int gen_isalnum(int c) { return has(c, K_ALNUM); }
int gen_isupper(int c) { return has(c, K_UPPER); }
int gen_isblank(int c) { return has(c, K_BLANK); }
int gen_isslash(int c) { return (c & 0xFF) == '/' || (c & 0xFF) == '\\'; }

// The top-bit test looks at the byte, so a sign-extended char qualifies too.
int gen_isidentchar(int c) { return (c & 0x80) != 0 || has(c, K_IDENT); }

int gen_isbreakchar(int c) { return c == ';' || c <= ' ' || c >= 127; }

int gen_isblankstr(const char *s) {
  if (!s) return 0;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t') return 0;
  return 1;
}

int gen_utf8_bom_len(const char *p) {
  if (!p) return 0;
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF ? 3 : 0;
}

int gen_charclass_operator(int c) { return byte_has(c, K_OPERATOR) ? GEN_CC_OPERATOR : 0; }
int gen_charclass_blank(int c) { return byte_has(c, K_TOKBLANK) ? GEN_CC_BLANK : 0; }

int gen_charclass_ident(int c) {
  int b = c & 0xFF;
  if (b == 0) return -1;
  if (b == '_' || byte_has(b, K_IDENT)) return 0;
  if (byte_has(b, K_TOKBLANK)) return 2;
  return 3;
}

int gen_charclass_token(int prev, int cur, int next, int escapes, int comments) {
  if (cur == 0) return GEN_CC_END;
  if (escapes && (cur == '\\' || prev == '\\')) return GEN_CC_ESCAPE;
  if (gen_isidentchar(cur)) return GEN_CC_WORD;
  if (cur == '\t' || cur == '\n' || cur == ' ') return GEN_CC_BLANK;
  switch (cur) {
    case '-':
      return GEN_CC_OPERATOR;
    case '/':
      return comments && (prev == '*' || prev == '/' || next == '*' || next == '/') ? GEN_CC_COMMENT : GEN_CC_OTHER;
    case '*':
      return comments && (prev == '/' || next == '/') ? GEN_CC_COMMENT : GEN_CC_OTHER;
    case '\'':
      return gen_isidentchar(prev) && gen_isidentchar(next) ? GEN_CC_WORD : GEN_CC_OTHER;
    case '_':
      return GEN_CC_WORD;
    case ';':
      return GEN_CC_SEMICOLON;
    case ',':
      return GEN_CC_COMMA;
    default:
      break;
  }
  for (const Pair &p : kPairs) {
    if (cur == p.open) return next == p.close ? GEN_CC_EMPTY_PAIR : p.cls;
    if (prev == p.open) return cur == p.close ? GEN_CC_EMPTY_PAIR : p.cls;
  }
  return GEN_CC_OTHER;
}

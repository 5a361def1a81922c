// The reference-counted string of the whole system: names, keys, paths, log
// texts and message fields. A UTString is one pointer to NUL-terminated
// characters, so its value reads as a plain C string; copies share one block,
// and a block is copied only before a change in place. The null string and
// the empty string are two shared, never-freed values that compare equal and
// differ only for isNull.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class UTString {
 public:
  static constexpr int npos = -1;

  UTString();
  UTString(const char *s);  // NOLINT: converts like the C string it wraps
  UTString(const char *s, int n);
  UTString(const UTString &other);
  ~UTString();

  UTString &operator=(const UTString &other);
  UTString &operator=(const char *s);
  void assign(const char *s, int n);
  void assignQuoted(const char *s, int n);
  void assignQuoted(const char *s);
  void assignConcat(const char *a, const char *b);
  void assignConcat(const char *a, const char *b, const char *c);
  void setNull();
  char *newPlainArea(int n);  // room for n characters, zero-filled

  void append(const char *s, int n);
  void append(const char *s);
  void append(const UTString &other);
  void append(char c);
  void appendQuoted(const char *s, int n);
  void appendQuoted(const char *s);
  void appendQuotedIfNeeded(const char *s, int n);
  void appendQuotedIfNeeded(const char *s);
  void appendFormat(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void appendFormatV(const char *fmt, va_list args);
  void assignFormat(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void assignFormatV(const char *fmt, va_list args);

  // The quoted form: in double quotes, with a backslash before every
  // backslash and double quote.
  static int quotedLength(const char *s, int n);
  static char *writeQuoted(char *dst, const char *s, int n);  // answers the end
  static bool needsQuoting(const char *s, int n);

  // Changes in place (the block is made unique first).
  void setChar(int i, char c);
  char exchangeChar(int i, char c);
  void erase(int i, int count);
  void replace(int i, int count, const char *text);

  int length() const;
  bool isNull() const;
  const char *c_str() const { return _chars; }
  operator const char *() const { return _chars; }  // NOLINT: a UTString is its characters

  static int compareText(const char *a, const char *b);
  int compare(const UTString &other) const;
  int compare(const char *s) const;
  bool sharesBlockWith(const UTString &other) const { return _chars == other._chars; }

  UTString substr(int i, int count) const;
  int copyOut(char *dst, int count, int i) const;
  int find(char c, int from = 0) const;
  int find(const char *s, int from = 0) const;
  int rfind(const char *s, int pos = -1) const;
  void wrap(int width, const char *firstPrefix, const char *nextPrefix, int *breaks);

 private:
  // The block steps every change goes through.
  static void releaseBlock(char *chars);
  static char *newBufferBlock(size_t n);  // n: text and NUL
  static void formatPutChar(int ch, void *context);
  char *reserveTail(int k, char **held);
  char *extend(int k);
  char *makeUniqueBuffer();
  void adopt(char *chars);

  char *_chars;
};

bool operator<(const UTString &a, const UTString &b);
bool operator<(const UTString &a, const char *b);
bool operator==(const UTString &a, const UTString &b);
bool operator==(const UTString &a, const char *b);
bool operator!=(const UTString &a, const UTString &b);
bool operator!=(const UTString &a, const char *b);
UTString operator+(const UTString &a, const UTString &b);
UTString operator+(const char *a, const UTString &b);
UTString operator+(const UTString &a, const char *b);

// The ELF-style string hash reduced modulo size (0 for size 0).
unsigned ut_hash_string(const char *s, unsigned size);

// Word-wraps text to lines shorter than width, each line after the first
// starting with nextPrefix; *breaks (when given) receives the line breaks made.
UTString wrapText(const UTString &text, int width, const char *firstPrefix, const char *nextPrefix, int *breaks);

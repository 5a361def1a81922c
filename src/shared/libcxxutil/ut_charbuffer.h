// A growable, uniquely owned character buffer for building and consuming text
// piece by piece: the configuration source reader assembles its lines in one,
// the command-line splitter collects each word in one and detaches the text.
// Unlike UTString it is never shared, its text may begin past the start of its
// block (consumed characters are skipped, not shifted) and it may hold NULs.
#pragma once

class UTString;

class UTCharBuffer {
 public:
  UTCharBuffer();                         // empty text, 8 zero bytes
  explicit UTCharBuffer(int capacity);    // empty text, capacity zero bytes (at least 1)
  UTCharBuffer(const char *s);            // NOLINT: a copy of the C string (NULL: empty)
  UTCharBuffer(const char *s, int n);     // at most n characters, stopping at a NUL
  UTCharBuffer(const UTCharBuffer &other);
  explicit UTCharBuffer(const UTString &s);
  ~UTCharBuffer();

  UTCharBuffer &operator=(const UTCharBuffer &other);
  UTCharBuffer &operator=(const char *s);

  // Hands the text over as a heap string that the caller frees through the
  // free hook; the text is moved to the front of the block first. The buffer
  // is left without a block (length 0, fit only to be destroyed), and is
  // deleted at once when destroy is set (it must then come from new).
  char *detach(bool destroy);
  void clear();  // empty text at the start of the block, every byte zeroed

  // capacity becomes 2 x capacity + extra; the new bytes are zero.
  void grow(int extra);
  // Room for n characters and the NUL in the whole block.
  void reserve(int n);

  // Inline: text is mostly built one character at a time.
  void append(char c) {  // a NUL is ignored: see appendNul
    if (!c) return;
    if (full()) grow(1);
    *_end++ = c;
  }
  void appendNul();     // a NUL that is part of the text (list separators)
  void append(const char *s, int n);
  void append(const char *s);
  void append(const UTString &s);
  // The quoted form: in double quotes, a backslash before every backslash
  // and double quote.
  void appendQuoted(const char *s);
  void appendQuoted(const char *s, int n);
  void appendQuotedIfNeeded(const char *s);
  void appendQuotedIfNeeded(const char *s, int n);
  // A space, double quote or single quote among the first n characters
  // (stopping at a NUL; a negative n: up to the NUL).
  static bool needsQuoting(const char *s, int n);

  char firstChar() const;  // 0 when empty
  char lastChar() const;   // 0 when empty
  void advance();
  void advance(int n);     // not past the end; a negative n does nothing
  void chop();             // drops the last character
  void skipBlanks();       // spaces and tabs at the front
  void trimBlanksRight();  // spaces and tabs at the back
  // count -1 (or more than is left): to the end. Out-of-range i, count 0 or
  // any other negative count: no change.
  void erase(int i, int count);

  UTCharBuffer substr(int i, int count) const;
  // Copies min(count, length - i) characters (count -1: all) from index i,
  // without a NUL; answers the number copied.
  int copyOut(char *dst, int count, int i) const;
  int find(char c, int from) const;  // index from start, or -1
  int find(const char *s) const;     // index from start, or -1

  const char *c_str() const { return _start; }
  int length() const { return static_cast<int>(_end - _start); }
  int capacity() const { return static_cast<int>(_limit - _storage); }

 private:
  void adoptCopy(const char *s, int n);    // a new exact block for n bytes of s
  void assignBytes(const char *s, int n);  // the own block resized to n bytes of s
  bool full() const { return _limit - _end <= 1; }
  bool owns(const char *s) const { return _storage && s >= _storage && s < _limit; }

  // storage <= start <= end < limit; every byte from end to limit is zero.
  char *_storage;
  char *_limit;
  char *_start;
  char *_end;
};

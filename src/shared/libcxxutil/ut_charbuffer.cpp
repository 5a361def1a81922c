/*
 * Builds text in one heap block and consumes it from either end by moving pointers into that
 * block. Appends write at _end and call grow when the new characters and a closing NUL would not
 * fit, while advance and skipBlanks just move _start, so skipped space stays in the block until an
 * assignment, clear or detach. Methods that shorten the text at its end zero the bytes they give
 * up; appends rely on this and write no terminator of their own. Since grow and assignBytes can
 * move the block, a pointer from c_str holds only until the next change.
 */
#include "shared/libcxxutil/ut_charbuffer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_string.h"

namespace {

constexpr int kDefaultCapacity = 8;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool needs_quote(char c) { return c == ' ' || c == '"' || c == '\''; }

// Cuts the length at n for sources that may end earlier: "ab" with n 5 gives 2. n must not be
// negative, as the cast would turn it into a huge size.
int bounded_length(const char *s, int n) {
  const void *nul = std::memchr(s, '\0', static_cast<size_t>(n));
  return nul ? static_cast<int>(static_cast<const char *>(nul) - s) : n;
}

char *new_zero_block(int n) { return static_cast<char *>(gen_alloc_hook(static_cast<size_t>(n), 1)); }

}  // namespace

UTCharBuffer::UTCharBuffer() : UTCharBuffer(kDefaultCapacity) {}

UTCharBuffer::UTCharBuffer(int capacity) {
  // One byte is the least that can hold the NUL of an empty text. Such a block counts as full, so
  // the first append grows it to 2 x 1 + 1 = 3.
  if (capacity < 1) capacity = 1;
  _storage = new_zero_block(capacity);
  _limit = _storage + capacity;
  _start = _end = _storage;
}

UTCharBuffer::UTCharBuffer(const char *s) { adoptCopy(s, s ? static_cast<int>(std::strlen(s)) : 0); }

UTCharBuffer::UTCharBuffer(const char *s, int n) {
  char *copy = gen_strndup(s, n);
  // Without a copy the buffer still gets a one-byte block, so c_str points at a NUL and is not
  // null.
  if (!copy) {
    adoptCopy(nullptr, 0);
    return;
  }
  // Measured again because the source may have ended before n characters. The copy itself then
  // becomes the block.
  int length = static_cast<int>(std::strlen(copy));
  _storage = _start = copy;
  _end = copy + length;
  _limit = _end + 1;
}

UTCharBuffer::UTCharBuffer(const UTCharBuffer &other) { adoptCopy(other._start, other.length()); }

UTCharBuffer::UTCharBuffer(const UTString &s) { adoptCopy(s.c_str(), s.length()); }

UTCharBuffer::~UTCharBuffer() {
  if (_storage) gen_free_hook(_storage);
}

void UTCharBuffer::adoptCopy(const char *s, int n) {
  _storage = new_zero_block(n + 1);
  // With n 0 the source may be null, which memcpy must not be given.
  if (n) std::memcpy(_storage, s, static_cast<size_t>(n));
  _start = _storage;
  _end = _storage + n;
  _limit = _end + 1;
}

// The source may lie inside the own block (an assignment from the buffer's
// own text, or from a pointer into it), so it is moved to the front before
// the block is resized, never read after.
void UTCharBuffer::assignBytes(const char *s, int n) {
  bool inside = owns(s);
  if (inside) std::memmove(_storage, s, static_cast<size_t>(n));
  _storage = static_cast<char *>(gen_realloc_hook(_storage, n + 1));
  if (!inside && n) std::memcpy(_storage, s, static_cast<size_t>(n));
  // The block is now exactly n + 1 bytes, so this one NUL is the whole zero tail that appends rely
  // on.
  _storage[n] = '\0';
  _start = _storage;
  _end = _storage + n;
  _limit = _end + 1;
}

UTCharBuffer &UTCharBuffer::operator=(const UTCharBuffer &other) {
  assignBytes(other._start, other.length());
  return *this;
}

UTCharBuffer &UTCharBuffer::operator=(const char *s) {
  assignBytes(s, s ? static_cast<int>(std::strlen(s)) : 0);
  return *this;
}

char *UTCharBuffer::detach(bool destroy) {
  char *block = _storage;
  // The extra byte takes the NUL along. The move must come before the pointers are cleared, as
  // length() is computed from them.
  if (block && _start != block) std::memmove(block, _start, static_cast<size_t>(length()) + 1);
  // With no block recorded, the destructor run by delete leaves the text alone for the caller.
  _storage = _limit = _start = _end = nullptr;
  if (destroy) delete this;
  return block;
}

void UTCharBuffer::clear() {
  _start = _end = _storage;
  if (_storage) std::memset(_storage, 0, static_cast<size_t>(capacity()));
}

void UTCharBuffer::grow(int extra) {
  // Positions are kept as offsets because the resize may move the block. With capacity 8, _start
  // at 2 and _end at 7, grow(1) gives 17 bytes, the same offsets and 10 zero bytes from _end on.
  int64_t start = _start - _storage;
  int64_t end = _end - _storage;
  int64_t capacity = 2 * static_cast<int64_t>(this->capacity()) + extra;
  _storage = static_cast<char *>(gen_realloc_hook(_storage, capacity));
  _limit = _storage + capacity;
  _start = _storage + start;
  _end = _storage + end;
  std::memset(_end, 0, static_cast<size_t>(_limit - _end));
}

void UTCharBuffer::reserve(int n) {
  // In effect adds n + 1 to the capacity: 8 bytes and n 20 call grow(13), which gives 2 x 8 + 13 =
  // 29.
  if (capacity() < n + 1) grow(n + 1 - capacity());
}

void UTCharBuffer::appendNul() {
  // Growing first keeps another zero byte behind the added one, so the text stays terminated.
  if (full()) grow(1);
  ++_end;  // the byte is already zero
}

// A source inside the own block (a piece of the buffer's own text) is found
// again by its offset after a grow has moved the block.
void UTCharBuffer::append(const char *s, int n) {
  if (!s || n <= 0) return;
  // Measured before a grow, while s still points at valid memory. For a piece of the own text the
  // NUL at _end is the latest stop, so the copy below cannot overlap its target.
  int k = bounded_length(s, n);
  // With 3 bytes left and n 3 the block grows, as the NUL needs a fourth. The test takes n, not
  // the possibly shorter k, so it may grow earlier than the text requires.
  if (_limit - _end <= n) {
    bool inside = owns(s);
    int64_t offset = s - _storage;
    grow(n);
    if (inside) s = _storage + offset;
  }
  std::memcpy(_end, s, static_cast<size_t>(k));
  _end += k;
}

void UTCharBuffer::append(const char *s) {
  if (s) append(s, static_cast<int>(std::strlen(s)));
}

void UTCharBuffer::append(const UTString &s) { append(s.c_str(), s.length()); }

void UTCharBuffer::appendQuoted(const char *s, int n) {
  if (!s) return;
  // Even without a grow, the opening quote would overwrite the NUL at _end that may end the
  // source. The copy has its own block, so the call recurses only once.
  if (owns(s)) {
    // Growing character by character would move the source away.
    UTCharBuffer copy(s, n);
    appendQuoted(copy.c_str(), copy.length());
    return;
  }
  append('"');
  for (int i = 0; i < n && s[i]; ++i) {
    if (s[i] == '\\' || s[i] == '"') append('\\');
    append(s[i]);
  }
  append('"');
}

void UTCharBuffer::appendQuoted(const char *s) {
  if (s) appendQuoted(s, static_cast<int>(std::strlen(s)));
}

void UTCharBuffer::appendQuotedIfNeeded(const char *s, int n) {
  if (!s) return;
  if (needsQuoting(s, n)) appendQuoted(s, n);
  else append(s, n);
}

void UTCharBuffer::appendQuotedIfNeeded(const char *s) {
  if (s) appendQuotedIfNeeded(s, static_cast<int>(std::strlen(s)));
}

bool UTCharBuffer::needsQuoting(const char *s, int n) {
  if (!s) return false;
  for (int i = 0; (n < 0 || i < n) && s[i]; ++i) {
    if (needs_quote(s[i])) return true;
  }
  return false;
}

char UTCharBuffer::firstChar() const { return _start != _end ? *_start : '\0'; }

char UTCharBuffer::lastChar() const { return _start != _end ? _end[-1] : '\0'; }

void UTCharBuffer::advance() {
  if (_start != _end) ++_start;
}

void UTCharBuffer::advance(int n) {
  if (n > 0) _start += n < length() ? n : length();
}

void UTCharBuffer::chop() {
  if (_start != _end) *--_end = '\0';
}

void UTCharBuffer::skipBlanks() {
  while (_start != _end && is_blank(*_start)) ++_start;
}

void UTCharBuffer::trimBlanksRight() {
  while (_start != _end && is_blank(_end[-1])) *--_end = '\0';
}

void UTCharBuffer::erase(int i, int count) {
  int length = this->length();
  if (i < 0 || i >= length || count == 0 || count < -1) return;
  // Comparing with length - i avoids the overflow that i + count could have. Erasing 2 at index 1
  // of "hello" moves "lo" down and leaves "hlo" with two zeroed bytes behind it.
  if (count == -1 || count > length - i) count = length - i;
  std::memmove(_start + i, _start + i + count, static_cast<size_t>(length - i - count));
  _end -= count;
  std::memset(_end, 0, static_cast<size_t>(count));
}

UTCharBuffer UTCharBuffer::substr(int i, int count) const {
  int length = this->length();
  if (i < 0 || i >= length || count == 0 || count < -1) return UTCharBuffer();
  if (i == 0 && count >= length) return UTCharBuffer(*this);
  int n = (count == -1 || count > length - i) ? length - i : count;
  // Filled by memcpy because the constructor taking s and n would stop at a NUL inside the text.
  // The extra zero byte terminates the piece.
  UTCharBuffer piece(n + 1);
  std::memcpy(piece._storage, _start + i, static_cast<size_t>(n));
  piece._end = piece._storage + n;
  return piece;
}

// Indexes are not range-tested by contract; the clamps only keep a stray
// index from reading outside the text.
int UTCharBuffer::copyOut(char *dst, int count, int i) const {
  int length = this->length();
  if (i < 0 || i > length) return 0;
  int n = length - i;
  // A count below -1 makes n negative, so the next test answers 0, as it does for i equal to
  // length.
  if (count != -1 && count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(dst, _start + i, static_cast<size_t>(n));
  return n;
}

int UTCharBuffer::find(char c, int from) const {
  int length = this->length();
  if (from < 0) from = 0;
  if (from >= length) return -1;
  // The length bounds the search, so it goes on past embedded NULs; the hit is counted from
  // _start, not from the index where the search began.
  const void *hit = std::memchr(_start + from, static_cast<unsigned char>(c), static_cast<size_t>(length - from));
  return hit ? static_cast<int>(static_cast<const char *>(hit) - _start) : -1;
}

int UTCharBuffer::find(const char *s) const {
  if (!s || !_start) return -1;
  // The view carries the length, so text behind an embedded NUL is searched too, while s ends at
  // its first NUL.
  size_t at = std::string_view(_start, static_cast<size_t>(length())).find(s);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

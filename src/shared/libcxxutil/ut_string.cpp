#include "shared/libcxxutil/ut_string.h"

#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_format.h"
#include "shared/gen_mem.h"

static_assert(sizeof(UTString) == sizeof(char *), "a UTString is one pointer wide");

// Block layout, characters last so that the string's pointer is the text:
//   plain block:  header word | characters | NUL
//   buffer block: end pointer | capacity end pointer | header word | characters | NUL | room
// The header word holds the header size (8 or 24) in bits 0 to 4 and the
// reference count from bit 5 on.
namespace {

constexpr int64_t kPlainHeader = 8;
constexpr int64_t kBufferHeader = 24;
constexpr int64_t kOneReference = 32;
constexpr int64_t kUniquePlain = kPlainHeader + kOneReference;    // 40
constexpr int64_t kUniqueBuffer = kBufferHeader + kOneReference;  // 56

// The null and the empty string. Both are constant-initialised data, so a
// string built by any static initialiser, in any order, finds them ready.
// They begin with a reference that is never released.
// Each is a header word followed by a word whose first byte is the NUL.
int64_t g_null_block[2] = {kUniquePlain, 0};
int64_t g_empty_block[2] = {kUniquePlain, 0};

char *null_chars() { return reinterpret_cast<char *>(&g_null_block[1]); }
char *empty_chars() { return reinterpret_cast<char *>(&g_empty_block[1]); }

int64_t &header(char *chars) { return reinterpret_cast<int64_t *>(chars)[-1]; }
char *&end_ptr(char *chars) { return reinterpret_cast<char **>(chars)[-3]; }
char *&limit_ptr(char *chars) { return reinterpret_cast<char **>(chars)[-2]; }

bool is_buffer(char *chars) { return (header(chars) & 31) == kBufferHeader; }

char *share(char *chars) {
  header(chars) += kOneReference;
  return chars;
}

// A zero-filled plain block for n characters; the fill is the NUL.
char *new_plain(size_t n) {
  char *block = static_cast<char *>(gen_alloc_hook(n + 1 + kPlainHeader, 1));
  char *chars = block + kPlainHeader;
  header(chars) = kUniquePlain;
  return chars;
}

char *new_plain_copy(const char *src, size_t n) {
  char *chars = new_plain(n);
  std::memcpy(chars, src, n);
  return chars;
}

int length_of(char *chars) {
  if (is_buffer(chars)) return static_cast<int>(end_ptr(chars) - chars);
  return static_cast<int>(std::strlen(chars));
}

// The constructors' mapping of a character run to a block.
char *chars_for(const char *s, int n) {
  if (!s) return share(null_chars());
  if (n <= 0 || !*s) return share(empty_chars());
  return new_plain_copy(s, static_cast<size_t>(n));
}

char *chars_for(const char *s) { return s ? chars_for(s, static_cast<int>(std::strlen(s))) : share(null_chars()); }

int safe_length(const char *s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Formatted text is produced into a buffer of the caller's before anything
// of the string changes, so arguments that point into the string's own text
// read it intact.
struct FormatTarget {
  char *buf;
  int room;
  int used;
};

constexpr int kFormatStackRoom = 256;

}  // namespace

// Releasing looks at the low 32 bits as a signed count word; the last
// reference frees the block, which begins header-size bytes before the text.
void UTString::releaseBlock(char *chars) {
  int32_t w = static_cast<int32_t>(header(chars)) - static_cast<int32_t>(kOneReference);
  if (w > static_cast<int32_t>(kOneReference)) {
    header(chars) = w;
    return;
  }
  gen_free_hook(chars - (header(chars) & 31));
}

// A buffer block for n bytes (text and NUL), with room to grow into.
char *UTString::newBufferBlock(size_t n) {
  size_t room = 2 * n + 7;
  char *block = static_cast<char *>(gen_alloc_hook(kBufferHeader + room, 1));
  char *chars = block + kBufferHeader;
  end_ptr(chars) = chars + n - 1;
  limit_ptr(chars) = chars + room;
  header(chars) = kUniqueBuffer;
  return chars;
}

// The formatting engine's sink: counts every character and keeps those that
// fit the target.
void UTString::formatPutChar(int ch, void *context) {
  FormatTarget *t = static_cast<FormatTarget *>(context);
  if (t->used < t->room) t->buf[t->used] = static_cast<char>(ch);
  ++t->used;
}

UTString::UTString() : _chars(share(null_chars())) {}

UTString::UTString(const char *s) : _chars(chars_for(s)) {}

UTString::UTString(const char *s, int n) : _chars(chars_for(s, n)) {}

UTString::UTString(const UTString &other) : _chars(share(other._chars)) {}

UTString::~UTString() { releaseBlock(_chars); }

// Takes over a block that already carries this string's reference.
void UTString::adopt(char *chars) {
  char *old = _chars;
  _chars = chars;
  releaseBlock(old);
}

UTString &UTString::operator=(const UTString &other) {
  if (_chars != other._chars) adopt(share(other._chars));
  return *this;
}

UTString &UTString::operator=(const char *s) {
  if (s != _chars) adopt(chars_for(s));
  return *this;
}

void UTString::assign(const char *s, int n) { adopt(chars_for(s, n)); }

void UTString::assignQuoted(const char *s, int n) {
  if (!s || n <= 0) {
    adopt(share(null_chars()));
  } else if (!*s) {
    adopt(share(empty_chars()));
  } else {
    char *chars = new_plain(static_cast<size_t>(quotedLength(s, n)));
    writeQuoted(chars, s, n);
    adopt(chars);
  }
}

void UTString::assignQuoted(const char *s) {
  if (s) assignQuoted(s, static_cast<int>(std::strlen(s)));
}

void UTString::assignConcat(const char *a, const char *b) { assignConcat(a, b, nullptr); }

void UTString::assignConcat(const char *a, const char *b, const char *c) {
  const char *parts[] = {a, b, c};
  size_t total = 0;
  for (const char *p : parts) total += p ? std::strlen(p) : 0;
  if (!total) {
    adopt(share(a || b || c ? empty_chars() : null_chars()));
    return;
  }
  char *chars = new_plain(total);
  char *at = chars;
  for (const char *p : parts) {
    size_t n = p ? std::strlen(p) : 0;
    std::memcpy(at, p ? p : "", n);
    at += n;
  }
  adopt(chars);
}

void UTString::setNull() { adopt(share(null_chars())); }

char *UTString::newPlainArea(int n) {
  char *chars = new_plain(n < 0 ? 0 : static_cast<size_t>(n));
  adopt(chars);
  return chars;
}

// Makes room for k more characters and answers where they go. *held is the
// block as it was, on which the caller still holds one reference: it may
// read the new characters from there and releases it afterwards. In place,
// that reference is a second count on the same block.
char *UTString::reserveTail(int k, char **held) {
  if (k < 0) k = 0;
  char *old = _chars;
  *held = old;
  if (header(old) == kUniqueBuffer && limit_ptr(old) - end_ptr(old) > k) {
    char *at = end_ptr(old);
    end_ptr(old) = at + k;
    at[k] = '\0';
    header(old) = kUniqueBuffer + kOneReference;
    return at;
  }
  int length = length_of(old);
  char *chars = newBufferBlock(size_t(length) + k + 1);
  std::memcpy(chars, old, static_cast<size_t>(length));
  chars[length + k] = '\0';
  _chars = chars;
  return chars + length;
}

char *UTString::extend(int k) {
  char *held;
  char *at = reserveTail(k, &held);
  releaseBlock(held);
  return at;
}

char *UTString::makeUniqueBuffer() {
  if (header(_chars) == kUniqueBuffer) return _chars;
  size_t length = std::strlen(_chars);
  char *chars = newBufferBlock(length + 1);
  std::memcpy(chars, _chars, length);
  adopt(chars);
  return _chars;
}

void UTString::append(const char *s, int n) {
  if (!s || n <= 0) return;
  char *held;
  char *at = reserveTail(n, &held);
  std::memmove(at, s, static_cast<size_t>(n));
  releaseBlock(held);
}

void UTString::append(const char *s) {
  if (s) append(s, static_cast<int>(std::strlen(s)));
}

void UTString::append(const UTString &other) { append(other._chars, other.length()); }

void UTString::append(char c) {
  if (c) *extend(1) = c;
}

void UTString::appendQuoted(const char *s, int n) {
  if (!s || n <= 0) return;
  char *held;
  char *at = reserveTail(quotedLength(s, n), &held);
  writeQuoted(at, s, n);
  releaseBlock(held);
}

void UTString::appendQuoted(const char *s) {
  if (s) appendQuoted(s, static_cast<int>(std::strlen(s)));
}

void UTString::appendQuotedIfNeeded(const char *s, int n) {
  if (!s) return;
  if (needsQuoting(s, n)) appendQuoted(s, n);
  else append(s, n);
}

void UTString::appendQuotedIfNeeded(const char *s) {
  if (s) appendQuotedIfNeeded(s, static_cast<int>(std::strlen(s)));
}

void UTString::appendFormat(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  appendFormatV(fmt, args);
  va_end(args);
}

// One pass into a stack buffer covers most texts; a longer one is formatted
// again into a heap buffer of its measured size.
void UTString::appendFormatV(const char *fmt, va_list args) {
  char stack[kFormatStackRoom];
  FormatTarget target = {stack, kFormatStackRoom, 0};
  va_list pass;
  va_copy(pass, args);
  int n = gen_vformat(&target, formatPutChar, fmt, pass);
  va_end(pass);
  if (n < 0) return;
  char *text = stack;
  if (n > kFormatStackRoom) {
    text = static_cast<char *>(gen_alloc_hook(static_cast<size_t>(n), 1));
    target = FormatTarget{text, n, 0};
    va_copy(pass, args);
    gen_vformat(&target, formatPutChar, fmt, pass);
    va_end(pass);
  }
  char *held;
  char *at = reserveTail(n, &held);
  if (n) std::memcpy(at, text, static_cast<size_t>(n));
  releaseBlock(held);
  if (text != stack) gen_free_hook(text);
}

void UTString::assignFormat(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  assignFormatV(fmt, args);
  va_end(args);
}

void UTString::assignFormatV(const char *fmt, va_list args) {
  UTString fresh;
  fresh.appendFormatV(fmt, args);
  *this = fresh;
}

int UTString::quotedLength(const char *s, int n) {
  int length = 2 + (n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) length += s[i] == '\\' || s[i] == '"';
  return length;
}

char *UTString::writeQuoted(char *dst, const char *s, int n) {
  *dst++ = '"';
  for (int i = 0; i < n; ++i) {
    if (s[i] == '\\' || s[i] == '"') *dst++ = '\\';
    *dst++ = s[i];
  }
  *dst++ = '"';
  return dst;
}

bool UTString::needsQuoting(const char *s, int n) {
  for (int i = 0; i < n && s[i]; ++i)
    if (s[i] == ' ' || s[i] == '"' || s[i] == '\'') return true;
  return false;
}

void UTString::setChar(int i, char c) {
  char *chars = makeUniqueBuffer();
  if (i < 0 || i >= length()) return;
  chars[i] = c;
  if (!c) end_ptr(chars) = chars + i;
}

char UTString::exchangeChar(int i, char c) {
  char *chars = makeUniqueBuffer();
  if (i < 0 || i >= length()) return 0;
  char was = chars[i];
  chars[i] = c;
  return was;
}

void UTString::erase(int i, int count) {
  char *chars = makeUniqueBuffer();
  int length = this->length();
  if (count == 0 || i < 0 || i >= length) return;
  if (count < 0 || count >= length - i) {
    chars[i] = '\0';
    end_ptr(chars) = chars + i;
    return;
  }
  std::memmove(chars + i, chars + i + count, static_cast<size_t>(length - i - count + 1));
  end_ptr(chars) = chars + length - count;
}

void UTString::replace(int i, int count, const char *text) {
  // A replacement taken from this string itself is copied first: making the
  // block unique may free it, and moving the tail may overwrite it.
  UTString own;
  uintptr_t at = reinterpret_cast<uintptr_t>(text);
  uintptr_t from = reinterpret_cast<uintptr_t>(_chars);
  if (text && at >= from && at <= from + static_cast<uintptr_t>(length())) {
    own = UTString(text);
    text = own._chars;
  }
  char *chars = makeUniqueBuffer();
  int length = this->length();
  if (i < 0 || i > length) return;
  if (count < 0) count = 0;
  if (count > length - i) count = length - i;
  int n = safe_length(text);
  if (n > count) {
    int more = n - count;
    extend(more);
    chars = _chars;
    std::memmove(chars + i + n, chars + i + count, static_cast<size_t>(length - i - count));
  } else {
    erase(i, count - n);
    chars = _chars;
  }
  if (n) std::memcpy(chars + i, text, static_cast<size_t>(n));
}

int UTString::length() const { return length_of(_chars); }

bool UTString::isNull() const { return _chars == null_chars(); }

// The first characters compare as signed bytes and the rest as the C
// library's strcmp does (unsigned): the order every string-keyed container
// of the system is sorted in.
int UTString::compareText(const char *a, const char *b) {
  if (!a) a = "";
  if (!b) b = "";
  int d = static_cast<signed char>(a[0]) - static_cast<signed char>(b[0]);
  if (d || !a[0]) return d;
  return std::strcmp(a + 1, b + 1);
}

int UTString::compare(const UTString &other) const { return compareText(_chars, other._chars); }

int UTString::compare(const char *s) const { return compareText(_chars, s); }

UTString UTString::substr(int i, int count) const {
  int length = this->length();
  if (i < 0 || i >= length || count == 0) return UTString();
  if (i == 0 && count >= length) return *this;
  int n;
  if (count == -1 || count >= length) n = length - i;
  else if (count < 0) return UTString();
  else n = count;
  const char *from = _chars + i;
  return UTString(from, static_cast<int>(strnlen(from, static_cast<size_t>(n))));
}

// An index outside the string is brought to its nearest end: the text is
// never read past its terminator.
int UTString::copyOut(char *dst, int count, int i) const {
  int length = this->length();
  if (i < 0) i = 0;
  if (i > length) i = length;
  int n = length - i + 1;
  if (count >= 0 && count < n) n = count;
  if (n > 0) std::memcpy(dst, _chars + i, static_cast<size_t>(n));
  return n > 0 ? n : 0;
}

int UTString::find(char c, int from) const {
  int length = this->length();
  if (from < 0) from = 0;
  if (from > length) from = length;
  if (!c) return length;
  const void *hit = std::memchr(_chars + from, static_cast<unsigned char>(c), static_cast<size_t>(length - from));
  return hit ? static_cast<int>(static_cast<const char *>(hit) - _chars) : npos;
}

int UTString::find(const char *s, int from) const {
  if (!s) return npos;
  int length = this->length();
  if (from < 0) from = 0;
  if (from > length) from = length;
  const char *hit = std::strstr(_chars + from, s);
  return hit ? static_cast<int>(hit - _chars) : npos;
}

int UTString::rfind(const char *s, int pos) const {
  if (!s) return npos;
  int length = this->length();
  if (pos == -1 || pos > length) pos = length;
  int n = static_cast<int>(std::strlen(s));
  for (int k = pos - n; k >= 0; --k)
    if (std::memcmp(_chars + k, s, static_cast<size_t>(n)) == 0) return k;
  return npos;
}

void UTString::wrap(int width, const char *firstPrefix, const char *nextPrefix, int *breaks) {
  *this = wrapText(*this, width, firstPrefix, nextPrefix, breaks);
}

bool operator<(const UTString &a, const UTString &b) { return UTString::compareText(a, b) < 0; }

bool operator<(const UTString &a, const char *b) { return b && UTString::compareText(a, b) < 0; }

bool operator==(const UTString &a, const UTString &b) {
  return a.sharesBlockWith(b) || UTString::compareText(a, b) == 0;
}

bool operator==(const UTString &a, const char *b) {
  if (b == a.c_str()) return true;
  if (!b) return a.c_str()[0] == '\0';
  return UTString::compareText(a, b) == 0;
}

bool operator!=(const UTString &a, const UTString &b) { return !(a == b); }

bool operator!=(const UTString &a, const char *b) { return !(a == b); }

UTString operator+(const UTString &a, const UTString &b) {
  UTString r;
  r.assignConcat(a, b);
  return r;
}

UTString operator+(const char *a, const UTString &b) {
  UTString r;
  r.assignConcat(a, b);
  return r;
}

UTString operator+(const UTString &a, const char *b) {
  UTString r;
  r.assignConcat(a, b);
  return r;
}

unsigned ut_hash_string(const char *s, unsigned size) {
  if (!s || !size) return 0;
  uint32_t h = 0;
  for (int i = 0; s[i]; ++i) {
    h = (h << 4) + static_cast<unsigned char>(s[i]);
    if (i < 6) continue;
    uint32_t g = h & 0xF0000000u;
    if (g) h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
  }
  return h % size;
}

UTString wrapText(const UTString &text, int width, const char *firstPrefix, const char *nextPrefix, int *breaks) {
  UTString rest = text;
  UTString result(firstPrefix);
  int count = 0;
  if (width) --width;
  int room = width - safe_length(firstPrefix);
  while (rest.length() > 0) {
    const char *r = rest.c_str();
    int last = rest.length() - 1;
    int limit = room < last ? room : last;
    int cut = -1;
    bool newline = false;
    // The last character is never looked at, so a line breaks only at a
    // blank inside the rest.
    for (int i = 0; i < last && !(i >= limit && cut >= 0); ++i) {
      if (r[i] == '\n') {
        cut = i;
        newline = true;
        break;
      }
      if (gen_charclass_blank(static_cast<unsigned char>(r[i]))) cut = i;
    }
    if (cut < 0 || (!newline && rest.length() <= room)) {
      result.append(rest);
      break;
    }
    result.append(r, cut);
    result.append('\n');
    result.append(nextPrefix);
    rest = rest.substr(cut + 1, -1);
    ++count;
    room = width - safe_length(nextPrefix);
  }
  if (breaks) *breaks = count;
  return result;
}

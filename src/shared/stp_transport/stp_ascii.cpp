// The ASCII message body: writers that append named fields to an outgoing
// message, and readers that walk a received body in place, finding fields
// by name within one level and reading a missing field as an empty value.
#include "shared/stp_transport/stp_ascii.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"

namespace {

constexpr char kUnspecifiedArraySize[] = "unspecified stp ascii array size";

bool ends_level(char c) { return c == ']' || c == '}' || c == 0; }

// A quoted string from its opening quote: a backslash pairs with a quote, a
// backslash or an n behind it and otherwise stands alone, so a final
// backslash never swallows the terminator.
const char *skip_quoted(const char *p) {
  ++p;
  for (;;) {
    char c = *p;
    if (!c) return p;
    if (c == '"') return stp_skip_blanks(p + 1);
    if (c == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == 'n'))
      p += 2;
    else
      ++p;
  }
}

// Characters that end a scan, one class per bit, so that the loops below
// test each character once.
enum ScanStop : uint8_t {
  kEndsToken = 1,   // the end of the text, a blank, "]" or "}"
  kInRecord = 2,    // the end of the text, a quote, "[", "{" or "}"
};
struct ScanStops {
  uint8_t of[256];
};
constexpr ScanStops make_scan_stops() {
  ScanStops t{};
  for (unsigned char c : {'\0', ' ', ']', '}'}) t.of[c] |= kEndsToken;
  for (unsigned char c : {'\0', '"', '[', '{', '}'}) t.of[c] |= kInRecord;
  return t;
}
constexpr ScanStops kScanStops = make_scan_stops();

bool stops(char c, ScanStop kind) { return (kScanStops.of[static_cast<unsigned char>(c)] & kind) != 0; }

// A bare token (number, null, word) of at least one character.
const char *skip_token(const char *p) {
  if (*p) ++p;
  while (!stops(*p, kEndsToken)) ++p;
  return stp_skip_blanks(p);
}

const char *word_end(const char *p) {
  while (*p && *p != ' ') ++p;
  return p;
}

}  // namespace

const char *stp_skip_past_colon(const char *p) {
  while (*p && *p != ':') ++p;
  return *p ? stp_skip_blanks(p + 1) : p;
}

// ---- writers ----

// Growth is rare: kept out of line, it leaves the writers' common path
// without a call.
__attribute__((noinline, cold)) void STPMessage::growRoom(int32_t n) { _buffer.grow(n + 4); }

inline char *STPMessage::appendRoom(int32_t n) {
  // A zero word stays behind the text, so it is terminated while it is built.
  if (__builtin_expect(_buffer._limit - _buffer._end < int64_t(n) + 4, 0)) growRoom(n);
  char *at = reinterpret_cast<char *>(_buffer._end);
  _buffer._end += n;
  std::memset(_buffer._end, 0, 4);
  return at;
}

__attribute__((always_inline)) inline void STPMessage::appendBytes(const void *bytes, int32_t n) {
  if (n <= 0) return;
  char *at = appendRoom(n);
  // Most pieces are a blank, a colon or a short number.
  if (n <= 8) {
    const char *from = static_cast<const char *>(bytes);
    for (int32_t i = 0; i < n; ++i) at[i] = from[i];
  } else {
    std::memcpy(at, bytes, static_cast<size_t>(n));
  }
}

// Ends the body the given count of characters before the room last made,
// with the zero word behind the text again.
void STPMessage::giveBackRoom(int32_t unused) {
  _buffer._end -= unused;
  std::memset(_buffer._end, 0, 4);
}

namespace {

// Field names are a few characters: copied as two overlapping words, they
// cost less than a call or a loop.
__attribute__((always_inline)) inline void copy_name(char *at, const char *name, int32_t length) {
  if (length >= 8 && length <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, name, 8);
    std::memcpy(&tail, name + length - 8, 8);
    std::memcpy(at, &head, 8);
    std::memcpy(at + length - 8, &tail, 8);
  } else if (length >= 4 && length < 8) {
    uint32_t head, tail;
    std::memcpy(&head, name, 4);
    std::memcpy(&tail, name + length - 4, 4);
    std::memcpy(at, &head, 4);
    std::memcpy(at + length - 4, &tail, 4);
  } else if (length < 4) {
    for (int32_t i = 0; i < length; ++i) at[i] = name[i];
  } else {
    std::memcpy(at, name, static_cast<size_t>(length));
  }
}

// A name's length as the writers take it: none for a null name, and none for
// one too long to leave room for its value.
int32_t name_length_of(const char *name) {
  const size_t n = name ? std::strlen(name) : 0;
  return n > size_t(INT32_MAX) - 64 ? 0 : static_cast<int32_t>(n);
}

}  // namespace

// The name, a colon and the number in one step: room for the longest form is
// made first and the digits are formatted straight into the body.
void STPMessage::appendHexField(const char *name, int32_t name_length, uint64_t value, bool wide) {
  if (!name || name_length < 0 || name_length > INT32_MAX - 64) name_length = 0;
  const int32_t most = name_length + 1 + (wide ? STP_ASCII_HEX64_MAX : STP_ASCII_HEX32_MAX);
  char *at = appendRoom(most);
  copy_name(at, name, name_length);
  at[name_length] = ':';
  char *digits = at + name_length + 1;
  const int32_t n = wide ? stp_ascii_hex64(digits, value) : stp_ascii_hex32(digits, static_cast<uint32_t>(value));
  giveBackRoom(most - static_cast<int32_t>(digits + n - at));
}

// The name and its colon.
void STPMessage::appendName(const char *name, int32_t name_length) {
  if (!name || name_length < 0 || name_length > INT32_MAX - 64) name_length = 0;
  char *at = appendRoom(name_length + 1);
  copy_name(at, name, name_length);
  at[name_length] = ':';
}

void STPMessage::appendHexItem(uint64_t value, bool wide) {
  const int32_t most = wide ? STP_ASCII_HEX64_MAX : STP_ASCII_HEX32_MAX;
  char *at = appendRoom(most);
  const int32_t n = wide ? stp_ascii_hex64(at, value) : stp_ascii_hex32(at, static_cast<uint32_t>(value));
  giveBackRoom(most - n);
}

void STPMessage::putAsciiWord(const char *text) {
  putAsciiChars(text);
  appendBytes(" ", 1);
}

void STPMessage::putAsciiHex32(const char *name, uint32_t value) { putAsciiHex32(name, name_length_of(name), value); }

void STPMessage::putAsciiHex64(const char *name, uint64_t value) { putAsciiHex64(name, name_length_of(name), value); }

void STPMessage::putAsciiHex32(const char *name, int32_t name_length, uint32_t value) {
  appendHexField(name, name_length, value, false);
}

void STPMessage::putAsciiHex64(const char *name, int32_t name_length, uint64_t value) {
  appendHexField(name, name_length, value, true);
}

void STPMessage::putAsciiString(const char *name, const char *text) {
  putAsciiString(name, name_length_of(name), text);
}

void STPMessage::putAsciiString(const char *name, int32_t name_length, const char *text) {
  appendName(name, name_length);
  putAsciiStringItem(text);
}

char *stp_ascii_escape_into(char *out, const char *text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      *out++ = '\\';
      *out++ = 'n';
    } else {
      if (c == '"' || c == '\\') *out++ = '\\';
      *out++ = c;
    }
  }
  return out;
}

namespace {

size_t escaped_length(const char *text, size_t n) {
  size_t length = n;
  for (size_t i = 0; i < n; ++i) length += text[i] == '\n' || text[i] == '"' || text[i] == '\\';
  return length;
}

}  // namespace

// Escaped straight into the body: room for the quotes and the worst case
// (every character escaped) is made first and what is left given back. A
// text too long for that worst case is measured first instead; one whose
// quoted form a message cannot hold ends the process as any other buffer
// too large does.
void STPMessage::putAsciiStringItem(const char *text) {
  if (!text) {
    appendBytes("null ", 5);
    return;
  }
  const size_t n = std::strlen(text);
  const size_t worst = n <= size_t(INT32_MAX - 64) / 2 ? 2 * n : escaped_length(text, n);
  if (worst > size_t(INT32_MAX - 64)) {
    gen_out_of_memory(worst);
    std::abort();
  }
  const int32_t most = static_cast<int32_t>(worst + 3);
  char *at = appendRoom(most);
  char *out = at;
  *out++ = '"';
  out = stp_ascii_escape_into(out, text, n);
  *out++ = '"';
  *out++ = ' ';
  giveBackRoom(most - static_cast<int32_t>(out - at));
}

void STPMessage::putAsciiWordField(const char *name, const char *word) {
  putAsciiChars(name);
  appendBytes(":", 1);
  putAsciiChars(word);
  appendBytes(" ", 1);
}

void STPMessage::putAsciiRawString(const char *name, const char *text) {
  putAsciiChars(name);
  appendBytes(":", 1);
  putAsciiRawStringItem(text);
}

void STPMessage::putAsciiRawStringItem(const char *text) {
  appendBytes("\"", 1);
  putAsciiChars(text);
  appendBytes("\" ", 2);
}

void STPMessage::beginAsciiArray(const char *name, int32_t count) {
  putAsciiChars(name);
  appendBytes(":", 1);
  beginAsciiArrayItem(count);
}

void STPMessage::beginAsciiArrayItem(int32_t count) {
  if (count >= 0) {
    char digits[STP_ASCII_HEX32_MAX];
    appendBytes("(", 1);
    appendBytes(digits, stp_ascii_hex32(digits, static_cast<uint32_t>(count)));
    appendBytes(")", 1);
  }
  appendBytes("[ ", 2);
}

void STPMessage::endAsciiArray() { appendBytes(" ] ", 3); }

void STPMessage::beginAsciiStruct(const char *name) { beginAsciiStruct(name, name_length_of(name)); }

void STPMessage::beginAsciiStruct(const char *name, int32_t name_length) {
  appendName(name, name_length);
  appendBytes("{ ", 2);
}

void STPMessage::beginAsciiStructItem() { appendBytes("{ ", 2); }

void STPMessage::endAsciiStruct() { appendBytes(" } ", 3); }

void STPMessage::putAsciiHex32Item(uint32_t value) { appendHexItem(value, false); }

void STPMessage::putAsciiHex64Item(uint64_t value) { appendHexItem(value, true); }

void STPMessage::putAsciiChars(const char *text) {
  if (text) appendBytes(text, static_cast<int32_t>(std::strlen(text)));
}

void STPMessage::putAsciiChars(const char *text, int32_t length) {
  if (text && length > 0) appendBytes(text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(length))));
}

void STPMessage::putAsciiText(const char *text, int32_t length) {
  if (text && length > 0) appendBytes(text, length);
}

// ---- readers ----

namespace {

// The open levels of a value being skipped, innermost last: the common few
// in place, a peer's deep nesting on the heap.
class OpenLevels {
 public:
  bool empty() const { return _depth == 0; }
  char back() const { return _depth <= kInPlace ? _inPlace[_depth - 1] : _deeper.back(); }
  void push_back(char c) {
    if (_depth < kInPlace)
      _inPlace[_depth] = c;
    else
      _deeper.push_back(c);
    ++_depth;
  }
  void pop_back() {
    if (_depth > kInPlace) _deeper.pop_back();
    --_depth;
  }

 private:
  static constexpr size_t kInPlace = 32;
  char _inPlace[kInPlace];
  size_t _depth = 0;
  std::string _deeper;
};

}  // namespace

namespace {

// A record or an uncounted array at p that holds no nested level: the
// position behind it, as the general skip below finds it, or null when a
// nested level (or a count) makes the general skip necessary.
const char *skip_flat_level(const char *p) {
  if (*p == '{') {
    p = stp_skip_blanks(p + 1);
    for (;;) {
      while (!stops(*p, kInRecord)) ++p;
      if (*p == '"') {
        p = skip_quoted(p);
      } else if (*p == '}') {
        return stp_skip_blanks(p + 1);
      } else {
        return *p ? nullptr : p;
      }
    }
  }
  p = stp_skip_blanks(p + 1);
  for (;;) {
    const char c = *p;
    if (c == ']') return stp_skip_blanks(p + 1);
    if (c == 0) return p;
    if (c == '(' || c == '{' || c == '[') return nullptr;
    p = c == '"' ? skip_quoted(p) : skip_token(p);
  }
}

}  // namespace

// Nested levels are followed with an explicit stack, so a peer's deep
// nesting costs memory in proportion to its size, never the call stack.
const char *STPMessage::skipAsciiValue(const char *p) {
  // Most values are a bare token, a string, or a level of those.
  if (*p == '"') return skip_quoted(p);
  if (*p && *p != '(' && *p != '{' && *p != '[') return skip_token(p);
  const char *level = p;
  if (*level == '(') {  // a counted array: its count, then the array
    while (*level && *level != ')') ++level;
    if (!*level) return level;
    level = stp_skip_blanks(level + 1);
  }
  if (*level == '{' || *level == '[') {
    if (const char *behind = skip_flat_level(level)) return behind;
  }
  OpenLevels open;
  for (;;) {
    char c = *p;
    if (c == '(') {  // a count; the array itself follows
      while (*p && *p != ')') ++p;
      if (!*p) return p;
      p = stp_skip_blanks(p + 1);
      continue;
    }
    if (c == '{' || c == '[') {
      open.push_back(c);
      p = stp_skip_blanks(p + 1);
    } else if (c == '"') {
      p = skip_quoted(p);
    } else if (c == 0) {
      return p;
    } else {
      p = skip_token(p);
    }
    // Close the levels that end here; stop where the next nested value starts.
    for (;;) {
      if (open.empty()) return p;
      if (open.back() == '{') {
        while (!stops(*p, kInRecord)) ++p;
        if (!*p) return p;
        if (*p != '}') break;
      } else {
        if (!*p) return p;
        if (*p != ']') break;
      }
      open.pop_back();
      p = stp_skip_blanks(p + 1);
    }
  }
}

namespace {

// Behind the colon when the field at p carries exactly this name, else null.
// The name is compared as it goes, so its length is never measured.
const char *behind_name(const char *p, const char *name) {
  while (*name && *p == *name) ++p, ++name;
  return !*name && *p == ':' ? p + 1 : nullptr;
}

}  // namespace

// The field lookup without its last step: the cursor stands at the value,
// and in_order says whether the next-field position is to move behind it.
__attribute__((always_inline)) inline const char *STPMessage::locateField(const char *name, bool *in_order_out) {
  if (!name) name = "";
  const char *p = stp_skip_blanks(_nextField);
  bool in_order = p == stp_skip_blanks(getAsciiCursor());
  if (!in_order) setCursor(p);
  const char *colon_behind = nullptr;
  for (;;) {
    if (ends_level(*p)) return nullptr;
    if ((colon_behind = behind_name(p, name)) != nullptr) break;
    p = skipAsciiValue(stp_skip_past_colon(p));
    in_order = false;
  }
  const char *value = stp_skip_blanks(colon_behind);
  setCursor(value);
  *in_order_out = in_order;
  return value;
}

const char *STPMessage::findAsciiField(const char *name) {
  bool in_order = false;
  const char *value = locateField(name, &in_order);
  if (value && in_order) _nextField = skipAsciiValue(value);
  return value;
}

namespace {

// Whether a record's skip passes every character from..to one by one.
bool plain_in_record(const char *from, const char *to) {
  for (; from < to; ++from)
    if (stops(*from, kInRecord)) return false;
  return true;
}

}  // namespace

// The skip of a level is put off only while a slot is free; looked_from is
// where the lookup that found it started, which lets the enclosing level's
// reach move behind this one when the close has found where it ends.
inline bool STPMessage::deferLevelSkip(const char *value, const char *inside, char closing, const char *looked_from) {
  if (_deferredDepth == kDeferredLevels) return false;
  _finishedValue = nullptr;
  const char *enclosing_from = nullptr;
  if (_deferredDepth) {
    const DeferredLevel &up = _deferred[_deferredDepth - 1];
    // A record's skip passes the name plainly and then skips this value
    // whole, as its own close will have found it.
    if (up.closing == '}' && up.reach == looked_from && plain_in_record(looked_from, value))
      enclosing_from = looked_from;
  }
  DeferredLevel &level = _deferred[_deferredDepth++];
  level.value = value;
  level.reach = inside;
  level.lookedFrom = enclosing_from;
  level.closing = closing;
  return true;
}

namespace {

// Where the skip of a level stops, from a nested value (or any element) at
// p that the inline scan below left to it: the level's closing bracket or
// the end of the text.
__attribute__((noinline)) const char *finish_record_skip(const char *p) {
  for (;;) {
    p = STPMessage::skipAsciiValue(p);
    while (!stops(*p, kInRecord)) ++p;
    if (*p == '}' || !*p) return p;
  }
}

__attribute__((noinline)) const char *finish_array_skip(const char *p) {
  do p = STPMessage::skipAsciiValue(p);
  while (*p && *p != ']');
  return p;
}

}  // namespace

// The skip of a deferred level, going on from its reach as the skip from the
// value would: a record character by character with nested strings and
// levels skipped whole, an array value by value. The level and any left open
// inside it are dropped.
inline const char *STPMessage::finishLevelSkip(int32_t level) {
  DeferredLevel &done = _deferred[level];
  const char *p = done.reach;
  if (done.closing == '}') {
    while (!stops(*p, kInRecord)) ++p;
    if (*p != '}' && *p) p = finish_record_skip(p);
  } else {
    p = stp_skip_blanks(p);
    if (*p != ']' && *p) p = finish_array_skip(p);
  }
  const char *behind = *p ? stp_skip_blanks(p + 1) : p;
  _deferredDepth = level;
  _finishedValue = done.value;
  _finishedBehind = behind;
  if (level > 0 && done.lookedFrom && _deferred[level - 1].reach == done.lookedFrom) _deferred[level - 1].reach = behind;
  return behind;
}

// A number item read from the innermost deferred level's reach: a record's
// skip passes its blanks and digits plainly, an array's skips them as one
// token; either way a token ending right behind the digits keeps the skip
// where the read ends.
inline void STPMessage::noteNumberItem(const char *from, const char *end) {
  DeferredLevel &top = _deferred[_deferredDepth - 1];
  if (top.reach == from && stops(*end, kEndsToken)) top.reach = end;
}

// A field read in order from the innermost deferred record's reach, whose
// value the skip passes plainly or skips whole to next: the name must be
// plain too.
inline void STPMessage::noteInOrderField(const char *from, const char *value, const char *next) {
  DeferredLevel &top = _deferred[_deferredDepth - 1];
  if (top.reach == from && top.closing == '}' && plain_in_record(from, value)) top.reach = next;
}

// A number read where the lookup found it. When digits were read, the value
// is a bare token whose first characters the number took, none of which ends
// a token; the token's end therefore lies at or behind the number's end, and
// the scan for it starts there instead of at the value a second time.
__attribute__((always_inline)) inline int64_t STPMessage::getNumberField(const char *name) {
  const char *from = _nextField;
  bool in_order = false;
  const char *value = locateField(name, &in_order);
  if (!value) return 0;
  const char *number_end = value;
  uint64_t number = 0;
  if (!stp_ascii_parse_number(number_end, &number)) {
    number_end = value;
    number = 0;
  }
  setCursor(number_end);
  if (in_order) {
    if (number_end > value) {
      const char *end = number_end;
      while (!stops(*end, kEndsToken)) ++end;
      _nextField = stp_skip_blanks(end);
      // Number characters are plain to a record's skip; a longer token may not be.
      if (_deferredDepth && end == number_end) noteInOrderField(from, value, _nextField);
    } else {
      _nextField = skipAsciiValue(value);
    }
  }
  return static_cast<int64_t>(number);
}

// Digits accumulate modulo 2^64, whose low half is the sum modulo 2^32.
int32_t STPMessage::getAsciiInt32(const char *name) {
  return static_cast<int32_t>(static_cast<uint32_t>(getNumberField(name)));
}

int64_t STPMessage::getAsciiInt64(const char *name) { return getNumberField(name); }

// A string read where the lookup found it. A quoted string ends at the same
// quote for the reader and for the skip (a backslash pairs with the
// character behind it in one and only with a quote, backslash or n in the
// other, which differ only on characters that end nothing), and null is a
// one-word token; either way the next field begins behind the read. Any
// other value is skipped as the lookup would.
char *STPMessage::getAsciiString(const char *name) {
  const char *from = _nextField;
  bool in_order = false;
  const char *value = locateField(name, &in_order);
  if (!value) return nullptr;
  char *text = parseAsciiString();
  if (in_order) {
    const char *read_to = getAsciiCursor();
    if (read_to != value) {
      _nextField = stp_skip_blanks(read_to);
      if (_deferredDepth) noteInOrderField(from, value, _nextField);
    } else {
      _nextField = skipAsciiValue(value);
    }
  }
  return text;
}

// Digits accumulate modulo 2^64, whose low half is the sum modulo 2^32.
int32_t STPMessage::parseAsciiInt32() { return static_cast<int32_t>(static_cast<uint32_t>(readNumberItem())); }

int64_t STPMessage::parseAsciiInt64() { return readNumberItem(); }

inline int64_t STPMessage::readNumberItem() {
  const char *from = getAsciiCursor();
  const char *value = stp_skip_blanks(from);
  const char *end = value;
  uint64_t number = 0;
  if (!stp_ascii_parse_number(end, &number)) {
    setCursor(value);
    return 0;
  }
  setCursor(end);
  if (_deferredDepth) noteNumberItem(from, end);
  return static_cast<int64_t>(number);
}

char *STPMessage::parseAsciiString() {
  const char *p = stp_skip_blanks(getAsciiCursor());
  if (*p != '"') {
    if (std::strncmp(p, "null ", 5) == 0) setCursor(p + 5);
    return nullptr;
  }
  const char *begin = p + 1;
  const char *end = begin;
  bool escaped = false;
  while (*end && *end != '"') {
    if (*end == '\\') {
      escaped = true;
      if (end[1]) ++end;  // the pair never includes the terminator
    }
    ++end;
  }
  size_t n = static_cast<size_t>(end - begin);
  char *out = static_cast<char *>(gen_alloc_hook(n + 1, 1));
  if (!escaped) {
    std::memcpy(out, begin, n);
  } else {
    char *o = out;
    for (const char *r = begin; r < end; ++r) {
      if (*r == '\\' && r + 1 < end) {
        ++r;
        *o++ = *r == 'n' ? '\n' : *r;
      } else {
        *o++ = *r;
      }
    }
  }
  setCursor(*end ? end + 1 : end);
  return out;
}

const char *STPMessage::getAsciiWord(const char *name, int32_t *length) {
  const char *value = findAsciiField(name);
  if (!value) {
    if (length) *length = 0;
    return "";
  }
  const char *end = word_end(value);
  if (length) *length = static_cast<int32_t>(end - value);
  const char *next = stp_skip_blanks(end);
  setCursor(next);
  _nextField = next;
  return value;
}

// The text between a quote at value and the next quote, escapes left as
// they stand; cursor and next-field position move behind the closing quote
// and its blanks. Anything but a quote gives the empty text.
const char *STPMessage::takeQuoted(const char *value, int32_t *length) {
  if (!value || *value != '"') {
    if (length) *length = 0;
    return "";
  }
  const char *begin = value + 1;
  const char *end = begin;
  while (*end && *end != '"') ++end;
  if (length) *length = static_cast<int32_t>(end - begin);
  const char *next = stp_skip_blanks(*end ? end + 1 : end);
  setCursor(next);
  _nextField = next;
  return begin;
}

const char *STPMessage::getAsciiQuoted(const char *name, int32_t *length) {
  return takeQuoted(findAsciiField(name), length);
}

const char *STPMessage::readAsciiQuoted(int32_t *length) { return takeQuoted(stp_skip_blanks(getAsciiCursor()), length); }

const char *STPMessage::readAsciiWord(int32_t *length) {
  const char *word = peekAsciiName(length);
  setCursor(_nextField);
  return word;
}

const char *STPMessage::peekAsciiName(int32_t *length) {
  const char *word = stp_skip_blanks(getAsciiCursor());
  const char *end = word_end(word);
  if (length) *length = static_cast<int32_t>(end - word);
  _nextField = stp_skip_blanks(end);
  return word;
}

int32_t STPMessage::openArrayAt(const char *value, const char **bracket) {
  *bracket = nullptr;
  const char *end_of_text = terminator();
  if (value && *value == '(') {
    char *after = nullptr;
    // The count is a signed 32-bit value: 0x80000000 and above are negative
    // and mean no elements, before any bound is applied.
    int32_t count = static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(value + 1, &after, 0)));
    if (count < 0) count = 0;
    // A peer's count never exceeds the bytes left behind it, so that the
    // caller's element loop stays in proportion to the message.
    int64_t left = end_of_text - value;
    if (left < 0) left = 0;
    if (int64_t(count) > left) count = static_cast<int32_t>(left);
    const char *p = stp_skip_blanks(after);
    // The count's characters hold no ")", so a ")" here is the one the skip
    // of the value stops at, and both go on to the same "[".
    const bool closed = *p == ')';
    if (*p) ++p;  // the ")"
    p = stp_skip_blanks(p);
    if (*p == '[') {
      setCursor(p + 1);
      _nextField = p + 1;
      if (closed) *bracket = p;
    } else {
      setCursor(end_of_text);
      _nextField = end_of_text;
    }
    return count;
  }
  if (value && *value == '[') {
    if (*stp_skip_blanks(value + 1) != ']') gen_warning(kUnspecifiedArraySize);
    setCursor(value + 1);
    _nextField = value + 1;
    *bracket = value;
    return 0;
  }
  setCursor(end_of_text);
  _nextField = end_of_text;
  return 0;
}

int32_t STPMessage::openAsciiArray(const char **saved, const char *name) {
  const char *from = _nextField;
  bool in_order = false;
  const char *value = locateField(name, &in_order);
  const char *outer = _nextField;
  const char *bracket = nullptr;
  const int32_t count = openArrayAt(value, &bracket);
  if (!value || !in_order) {
    *saved = outer;
  } else if (bracket && deferLevelSkip(value, bracket + 1, ']', from)) {
    *saved = value;
  } else {
    *saved = skipAsciiValue(value);
  }
  return count;
}

int32_t STPMessage::openAsciiArrayItem(const char **saved) {
  *saved = _nextField;
  const char *bracket = nullptr;
  return openArrayAt(stp_skip_blanks(getAsciiCursor()), &bracket);
}

// Skips what the caller left unread of a level (elements, or named fields)
// up to its closing bracket; the enclosing level then reads on from saved.
void STPMessage::closeLevel(const char *saved, char closing) {
  const char *next = saved;
  for (int32_t level = _deferredDepth; level-- > 0;) {
    if (_deferred[level].value == saved) {
      next = finishLevelSkip(level);
      break;
    }
  }
  if (saved && saved == _finishedValue) next = _finishedBehind;
  const char *p = stp_skip_blanks(getAsciiCursor());
  while (*p != closing) {
    if (!*p) {
      setCursor(terminator());
      _nextField = next;
      return;
    }
    p = skipAsciiValue(closing == '}' ? stp_skip_past_colon(p) : p);
  }
  setCursor(p + 1);
  _nextField = next;
}

void STPMessage::closeAsciiArray(const char *saved) { closeLevel(saved, ']'); }

// A record is entered behind its brace; anything else reads as an empty
// record at the terminating zero bytes.
void STPMessage::enterRecordAt(const char *value) {
  const char *inside = value && *value == '{' ? value + 1 : terminator();
  setCursor(inside);
  _nextField = inside;
}

void STPMessage::openAsciiStruct(const char **saved, const char *name) {
  const char *from = _nextField;
  bool in_order = false;
  const char *value = locateField(name, &in_order);
  if (!value || !in_order) {
    *saved = _nextField;
  } else if (*value == '{' && deferLevelSkip(value, value + 1, '}', from)) {
    *saved = value;
  } else {
    *saved = skipAsciiValue(value);
  }
  enterRecordAt(value);
}

void STPMessage::openAsciiStructItem(const char **saved) {
  *saved = _nextField;
  enterRecordAt(stp_skip_blanks(getAsciiCursor()));
}

void STPMessage::closeAsciiStruct(const char *saved) { closeLevel(saved, '}'); }

void STPMessage::enterAsciiStruct() {
  const char *p = stp_skip_blanks(getAsciiCursor());
  if (*p != '{') return;
  setCursor(p + 1);
  _nextField = p + 1;
}

const char *STPMessage::nextAsciiField(const char **name) {
  const char *p = stp_skip_blanks(_nextField);
  setCursor(p);
  const char *colon = p;
  while (!ends_level(*colon) && *colon != ':') ++colon;
  if (ends_level(*p) || *colon != ':') {
    if (name) *name = nullptr;
    return nullptr;
  }
  if (name) *name = p;
  const char *value = stp_skip_blanks(colon + 1);
  setCursor(value);
  _nextField = skipAsciiValue(value);
  return value;
}

const char *STPMessage::nextAsciiItem() {
  const char *p = stp_skip_blanks(_nextField);
  setCursor(p);
  if (ends_level(*p)) return nullptr;
  _nextField = skipAsciiValue(p);
  return p;
}

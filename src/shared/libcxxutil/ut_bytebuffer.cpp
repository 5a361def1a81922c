#include "shared/libcxxutil/ut_bytebuffer.h"

#include <cstdlib>
#include <cstring>

#include "shared/gen_mem.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the wire format is host order, and its conversions take the low-order bytes first");

namespace {

// Room added beyond the request when storage is first created.
constexpr int kFirstGrowth = 14;

int64_t align_up(int64_t offset, int align) { return (offset + (align - 1)) & ~static_cast<int64_t>(align - 1); }

// Arrays of 16-bit elements align to 2, of 32- and 64-bit elements to 4.
int array_alignment(int width) { return width == 2 ? 2 : (width == 4 || width == 8) ? 4 : 1; }

uint16_t load16(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

uint64_t join_words(uint32_t first, uint32_t second, bool low_first) {
  return low_first ? (uint64_t(second) << 32 | first) : (uint64_t(first) << 32 | second);
}

// Offsets are signed 32-bit by interface; a buffer that would outgrow them
// is an allocation that cannot be satisfied.
[[noreturn]] void too_large(int64_t size) {
  gen_out_of_memory(static_cast<size_t>(size));
  std::abort();
}

// One stored element of width s becomes one of width w: zero extension when
// widening, the low-order part when narrowing, zero when the widths make no
// sense together.
void convert_element(const uint8_t *src, int s, uint8_t *dst, int w, bool low_first) {
  std::memset(dst, 0, static_cast<size_t>(w));
  if (s == w) {
    if (w == 8) {
      uint64_t v = join_words(load32(src), load32(src + 4), low_first);
      std::memcpy(dst, &v, sizeof v);
    } else if (w == 1 || w == 2 || w == 4) {
      std::memcpy(dst, src, static_cast<size_t>(w));
    }
  } else if (w > s && (s == 1 || s == 2 || s == 4)) {
    std::memcpy(dst, src, static_cast<size_t>(s));
  } else if (w < s && (w == 1 || w == 2 || w == 4)) {
    std::memcpy(dst, src, static_cast<size_t>(w));
  }
}

// Runs read on an offset that starts at the cursor and then moves the
// cursor to where read left the offset (also when read answers nothing).
template <class Read>
auto at_cursor(UTByteBuffer *buffer, Read read) {
  struct MoveCursor {
    UTByteBuffer *buffer;
    int offset;
    ~MoveCursor() { buffer->_read = buffer->_start + offset; }
  } cursor{buffer, buffer->readOffset()};
  return read(cursor.offset);
}

}  // namespace

UTByteBuffer::UTByteBuffer()
    : _start(nullptr),
      _read(nullptr),
      _end(nullptr),
      _limit(nullptr),
      _tagged_format(0),
      _pending_cr(0),
      _read_failed(0) {}

UTByteBuffer::UTByteBuffer(int capacity) : UTByteBuffer() {
  if (capacity <= 0) return;
  _start = static_cast<uint8_t *>(gen_alloc_hook(1, static_cast<size_t>(capacity)));
  _read = _end = _start;
  _limit = _start + capacity;
}

UTByteBuffer::UTByteBuffer(const void *bytes, int n) : UTByteBuffer() {
  if (!bytes || n <= 0) return;
  _start = static_cast<uint8_t *>(gen_memdup(bytes, static_cast<size_t>(n)));
  _read = _start;
  _end = _limit = _start + n;
}

UTByteBuffer::~UTByteBuffer() { gen_free_hook(_start); }

// Out of line, so that the inline offset setter stays a few instructions.
void UTByteBuffer::growTo(int offset) { grow(offset - capacity()); }

int UTByteBuffer::skipRead(int count) {
  int previous = readOffset();
  int64_t at = int64_t(previous) + count;
  if (at < 0) at = 0;
  if (at > dataLength()) at = dataLength();
  _read = _start + at;
  return previous;
}

void UTByteBuffer::setReadLimit(int count) {
  if (count < 0) count = 0;
  int64_t end = int64_t(readOffset()) + count;
  if (end > capacity()) end = capacity();
  _end = _start + end;
}

void UTByteBuffer::setReadFromEnd(int count) {
  if (count < 0) count = 0;
  int64_t at = int64_t(dataLength()) - count;
  _read = _start + (at < 0 ? 0 : at);
}

uint8_t *UTByteBuffer::grow(int count) {
  if (count < 0) count = 0;
  int64_t old_capacity = capacity();
  int64_t new_capacity = old_capacity == 0 ? int64_t(count) + kFirstGrowth : 2 * old_capacity + count;
  if (new_capacity > INT32_MAX) too_large(new_capacity);
  int read = readOffset();
  int end = dataLength();
  uint8_t *storage;
  if (!_start) {
    storage = static_cast<uint8_t *>(gen_alloc_hook(1, static_cast<size_t>(new_capacity)));
  } else {
    storage = static_cast<uint8_t *>(gen_realloc_hook(_start, new_capacity));
    if (storage) std::memset(storage + old_capacity, 0, static_cast<size_t>(new_capacity - old_capacity));
  }
  if (!storage) too_large(new_capacity);
  _start = storage;
  _read = storage + read;
  _end = storage + end;
  _limit = storage + new_capacity;
  return _end;
}

// Every append reserves its worst case (alignment included) in one step, so
// the capacity at least doubles whenever it grows.
void UTByteBuffer::reserve(int64_t worst) {
  if (int64_t(dataLength()) + worst <= capacity()) return;
  if (worst > INT32_MAX) too_large(worst);
  grow(static_cast<int>(worst));
}

void UTByteBuffer::putInt8(uint32_t v) {
  reserve(1);
  *_end++ = static_cast<uint8_t>(v);
}

void UTByteBuffer::putInt16(uint32_t v) {
  reserve(3);
  uint8_t *at = _start + align_up(dataLength(), 2);
  uint16_t half = static_cast<uint16_t>(v);
  std::memcpy(at, &half, sizeof half);
  _end = at + 2;
}

void UTByteBuffer::putInt32(uint32_t v) {
  reserve(7);
  uint8_t *at = _start + align_up(dataLength(), 4);
  store32(at, v);
  _end = at + 4;
}

void UTByteBuffer::putInt64(uint64_t v) {
  uint32_t low = static_cast<uint32_t>(v);
  uint32_t high = static_cast<uint32_t>(v >> 32);
  putInt32(_tagged_format ? low : high);
  putInt32(_tagged_format ? high : low);
}

void UTByteBuffer::putFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putInt32(bits);
}

void UTByteBuffer::putDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putInt64(bits);
}

void UTByteBuffer::putChars(const char *s) {
  if (!s) return;
  size_t n = std::strlen(s);
  if (!n) return;
  reserve(static_cast<int64_t>(n));
  std::memcpy(_end, s, n);
  _end += n;
}

void UTByteBuffer::putString(const char *s) {
  if (!s) {
    putInt32(0);
    return;
  }
  size_t stored = std::strlen(s) + 1;
  if (stored > INT32_MAX) too_large(static_cast<int64_t>(stored));
  putInt32(static_cast<uint32_t>(stored));
  reserve(static_cast<int64_t>(stored));
  std::memcpy(_end, s, stored);
  _end += stored;
}

void UTByteBuffer::putArray(const void *elements, int count, int width) {
  if (_tagged_format) putInt8(static_cast<uint32_t>(width));
  writeArray(elements, count, width);
}

void UTByteBuffer::writeArray(const void *elements, int count, int width) {
  if (count <= 0 || width <= 0) return;
  int64_t bytes = int64_t(count) * width;
  reserve(bytes + width - 1);
  uint8_t *at = _start + align_up(dataLength(), array_alignment(width));
  const uint8_t *src = static_cast<const uint8_t *>(elements);
  bool known = width == 1 || width == 2 || width == 4 || width == 8;
  if (!src || !known) {
    std::memset(at, 0, static_cast<size_t>(bytes));
  } else if (width == 8 && !_tagged_format) {
    for (int i = 0; i < count; ++i) {
      uint64_t v;
      std::memcpy(&v, src + 8 * i, sizeof v);
      store32(at + 8 * i, static_cast<uint32_t>(v >> 32));
      store32(at + 8 * i + 4, static_cast<uint32_t>(v));
    }
  } else {
    std::memcpy(at, src, static_cast<size_t>(bytes));
  }
  _end = at + bytes;
}

void UTByteBuffer::putCountedArray(const void *elements, int count, int width) {
  putInt32(static_cast<uint32_t>(count));
  putArray(elements, count, width);
}

int UTByteBuffer::putInt32At(int &offset, uint32_t v) {
  int64_t at = align_up(offset < 0 ? 0 : offset, 4);
  if (at + 4 > capacity()) {
    if (at + 4 > INT32_MAX) too_large(at + 4);
    grow(static_cast<int>(at + 4 - capacity()));
  }
  store32(_start + at, v);
  offset = static_cast<int>(at + 4);
  return offset;
}

void UTByteBuffer::putInt64At(int &offset, uint64_t v) {
  uint32_t low = static_cast<uint32_t>(v);
  uint32_t high = static_cast<uint32_t>(v >> 32);
  putInt32At(offset, _tagged_format ? low : high);
  putInt32At(offset, _tagged_format ? high : low);
}

void UTByteBuffer::putArrayAt(int &offset, const void *elements, int count, int width) {
  int saved = setWriteOffset(offset);
  putArray(elements, count, width);
  offset = dataLength();
  setWriteOffset(saved);
}

// Aligns the offset and answers how many bytes lie between it and the data
// end; an offset that is outside the data (or lands past it) is put at the
// data end with nothing to read.
int UTByteBuffer::readableAt(int &offset, int align) {
  int length = dataLength();
  if (offset < 0 || offset >= length) {
    offset = length;
    return 0;
  }
  int64_t at = align_up(offset, align);
  if (at >= length) {
    offset = length;
    return 0;
  }
  offset = static_cast<int>(at);
  return length - offset;
}

uint8_t UTByteBuffer::getInt8At(int &offset) {
  if (readableAt(offset, 1) < 1) {
    _read_failed = 1;
    return 0;
  }
  return _start[offset++];
}

uint16_t UTByteBuffer::getInt16At(int &offset) {
  int left = readableAt(offset, 2);
  if (left >= 2) {
    uint16_t v = load16(_start + offset);
    offset += 2;
    return v;
  }
  uint16_t v = left == 1 ? _start[offset] : 0;
  offset = dataLength();
  _read_failed = 1;
  return v;
}

uint32_t UTByteBuffer::read32At(int &offset) {
  int left = readableAt(offset, 4);
  if (left >= 4) {
    uint32_t v = load32(_start + offset);
    offset += 4;
    return v;
  }
  // A short tail gives what a narrower value would have read there.
  uint32_t v = left == 2 ? load16(_start + offset) : left == 1 ? _start[offset] : 0;
  offset = dataLength();
  _read_failed = 1;
  return v;
}

uint32_t UTByteBuffer::getInt32At(int &offset) { return read32At(offset); }

uint64_t UTByteBuffer::getInt64At(int &offset) {
  uint32_t first = read32At(offset);
  uint32_t second = read32At(offset);
  return join_words(first, second, _tagged_format != 0);
}

float UTByteBuffer::getFloatAt(int &offset) {
  uint32_t bits = read32At(offset);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double UTByteBuffer::getDoubleAt(int &offset) {
  uint64_t bits = getInt64At(offset);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The stored length is the peer's word: it is believed only when that many
// bytes are there.
const char *UTByteBuffer::stringAt(int &offset, uint32_t *length) {
  uint32_t stored = read32At(offset);
  if (stored == 0) return nullptr;
  int left = offset < dataLength() ? dataLength() - offset : 0;
  if (stored > static_cast<uint32_t>(left)) {
    offset = dataLength();
    _read_failed = 1;
    return nullptr;
  }
  const char *text = reinterpret_cast<const char *>(_start + offset);
  offset += static_cast<int>(stored);
  *length = stored;
  return text;
}

char *UTByteBuffer::getStringAt(int &offset) {
  uint32_t length = 0;
  const char *text = stringAt(offset, &length);
  if (!text) return nullptr;
  char *copy = static_cast<char *>(gen_alloc_hook(size_t(length) + 1, 1));
  std::memcpy(copy, text, length);
  return copy;
}

// A string handed out in place must end inside its own stored bytes, or its
// reader would run on into whatever follows.
const char *UTByteBuffer::getStringInPlaceAt(int &offset) {
  uint32_t length = 0;
  const char *text = stringAt(offset, &length);
  if (text && !std::memchr(text, 0, length)) {
    _read_failed = 1;
    return nullptr;
  }
  return text;
}

void UTByteBuffer::getArrayAt(int &offset, void *out, int count, int width) {
  if (count < 0) count = 0;
  if (width < 0) width = 0;
  int stored = _tagged_format ? getInt8At(offset) : width;
  int left = readableAt(offset, array_alignment(stored));
  int64_t need = int64_t(count) * stored;
  bool whole = need <= left;
  int64_t present = whole ? count : (stored ? left / stored : 0);
  uint8_t *dst = static_cast<uint8_t *>(out);
  if (dst) {
    const uint8_t *src = _start + offset;
    bool low_first = _tagged_format != 0;
    if (stored == width && (width == 1 || width == 2 || width == 4 || (width == 8 && low_first))) {
      if (present) std::memcpy(dst, src, static_cast<size_t>(present * width));
    } else {
      for (int64_t i = 0; i < present; ++i) convert_element(src + i * stored, stored, dst + i * width, width, low_first);
    }
    std::memset(dst + present * width, 0, static_cast<size_t>((count - present) * width));
  }
  if (whole) {
    offset += static_cast<int>(need);
  } else {
    offset = dataLength();
    _read_failed = 1;
  }
}

// The peer's count is believed only as far as the bytes behind it can hold
// elements, so one packet cannot ask for an allocation that ends the program.
void *UTByteBuffer::countedArrayAt(int &offset, int &count, int width) {
  if (width < 0) width = 0;
  int32_t n = static_cast<int32_t>(read32At(offset));
  if (n < 0) {
    count = 0;
    offset = dataLength();
    _read_failed = 1;
    return nullptr;
  }
  int length = dataLength();
  int64_t at = offset;
  int stored = width;
  if (_tagged_format) {
    stored = at < length ? _start[at] : 0;
    ++at;
  }
  at = align_up(at, array_alignment(stored));
  int64_t left = at < length ? length - at : 0;
  int64_t fit = stored ? left / stored : 0;
  bool cut = n > fit;
  if (cut) n = static_cast<int32_t>(fit);
  void *block = n ? gen_alloc_hook(static_cast<size_t>(n), static_cast<size_t>(width)) : nullptr;
  getArrayAt(offset, block, n, width);
  if (cut) {
    offset = length;
    _read_failed = 1;
  }
  count = n;
  return block;
}

void *UTByteBuffer::getCountedArrayAt(int &offset, int &count, int width) {
  return countedArrayAt(offset, count, width);
}

// The cursor forms are the offset forms on the read offset: each runs its
// offset form there and leaves the cursor where that left the offset.
uint8_t UTByteBuffer::getInt8() {
  return at_cursor(this, [this](int &offset) { return getInt8At(offset); });
}

uint16_t UTByteBuffer::getInt16() {
  return at_cursor(this, [this](int &offset) { return getInt16At(offset); });
}

uint32_t UTByteBuffer::getInt32() {
  return at_cursor(this, [this](int &offset) { return read32At(offset); });
}

uint64_t UTByteBuffer::getInt64() {
  return at_cursor(this, [this](int &offset) { return getInt64At(offset); });
}

float UTByteBuffer::getFloat() {
  return at_cursor(this, [this](int &offset) { return getFloatAt(offset); });
}

double UTByteBuffer::getDouble() {
  return at_cursor(this, [this](int &offset) { return getDoubleAt(offset); });
}

char *UTByteBuffer::getString() {
  return at_cursor(this, [this](int &offset) { return getStringAt(offset); });
}

const char *UTByteBuffer::getStringInPlace() {
  return at_cursor(this, [this](int &offset) { return getStringInPlaceAt(offset); });
}

void UTByteBuffer::getArray(void *out, int count, int width) {
  at_cursor(this, [&](int &offset) { getArrayAt(offset, out, count, width); });
}

void *UTByteBuffer::getCountedArray(int &count, int width) {
  return at_cursor(this, [&](int &offset) { return countedArrayAt(offset, count, width); });
}

int UTByteBuffer::appendText(const void *bytes, int n) {
  int from = dataLength();
  putArray(bytes, n, 1);
  return crlfToLf(from);
}

// A CR at the very end may still meet its LF in the next piece of text: it
// is written out (so the data is complete) and remembered in _pending_cr,
// and the next call starts one byte early, on that CR.
int UTByteBuffer::crlfToLf(int offset) {
  int length = dataLength();
  if (offset < 0) offset = 0;
  if (offset > length) offset = length;
  bool pending = _pending_cr != 0;
  int out = offset;
  if (pending) {
    if (out > 0) --out;
    else pending = false;
  }
  for (int in = offset; in < length; ++in) {
    uint8_t b = _start[in];
    if (!pending) {
      if (b == '\r') pending = true;
      else _start[out++] = b;
    } else if (b == '\n') {
      _start[out++] = '\n';
      pending = false;
    } else if (b == '\r') {
      _start[out++] = '\r';
    } else {
      _start[out++] = '\r';
      _start[out++] = b;
      pending = false;
    }
  }
  if (pending) _start[out++] = '\r';
  _pending_cr = pending;
  _end = _start + out;
  return out;
}

int UTByteBuffer::lfToCrlf(int offset) {
  int length = dataLength();
  if (offset < 0) offset = 0;
  if (offset > length) offset = length;
  int lfs = 0;
  for (int i = offset; i < length; ++i) lfs += _start[i] == '\n';
  if (!lfs) return length;
  if (int64_t(length) + lfs > capacity()) grow(lfs);
  int out = length + lfs;
  for (int in = length - 1; in >= offset; --in) {
    uint8_t b = _start[in];
    _start[--out] = b;
    if (b == '\n') _start[--out] = '\r';
  }
  _end = _start + length + lfs;
  return length + lfs;
}

char *UTByteBuffer::getLine(bool partial) {
  int from = readOffset();
  int length = dataLength();
  if (from >= length) return nullptr;
  for (int i = from; i < length; ++i) {
    if (_start[i] == '\n' || _start[i] == 0) {
      char *line = gen_strndup(reinterpret_cast<const char *>(_start + from), i - from);
      _read = _start + i + 1;
      return line;
    }
  }
  if (!partial) return nullptr;
  char *line = gen_strndup(reinterpret_cast<const char *>(_start + from), length - from);
  _read = _end;
  return line;
}

void UTByteBuffer::discardRead() {
  int dropped = readOffset();
  if (dropped <= 0) return;
  std::memmove(_start, _read, static_cast<size_t>(capacity() - dropped));
  _read = _start;
  _end = dropped > dataLength() ? _start : _end - dropped;
}

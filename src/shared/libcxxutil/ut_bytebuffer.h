// The growable byte buffer under all binary encoding: every message of the
// transport is built in one and decoded from one, so its alignment, widths
// and word orders are a wire format. It also collects child-process output
// as text (CR LF becomes LF) and hands it back line by line.
//
// Values are in host byte order. 16-bit values are aligned to 2 and wider
// ones to 4, counted from the start of the buffer. With the format flag set,
// arrays carry a leading width byte and 64-bit values travel as two 32-bit
// words low word first (high word first while the flag is clear).
//
// Reads never pass the data end: a short read gives zeros (or null), leaves
// the cursor or offset at the data end and marks the buffer's read as
// failed, which the decoder of a peer's packet can test once at the end.
#pragma once

#include <cstdint>

class UTByteBuffer {
 public:
  UTByteBuffer();
  explicit UTByteBuffer(int capacity);      // a writer: capacity zero bytes
  UTByteBuffer(const void *bytes, int n);   // a reader over a private copy
  ~UTByteBuffer();
  UTByteBuffer(const UTByteBuffer &) = delete;
  UTByteBuffer &operator=(const UTByteBuffer &) = delete;

  int readOffset() const { return static_cast<int>(_read - _start); }
  int dataLength() const { return static_cast<int>(_end - _start); }
  int capacity() const { return static_cast<int>(_limit - _start); }

  // True once a read has run past the data end; cleared only on request.
  bool readFailed() const { return _read_failed != 0; }
  void clearReadFailed() { _read_failed = 0; }

  // Positions. Each returns the previous read offset or data length. The
  // two setters are inline: every message sets both, and an offset within
  // the capacity needs no more than a store.
  int setReadOffset(int offset) {
    const int previous = readOffset();
    if (offset < 0) offset = 0;
    _read = offset > capacity() ? _end : _start + offset;
    return previous;
  }
  int setWriteOffset(int offset) {
    const int previous = dataLength();
    if (offset < 0) offset = 0;
    if (offset > capacity()) growTo(offset);
    _end = _start + offset;
    return previous;
  }
  int skipRead(int count);
  void setReadLimit(int count);
  void setReadFromEnd(int count);
  uint8_t *grow(int count);  // answers the new data end

  // Appending at the data end.
  void putInt8(uint32_t v);
  void putInt16(uint32_t v);
  void putInt32(uint32_t v);
  void putInt64(uint64_t v);
  void putFloat(float v);
  void putDouble(double v);
  void putChars(const char *s);
  void putString(const char *s);
  void putArray(const void *elements, int count, int width);
  void putCountedArray(const void *elements, int count, int width);

  // Writing at an offset, which is advanced past what was written; the data
  // end does not move.
  int putInt32At(int &offset, uint32_t v);
  void putInt64At(int &offset, uint64_t v);
  void putArrayAt(int &offset, const void *elements, int count, int width);

  // Reading at the cursor.
  uint8_t getInt8();
  uint16_t getInt16();
  uint32_t getInt32();
  uint64_t getInt64();
  float getFloat();
  double getDouble();
  char *getString();               // caller frees through the free hook
  const char *getStringInPlace();  // valid until the buffer grows or dies
  void getArray(void *out, int count, int width);
  void *getCountedArray(int &count, int width);  // caller frees

  // Reading at an offset, which is advanced as the cursor would be; the
  // cursor does not move.
  uint8_t getInt8At(int &offset);
  uint16_t getInt16At(int &offset);
  uint32_t getInt32At(int &offset);
  uint64_t getInt64At(int &offset);
  float getFloatAt(int &offset);
  double getDoubleAt(int &offset);
  char *getStringAt(int &offset);
  const char *getStringInPlaceAt(int &offset);
  void getArrayAt(int &offset, void *out, int count, int width);
  void *getCountedArrayAt(int &offset, int &count, int width);

  // Text.
  int appendText(const void *bytes, int n);
  int crlfToLf(int offset);
  int lfToCrlf(int offset);
  char *getLine(bool partial);  // caller frees; null when no whole line is there
  void discardRead();

  // Open to the owner: the message layer sends the bytes from _start to _end
  // and sets _tagged_format for each message.
  uint8_t *_start;
  uint8_t *_read;
  uint8_t *_end;
  uint8_t *_limit;
  uint8_t _tagged_format;
  uint8_t _pending_cr;
  uint8_t _read_failed;

 private:
  void reserve(int64_t worst);
  void growTo(int offset);
  void writeArray(const void *elements, int count, int width);
  int readableAt(int &offset, int align);
  uint32_t read32At(int &offset);
  const char *stringAt(int &offset, uint32_t *length);
  void *countedArrayAt(int &offset, int &count, int width);
};

// Message words travel in host order; the identity on this platform.
inline uint32_t ut_wire_to_host32(uint32_t v) { return v; }

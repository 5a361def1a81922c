// Writers and readers of the binary tagged body. Readers work in place on
// the received body within the current level's read window; every length a
// peer wrote is checked against what remains of that level.
#include "shared/stp_transport/stp_bmsg.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"

ZOL_KSWITCH(FixOutOfOrderSTPTagFinding, "FixOutOfOrderSTPTagFinding", 1);

namespace {

constexpr char kLengthWarning[] = "findTag: Length is %d\n";
constexpr uint32_t kStringKind = STP_TAG_STRING >> 4;
// ORed into a found tag word, this makes its tag number -1 but keeps kind and length, so later
// scans can still step over the field: 0x00000524 becomes 0xFFFFFF24.
constexpr uint32_t kErasedTag = 0xFFFFFF00u;

// Rounds up to a multiple of four, counted from the start of the body: 5 becomes 8, 8 stays 8.
int32_t align4(int32_t offset) { return (offset + 3) & ~3; }

}  // namespace

// ---- writers ----

void STPMessage::putTagWord(int32_t tag, uint32_t kind) { _buffer.putInt32(stp_tag_word(tag, kind)); }

void STPMessage::putTaggedString(int32_t tag, const char *text) {
  putTagWord(tag, STP_TAG_STRING);
  _buffer.putString(text);
}

// The low four bits of 0x21 give the value length, one byte, so no length word follows; the other
// fixed-size writers work alike.
void STPMessage::putTaggedInt8(int32_t tag, uint8_t value) {
  putTagWord(tag, STP_TAG_INT8);
  _buffer.putInt8(value);
}

void STPMessage::putTaggedInt16(int32_t tag, uint16_t value) {
  putTagWord(tag, STP_TAG_INT16);
  _buffer.putInt16(value);
}

void STPMessage::putTaggedInt32(int32_t tag, uint32_t value) {
  putTagWord(tag, STP_TAG_INT32);
  _buffer.putInt32(value);
}

void STPMessage::putTaggedInt64(int32_t tag, uint64_t value) {
  putTagWord(tag, STP_TAG_INT64);
  _buffer.putInt64(value);
}

void STPMessage::putTaggedFloat(int32_t tag, float value) {
  putTagWord(tag, STP_TAG_FLOAT);
  _buffer.putFloat(value);
}

void STPMessage::putTaggedDouble(int32_t tag, double value) {
  putTagWord(tag, STP_TAG_DOUBLE);
  _buffer.putDouble(value);
}

// Writes zero as a provisional length and hands back the offset just behind it, which the matching
// end call needs to fill in the real one.
void STPMessage::beginTaggedLevel(int32_t *length_position, int32_t tag, uint32_t kind) {
  putTagWord(tag, kind);
  _buffer.putInt32(0);
  *length_position = _buffer.dataLength();
}

void STPMessage::beginTaggedStruct(int32_t *length_position, int32_t tag) {
  beginTaggedLevel(length_position, tag, STP_TAG_STRUCT);
}

// Items carry tag 0; their kind keeps the word non-zero (0x40), so findTag does not take it for
// the end of the level.
void STPMessage::beginTaggedStructItem(int32_t *length_position) {
  beginTaggedLevel(length_position, 0, STP_TAG_STRUCT);
}

// The length counts the bytes written inside, not the padding that the next
// word will add.
void STPMessage::endTaggedStruct(int32_t length_position) {
  // With contents starting at offset 12 and data up to 19, the word at offset 8 receives 7.
  int offset = length_position - 4;
  _buffer.putInt32At(offset, static_cast<uint32_t>(_buffer.dataLength() - length_position));
}

void STPMessage::beginTaggedArray(int32_t *length_position, int32_t tag) {
  beginTaggedLevel(length_position, tag, STP_TAG_ARRAY);
}

void STPMessage::beginTaggedArrayItem(int32_t *length_position) {
  beginTaggedLevel(length_position, 0, STP_TAG_ARRAY);
}

void STPMessage::endTaggedArray(int32_t length_position) { endTaggedStruct(length_position); }

void STPMessage::putTaggedArray(int32_t tag, const void *values, int32_t count, int32_t width) {
  int32_t length_position;
  beginTaggedArray(&length_position, tag);
  _buffer.putArray(values, count, width);
  endTaggedArray(length_position);
}

// The element count travels inside the value, where getTaggedCountedArray reads it back; a reader
// of putTaggedArray has to bring the count itself.
void STPMessage::putTaggedCountedArray(int32_t tag, const void *values, int32_t count, int32_t width) {
  int32_t length_position;
  beginTaggedArray(&length_position, tag);
  _buffer.putCountedArray(values, count, width);
  endTaggedArray(length_position);
}

// ---- readers ----

uint32_t STPMessage::findTag(int32_t tag) {
  uint8_t *start = _buffer._start;
  // A window never reaches past the received body.
  if (_windowEnd > _bodyEnd || _windowEnd < 0) _windowEnd = _bodyEnd;
  if (_windowStart > _windowEnd || _windowStart < 0) _windowStart = _windowEnd;
  // True while the cursor stands at the window start, as it does once the last in-order value has
  // been read in full. Stepping over a field below clears it.
  bool in_order = _buffer._read == start + _windowStart;
  int32_t at = _windowStart;
  _buffer._end = start + _windowEnd;

  // The next aligned word of the level, or false at its end.
  auto next_word = [&](uint32_t *word) {
    int32_t aligned = align4(at);
    // A word needs four bytes: with the window ending at 10 and at = 5, aligned is 8, beyond 6, so
    // the level is over.
    if (aligned > _windowEnd - 4) {
      at = _windowEnd;
      return false;
    }
    std::memcpy(word, start + aligned, sizeof *word);
    at = aligned + 4;
    return true;
  };

  uint32_t w = 0;
  // A zero word ends the level. Tag -1 is what erased fields carry, so it is never searched for.
  while (tag != -1 && next_word(&w) && w != 0) {
    int32_t word_offset = at - 4;
    int32_t len = static_cast<int32_t>(w & 0xf);
    if (!len) {
      uint32_t length_word;
      if (!next_word(&length_word)) break;
      len = static_cast<int32_t>(length_word);
    }
    // A negative length or one beyond the level ends the level: no step
    // backwards, no endless loop, no read outside.
    if (len < 0 || len > _windowEnd - at) {
      if (stp_tag_of(w) == tag && stp_tag_kind(w) != kStringKind) gen_warning(kLengthWarning, len);
      break;
    }
    if (stp_tag_of(w) == tag) {
      if (gen_switch_get(&FixOutOfOrderSTPTagFinding)) {
        uint32_t erased = w | kErasedTag;
        std::memcpy(start + word_offset, &erased, sizeof erased);
      }
      if (stp_tag_kind(w) == kStringKind) {
        // The string reader wants its length word inside the window.
        at -= 4;
        // A text of 5 bytes at offset 12 now starts at 8 with len 9, so its end stays at 17.
        len += 4;
      } else if (len == 0) {
        gen_warning(kLengthWarning, len);
      }
      _buffer._read = start + at;
      _buffer._end = start + at + len;
      // The window start moves on only when nothing was skipped; otherwise the fields passed over
      // would be lost to later lookups.
      if (in_order) _windowStart = at + len;
      return w;
    }
    at += len;
    in_order = false;
  }
  // Not found: the read range is empty, so getters that ignore the result of findTag have no bytes
  // of another field before them.
  _buffer._read = start + at;
  _buffer._end = _buffer._read;
  return 0;
}

void STPMessage::seekTag(int32_t tag) { findTag(tag); }

uint8_t STPMessage::getTaggedInt8(int32_t tag) {
  findTag(tag);
  return _buffer.getInt8();
}

uint16_t STPMessage::getTaggedInt16(int32_t tag) {
  findTag(tag);
  return _buffer.getInt16();
}

uint32_t STPMessage::getTaggedInt32(int32_t tag) {
  findTag(tag);
  return _buffer.getInt32();
}

uint64_t STPMessage::getTaggedInt64(int32_t tag) {
  findTag(tag);
  return _buffer.getInt64();
}

float STPMessage::getTaggedFloat(int32_t tag) {
  findTag(tag);
  return _buffer.getFloat();
}

double STPMessage::getTaggedDouble(int32_t tag) {
  findTag(tag);
  return _buffer.getDouble();
}

char *STPMessage::getTaggedString(int32_t tag) { return findTag(tag) ? _buffer.getString() : nullptr; }

const char *STPMessage::getTaggedStringInPlace(int32_t tag) {
  return findTag(tag) ? _buffer.getStringInPlace() : nullptr;
}

void STPMessage::getTaggedArray(int32_t tag, void *values, int32_t count, int32_t width) {
  findTag(tag);
  uint8_t *value_end = _buffer._end;
  _buffer.getArray(values, count, width);
  // Passes over elements beyond count. After an in-order find this is also the window start, so
  // the next lookup still counts as in order.
  _buffer._read = value_end;
}

void *STPMessage::getTaggedCountedArray(int32_t tag, int32_t *count, int32_t width) {
  *count = 0;
  if (!findTag(tag)) return nullptr;
  uint8_t *value_end = _buffer._end;
  int32_t n = static_cast<int32_t>(_buffer.getInt32());
  // The count is the peer's word: never more elements than the value's
  // remaining bytes can hold (one byte each when widths travel along).
  int64_t left = value_end - _buffer._read;
  // With 12 bytes left and width 4, a count of 100 is cut to 3; in the tagged format the limit
  // would be 12.
  int64_t per_element = _buffer._tagged_format || width < 1 ? 1 : width;
  if (n < 0) n = 0;
  if (n > left / per_element) n = static_cast<int32_t>(left / per_element);
  void *values = nullptr;
  if (n > 0 && width > 0) {
    values = gen_alloc_hook(static_cast<size_t>(n), static_cast<size_t>(width));
    _buffer.getArray(values, n, width);
  } else {
    // An empty array yields null and count 0, just as a missing tag does.
    n = 0;
  }
  _buffer._read = value_end;
  *count = n;
  return values;
}

// The window is saved after findTag, which may already have moved its start behind this level, so
// closing resumes there. A missing tag opens an empty level.
void STPMessage::openTaggedLevel(uint64_t *saved, int32_t tag) {
  findTag(tag);
  *saved = stp_pack_window(_windowStart, _windowEnd);
  _windowStart = _buffer.readOffset();
  _windowEnd = _buffer.dataLength();
}

void STPMessage::openTaggedStruct(uint64_t *saved, int32_t tag) { openTaggedLevel(saved, tag); }

void STPMessage::openTaggedArray(uint64_t *saved, int32_t tag) { openTaggedLevel(saved, tag); }

void STPMessage::openTaggedItem(uint64_t *saved) { openTaggedLevel(saved, 0); }

void STPMessage::closeTaggedStruct(uint64_t saved) {
  // Skips whatever was left unread in the level, and must happen before _windowEnd is overwritten
  // with the outer value. Levels close in reverse order of opening, each with its own saved
  // window.
  _buffer._read = _buffer._start + _windowEnd;
  _windowStart = stp_window_start(saved);
  _windowEnd = stp_window_end(saved);
  _buffer._end = _buffer._start + (_windowEnd >= 0 && _windowEnd <= _bodyEnd ? _windowEnd : _bodyEnd);
}

void STPMessage::closeTaggedArray(uint64_t saved) { closeTaggedStruct(saved); }

#include "services/flash/flashdriver/flashdriver_fieldwriter.h"

#include <cstring>

#include "shared/stp_transport/stp_ascii.h"
#include "shared/stp_transport/stp_message.h"

namespace {

template <typename T>
const T &as(const void *p) {
  return *static_cast<const T *>(p);
}

// A padded name goes in whole words: the zeros behind it land behind the
// text's end, where the next piece or the slack takes them, and are never
// sent. A null name is the empty one, as the message's writers take it.
char *put_name(char *at, const FlashFieldDesc &f) {
  std::memcpy(at, f.padded.text, FLASH_PADDED_NAME_BYTES);
  return at + f.padded.length;
}

// Punctuation of a known length, copied without a call.
template <size_t N>
char *put(char *at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// A 32-bit number as the transport formats it; one below 16 (flags, widths,
// most counts and error numbers) goes in as "0x<d> " in a single store.
char *put_hex32(char *at, uint32_t v) {
  if (v >= 16) return at + stp_ascii_hex32(at, v);
  const uint32_t text = uint32_t('0') | uint32_t('x') << 8 | uint32_t(uint8_t("0123456789abcdef"[v])) << 16 |
                        uint32_t(' ') << 24;
  std::memcpy(at, &text, sizeof text);
  return at + sizeof text;
}

// The longest value a scalar field adds behind its name: a 64-bit number
// inside an address record's braces.
constexpr int32_t kLongestPiece = 3 + STP_ASCII_HEX64_MAX + 3;

}  // namespace

void FlashFieldWriter::flush() {
  if (_used > 0) _message->putAsciiText(_text, _used);
  _used = 0;
}

char *FlashFieldWriter::room(int32_t n) {
  if (_used + n > kCapacity) flush();
  return _text + _used;
}

void FlashFieldWriter::word(const FlashFieldDesc &w) {
  if (!w.padded.padded()) {
    flush();
    _message->putAsciiWord(w.name);
    return;
  }
  advance(put(put_name(room(w.padded.length + 1), w), " "));
}

// "name:{ count:... data:(n)[ e... ] } " as write_record and
// FlashArrayOf::writeAscii put it.
template <typename Element>
void FlashFieldWriter::array(const FlashFieldDesc &f, const FlashArrayOf<Element> &a) {
  const int32_t count = a.data ? a.count : 0;
  const int32_t n = a.data && a.count > 0 ? a.count : 0;
  char *at = put(put_name(room(f.padded.length + kLongestPiece + 2 * STP_ASCII_HEX32_MAX), f), ":{ count:");
  at = put_hex32(at, uint32_t(count));
  at = put(at, "data:");
  if (count >= 0) {
    at = put(at, "(");
    at = put_hex32(at, uint32_t(count));
    at = put(at, ")");
  }
  advance(put(at, "[ "));
  for (int32_t i = 0; i < n; ++i) {
    at = room(STP_ASCII_HEX32_MAX);
    advance(put_hex32(at, uint32_t(int32_t(a.data[i]))));
  }
  advance(put(room(6), " ]  } "));
}

// Arrays, and the fields that go the message's way: names too long to pad,
// texts, and the error and agent records that may hold them.
void FlashFieldWriter::other(const FlashFieldDesc &f, const void *v) {
  if (f.padded.padded()) {
    switch (f.kind) {
      case FF_ARR8: return array(f, as<FlashArray8>(v));
      case FF_ARR16: return array(f, as<FlashArray16>(v));
      case FF_ARR32: return array(f, as<FlashArray32>(v));
      default: break;
    }
  }
  flush();
  flash_field_write(_message, f, v);
}

// Numbers, addresses and null texts go straight into the buffer behind
// their name and colon, with one room check for the longest value such a
// field takes; one switch on the kind both picks the form and hands the
// other fields on. The end of what is gathered stays in a local between
// fields: stores through it could reach the writer itself, so a member
// would be read again after each one.
void FlashFieldWriter::fields(const FlashFieldDesc *fs, int count, const void *const *values) {
  char *const full = _text + kCapacity - kLongestPiece;
  char *end = _text + _used;
  for (int i = 0; i < count; ++i) {
    const FlashFieldDesc &f = fs[i];
    const void *v = values[i];
    if (!f.padded.padded()) {
      advance(end);
      other(f, v);
      end = _text + _used;
      continue;
    }
    if (end + f.padded.length > full) {
      advance(end);
      flush();
      end = _text;
    }
    char *at = put(put_name(end, f), ":");
    switch (f.kind) {
      case FF_U64: at += stp_ascii_hex64(at, as<uint64_t>(v)); break;
      case FF_I32: at = put_hex32(at, uint32_t(as<int32_t>(v))); break;
      case FF_U8: at = put_hex32(at, as<uint8_t>(v)); break;
      case FF_FLAG: at = put_hex32(at, as<uint8_t>(v) ? 1 : 0); break;
      case FF_U16: at = put_hex32(at, as<uint16_t>(v)); break;
      case FF_STR:
        if (as<const char *>(v)) at = nullptr;
        else at = put(at, "null ");
        break;
      case FF_ADDR: {
        const gadr &a = as<gadr>(v);
        at = put(at, "{ ");
        at += stp_ascii_hex64(at, (uint64_t(a.high) << 32) | a.low);
        at = put(at, " } ");
        break;
      }
      default: at = nullptr; break;
    }
    if (at) {
      end = at;
      continue;
    }
    advance(end);
    other(f, v);
    end = _text + _used;
  }
  advance(end);
}

void flash_fields_write(STPMessage *m, const FlashFieldDesc *word, const FlashFieldDesc *fields, int count,
                        const void *const *values) {
  FlashFieldWriter writer(m);
  if (word) writer.word(*word);
  writer.fields(fields, count, values);
}

// Field descriptions of the FlashDriver messages and the one codec that
// writes, reads, traces, clears and releases a field by its kind. The request
// dispatcher and the host-call stubs are both driven by tables of these, so
// every message is encoded the same way.
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_fields.h"

class STPLog;
class STPMessage;

// How a field lives in memory and on the wire.
enum FlashFieldKind : uint8_t {
  FF_U64,    // %lnum%: uint64_t
  FF_I32,    // %num%: int32_t
  FF_U8,     // %num%: uint8_t sent zero-extended
  FF_FLAG,   // %num%: uint8_t, sent as 0 or 1, read as 1 for any non-zero value
  FF_U16,    // %num%: uint16_t, the low 16 bits of the value read
  FF_STR,    // %str%: char * (allocate hook) or null
  FF_ADDR,   // {}: gadr
  FF_ARR8,   // FlashArray8
  FF_ARR16,  // FlashArray16
  FF_ARR32,  // FlashArray32
  FF_EINFO,  // FlashEInfo
  FF_AGENT,  // AgentDescriptor
};

// A name of the tables padded with zero bytes to a fixed width, so that a
// writer copies it in a few whole-word moves instead of byte by byte; longer
// names keep only their length and are copied as they are.
constexpr int32_t FLASH_PADDED_NAME_BYTES = 32;

struct FlashPaddedName {
  char text[FLASH_PADDED_NAME_BYTES] = {};
  int32_t length = 0;
  // A reader matches "name:" in whole words: the words before last_at as
  // they are in text, then the masked word at last_at, which holds the
  // name's last 0 to 7 bytes and the colon.
  int32_t last_at = 0;
  uint64_t last_word = 0;
  uint64_t last_mask = 0;

  constexpr FlashPaddedName() = default;
  constexpr explicit FlashPaddedName(const char *name) {
    while (name && name[length]) ++length;
    for (int32_t i = 0; i < length && i < FLASH_PADDED_NAME_BYTES; ++i) text[i] = name[i];
    if (!padded()) return;
    last_at = length & ~7;
    const int32_t tail = length - last_at;
    for (int32_t i = 0; i < tail; ++i) last_word |= uint64_t(uint8_t(text[last_at + i])) << (8 * i);
    last_word |= uint64_t(':') << (8 * tail);
    last_mask = ~0ull >> (8 * (7 - tail));
  }
  constexpr bool padded() const { return length < FLASH_PADDED_NAME_BYTES; }
};

// The name's length is measured when the table is made, so writing a field
// never measures it again.
struct FlashFieldDesc {
  const char *name = nullptr;
  FlashFieldKind kind = FF_U64;
  int32_t length = 0;
  FlashPaddedName padded;

  constexpr FlashFieldDesc() = default;
  constexpr FlashFieldDesc(const char *field_name, FlashFieldKind field_kind)
      : name(field_name), kind(field_kind), padded(field_name) {
    length = padded.length;
  }
};

// Storage for one field of any kind; the dispatcher keeps its decoded values
// and its handlers' outputs in these.
union FlashFieldValue {
  uint64_t u64;
  int32_t i32;
  uint8_t u8;
  uint16_t u16;
  char *str;
  gadr addr;
  FlashArray8 a8;
  FlashArray16 a16;
  FlashArray32 a32;
  FlashEInfo einfo;
  AgentDescriptor agent;
};

// The codec works on a pointer to the field's in-memory type.
void flash_field_write(STPMessage *message, const FlashFieldDesc &field, const void *value);
void flash_field_read(STPMessage *message, const FlashFieldDesc &field, void *value);
// The same read made through the message's readers alone, one call per name
// and level: the form every field can take, and what the quicker read of the
// written form must match.
void flash_field_read_stepwise(STPMessage *message, const FlashFieldDesc &field, void *value);
void flash_field_trace(STPLog *log, const FlashFieldDesc &field, const void *value);
// Zero, null, empty; an address keeps its value unless asked. Inline: the
// host-call stubs clear every output before each call.
inline void flash_field_clear(const FlashFieldDesc &f, void *v, bool addresses_too) {
  switch (f.kind) {
    case FF_U64: *static_cast<uint64_t *>(v) = 0; break;
    case FF_I32: *static_cast<int32_t *>(v) = 0; break;
    case FF_U8:
    case FF_FLAG: *static_cast<uint8_t *>(v) = 0; break;
    case FF_U16: *static_cast<uint16_t *>(v) = 0; break;
    case FF_STR: *static_cast<char **>(v) = nullptr; break;
    case FF_ADDR:
      if (addresses_too) *static_cast<gadr *>(v) = gadr{0, 0};
      break;
    case FF_ARR8: static_cast<FlashArray8 *>(v)->clear(); break;
    case FF_ARR16: static_cast<FlashArray16 *>(v)->clear(); break;
    case FF_ARR32: static_cast<FlashArray32 *>(v)->clear(); break;
    case FF_EINFO: static_cast<FlashEInfo *>(v)->clear(); break;
    case FF_AGENT: static_cast<AgentDescriptor *>(v)->clear(); break;
  }
}
// Gives back strings and element storage that a reader or a handler made.
void flash_field_release(const FlashFieldDesc &field, void *value);

// The fields as "name:value" separated by ", ", then a newline.
void flash_fields_trace(STPLog *log, const FlashFieldDesc *fields, int count, const void *const *values);

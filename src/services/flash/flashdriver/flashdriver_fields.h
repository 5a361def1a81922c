// Field types of the FlashDriver message group: counted arrays, the error
// record, the agent record of target_run and target addresses, each with its
// ASCII form (written and read inside a record the caller opens) and the form
// it takes in the send and receive logs.
#pragma once

#include <cstdint>

#include "services/flash/gadr/gadr.h"

class STPLog;
class STPMessage;
class UTByteBuffer;

// A counted array of 8-, 16- or 32-bit elements. Storage that a reader makes
// comes from the allocate hook and is given back with release().
template <typename Element>
struct FlashArrayOf {
  int32_t count;
  Element *data;

  void clear() {
    count = 0;
    data = nullptr;
  }
  void release();
  // "{count:0x3 data:0x1, 0x2, 0x3, }"
  void trace(STPLog *log) const;
  // "count" and the counted "data" array, inside an open record.
  void writeAscii(STPMessage *message) const;
  // Inside an open record. The storage holds exactly the elements the array
  // carries, never more than the text could hold, and count is kept within
  // them so no reader of the record steps past what was decoded.
  void readAscii(STPMessage *message);
};

using FlashArray8 = FlashArrayOf<uint8_t>;
using FlashArray16 = FlashArrayOf<int16_t>;
using FlashArray32 = FlashArrayOf<int32_t>;

// The error record of a request or a host call: id 0 means no error.
struct FlashEInfo {
  int32_t id;
  char *str;  // allocate hook, or null

  void clear() {
    id = 0;
    str = nullptr;
  }
  void release();
  // "{id:0x0 str:\"\"}"
  void trace(STPLog *log) const;
  void writeAscii(STPMessage *message) const;
  void readAscii(STPMessage *message);
};

// What the host needs to run an agent program on the target.
struct AgentDescriptor {
  gadr start_addr;
  gadr finish_addr;
  uint32_t agent_size;
  gadr safe_begin;
  uint32_t safe_length;
  uint32_t wait_cycle_begin_off;
  uint32_t wait_cycle_size;
  uint32_t timeout_ms;

  // The numbers only; addresses keep their value.
  void clear();
  void trace(STPLog *log) const;
  void writeAscii(STPMessage *message) const;
  void readAscii(STPMessage *message);
};

// An address inside its open record: one bare 64-bit item.
void writeFlashAddressAscii(STPMessage *message, const gadr &address);
void readFlashAddressAscii(STPMessage *message, gadr *address);
// Sixteen hex digits, high half first, no "0x".
void traceFlashAddress(STPLog *log, const gadr &address);
// Two 32-bit words, low half first; no message of the group uses this form.
void writeFlashAddressBinary(UTByteBuffer *buffer, const gadr &address);
void readFlashAddressBinary(UTByteBuffer *buffer, gadr *address);
// "%x" of the low half, then "%x" of the high half.
void traceFlashAddressPair(STPLog *log, const gadr &address);

// A string in the logs: between double quotes, unescaped, empty for null.
void traceFlashString(STPLog *log, const char *text);

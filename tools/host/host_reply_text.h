// The text of a host call's reply, written straight into one growing buffer
// in the ASCII forms of an STP body, byte for byte as STPMessage's writers
// write them. The host answers every call through it without building a
// message object; a reply packet reserves its header in front of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/stp_transport/stp_ascii.h"

namespace strhost {

class HostReplyText {
 public:
  // Starts a reply packet: the header's room, then an empty body.
  void startPacket();
  // Ends the body as a sent packet ends it (zero bytes to a whole word and
  // a counted zero word) and writes the header of a reply to reply_serial;
  // answers the packet's length.
  size_t finishPacket(int32_t local_rn, int32_t remote_rn, int32_t serial, int32_t reply_serial,
                      int32_t transaction_id, int32_t depth);
  // Forgets the text, keeping the storage.
  void clear() { end_ = begin_; }
  // Gives back the storage once a large array made it grow beyond what
  // ordinary replies need.
  void trim() {
    if (storage_.size() > kKeptCapacity) release();
  }

  const char *data() const { return begin_; }
  size_t size() const { return size_t(end_ - begin_); }

  // name:0x%x, blank
  void hex32(const char *name, size_t name_length, uint32_t v) {
    char *p = field(name, name_length, STP_ASCII_HEX32_MAX);
    end_ = p + stp_ascii_hex32(p, v);
  }
  // name:0x, the high word without leading zeros and the low word as
  // eight digits, blank
  void hex64(const char *name, size_t name_length, uint64_t v) {
    char *p = field(name, name_length, STP_ASCII_HEX64_MAX);
    end_ = p + stp_ascii_hex64(p, v);
  }
  void hex32Item(uint32_t v) {
    char *p = room(STP_ASCII_HEX32_MAX);
    end_ = p + stp_ascii_hex32(p, v);
  }
  // A run of items, with room made for all of them at once.
  void hex32Items(const int32_t *values, size_t n) {
    char *p = room(STP_ASCII_HEX32_MAX * n);
    for (size_t i = 0; i < n; ++i) p += stp_ascii_hex32(p, uint32_t(values[i]));
    end_ = p;
  }
  void hex64Item(uint64_t v) {
    char *p = room(STP_ASCII_HEX64_MAX);
    end_ = p + stp_ascii_hex64(p, v);
  }
  // name:, then null as a blank-ended word, else the quoted text with its
  // newlines, quotes and backslashes escaped, and a blank.
  void string(const char *name, size_t name_length, const char *text);
  // name:{ and the record's close
  void beginStruct(const char *name, size_t name_length) { chars(field(name, name_length, 2), "{ ", 2); }
  void endStruct() { chars(room(3), " } ", 3); }
  // name:(0x%x )[ for a counted array, and its close
  void beginArray(const char *name, size_t name_length, uint32_t count) {
    char *p = field(name, name_length, 1 + STP_ASCII_HEX32_MAX + 3);
    *p++ = '(';
    p += stp_ascii_hex32(p, count);
    std::memcpy(p, ")[ ", 3);
    end_ = p + 3;
  }
  void endArray() { chars(room(3), " ] ", 3); }
  // Text written as it stands.
  void chars(const char *text, size_t n) { chars(room(n), text, n); }

 private:
  // Room for n more characters at the end.
  char *room(size_t n) {
    if (size_t(limit_ - end_) < n) grow(n);
    return end_;
  }
  void grow(size_t n);
  void release();
  // Storage beyond this is given back after the reply that needed it.
  static constexpr size_t kKeptCapacity = 1 << 16;
  void chars(char *at, const char *text, size_t n) {
    std::memcpy(at, text, n);
    end_ = at + n;
  }
  // The name and its colon, with room for more characters behind them.
  char *field(const char *name, size_t name_length, size_t more) {
    char *p = room(name_length + 1 + more);
    std::memcpy(p, name, name_length);
    p[name_length] = ':';
    return p + name_length + 1;
  }

  std::vector<char> storage_;
  char *begin_ = nullptr;
  char *end_ = nullptr;
  char *limit_ = nullptr;
};

}  // namespace strhost

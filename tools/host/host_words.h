// The two directions of the in-process connection as the host sees them:
// its own output (four words it owns, to which it appends whole packets)
// and the library's output (four words the library owns, from which it
// takes bytes and frames packets).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "shared/stp_transport/stp_message.h"

namespace strhost {

class HostOutputWords {
 public:
  explicit HostOutputWords(int32_t capacity = 0x8000);

  // Appends a whole packet at read offset + length; a full buffer is
  // replaced by a larger one with the pending bytes moved to its front.
  void append(const uint8_t *bytes, size_t n) {
    if (size_t(read_offset) + size_t(length) + n > size_t(capacity)) grow(n);
    std::memcpy(buffer + read_offset + length, bytes, n);
    length += int32_t(n);
  }

  int32_t read_offset = 0;
  int32_t length = 0;
  int32_t capacity = 0;
  char *buffer = nullptr;

 private:
  // Replaces a buffer without room for n more bytes.
  void grow(size_t n);

  std::vector<char> storage_;
};

// The addresses the library handed back for its own output.
struct LibraryWords {
  int32_t *read_offset = nullptr;
  int32_t *length = nullptr;
  int32_t *capacity = nullptr;
  char **buffer = nullptr;
};

// One complete packet where a take found it: in the library's buffer or in
// the bytes held back from an earlier take, valid until the next take.
struct TakenPacket {
  const uint8_t *bytes;
  int32_t header_length;
  int32_t body_length;
};

class LibraryInput {
 public:
  // Takes what the library has pending (and zeroes its words), then hands
  // each complete packet, in order, to each where it lies; each may frame
  // it. False when the library sent a header no receiver would accept; the
  // bytes taken so far are dropped then.
  // A template, so that the host's handling of a packet is called without
  // an indirection on every packet.
  template <typename Each>
  bool takeEach(const LibraryWords &words, Each &&each) {
    Taken t = takeBytes(words);
    size_t at = 0;
    while (t.size - at >= 8) {
      int32_t header, body;
      std::memcpy(&header, t.bytes + at, sizeof header);  // the wire order is the host order here
      std::memcpy(&body, t.bytes + at + 4, sizeof body);
      if (!stp_header_acceptable(header, body)) {
        pending_.clear();
        return false;
      }
      const int64_t room = stp_packet_room(header, body);
      if (int64_t(t.size - at) < room) break;
      if (keep_last_) last_.assign(t.bytes + at, t.bytes + at + room);
      each(TakenPacket{t.bytes + at, header, body});
      at += size_t(room);
    }
    keepTail(t, at);
    return true;
  }
  // A received message of the packet's bytes, made from a spare one when
  // there is one.
  std::unique_ptr<STPMessage> frame(const TakenPacket &packet);
  // Gives back a framed message the host is done with; the next packets
  // are framed into such messages instead of new ones.
  void recycle(std::unique_ptr<STPMessage> message);
  size_t bytesTaken() const { return taken_; }
  // The raw bytes of the last packet framed, for tests of the wire form.
  const std::vector<uint8_t> &lastPacket() const { return last_; }
  // Keeps a copy of every packet taken from here on for lastPacket(); a
  // copy per packet that only a test of the wire bytes wants.
  void keepLastPacket() { keep_last_ = true; }

 private:
  // The bytes a take goes through: those held back from an earlier take
  // with the new ones behind them, or the library's own.
  struct Taken {
    const uint8_t *bytes;
    size_t size;
    bool held;
  };
  // Bytes held back from an earlier take come first. Without them the
  // packets are handed out where they lie in the library's buffer, which
  // the library leaves alone until the host returns to it; only an
  // incomplete tail needs keeping.
  Taken takeBytes(const LibraryWords &words) {
    const int32_t n = *words.length;
    const uint8_t *from = reinterpret_cast<const uint8_t *>(*words.buffer) + (n > 0 ? *words.read_offset : 0);
    const size_t count = n > 0 ? size_t(n) : 0;
    taken_ += count;
    *words.length = 0;
    *words.read_offset = 0;
    if (pending_.empty()) return {from, count, false};
    return holdBack(from, count);
  }
  Taken holdBack(const uint8_t *from, size_t count);
  // Keeps what lies behind at for the next take.
  void keepTail(const Taken &t, size_t at) {
    if (t.held || at < t.size) keepTailSlow(t, at);
  }
  void keepTailSlow(const Taken &t, size_t at);

  std::vector<uint8_t> pending_;
  std::vector<uint8_t> last_;
  bool keep_last_ = false;
  std::vector<std::unique_ptr<STPMessage>> spare_;
  size_t taken_ = 0;
};

}  // namespace strhost

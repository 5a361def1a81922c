#include "host/host_words.h"

#include <algorithm>
#include <cstring>

namespace strhost {

namespace {

int32_t word_at(const uint8_t *p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);  // the wire order is the host order here
  return v;
}

}  // namespace

HostOutputWords::HostOutputWords(int32_t initial) : capacity(initial), storage_(size_t(initial)) {
  buffer = storage_.data();
}

void HostOutputWords::grow(size_t n) {
  std::vector<char> bigger(std::max(size_t(capacity) * 2, size_t(length) + n + 0x1000));
  std::memcpy(bigger.data(), buffer + read_offset, size_t(length));
  storage_.swap(bigger);
  buffer = storage_.data();
  capacity = int32_t(storage_.size());
  read_offset = 0;
}

bool LibraryInput::take(const LibraryWords &words, std::vector<std::unique_ptr<STPMessage>> *out) {
  return takeEach(words, [&](const TakenPacket &packet) { out->push_back(frame(packet)); });
}

bool LibraryInput::takeEach(const LibraryWords &words, const std::function<void(const TakenPacket &)> &each) {
  const int32_t n = *words.length;
  const uint8_t *from = reinterpret_cast<const uint8_t *>(*words.buffer) + (n > 0 ? *words.read_offset : 0);
  const size_t count = n > 0 ? size_t(n) : 0;
  taken_ += count;
  *words.length = 0;
  *words.read_offset = 0;

  // Bytes held back from an earlier take come first. Without them the
  // packets are handed out where they lie in the library's buffer, which
  // the library leaves alone until the host returns to it; only an
  // incomplete tail needs keeping.
  const bool held = !pending_.empty();
  if (held) pending_.insert(pending_.end(), from, from + count);
  const uint8_t *bytes = held ? pending_.data() : from;
  const size_t size = held ? pending_.size() : count;

  size_t at = 0;
  while (size - at >= 8) {
    const int32_t header = word_at(bytes + at);
    const int32_t body = word_at(bytes + at + 4);
    if (!stp_header_acceptable(header, body)) {
      pending_.clear();
      return false;
    }
    const int64_t room = stp_packet_room(header, body);
    if (int64_t(size - at) < room) break;
    last_.assign(bytes + at, bytes + at + room);
    each(TakenPacket{bytes + at, header, body});
    at += size_t(room);
  }
  if (held)
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
  else if (at < size)
    pending_.assign(bytes + at, bytes + size);
  return true;
}

std::unique_ptr<STPMessage> LibraryInput::frame(const TakenPacket &packet) {
  if (spare_.empty())
    return std::unique_ptr<STPMessage>(new STPMessage(packet.bytes, packet.header_length, packet.body_length));
  std::unique_ptr<STPMessage> m = std::move(spare_.back());
  spare_.pop_back();
  m->reuseForReceived(packet.bytes, packet.header_length, packet.body_length);
  return m;
}

void LibraryInput::recycle(std::unique_ptr<STPMessage> message) {
  // A few are enough: the library sends one host call at a time.
  constexpr size_t kSpares = 4;
  if (message && spare_.size() < kSpares && message->worthReusing()) spare_.push_back(std::move(message));
}

}  // namespace strhost

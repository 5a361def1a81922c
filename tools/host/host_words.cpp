/*
 * Handles the less frequent steps of the connection's byte traffic: enlarging the host's output
 * buffer, keeping the bytes of an incomplete packet until its rest arrives, and framing packets
 * into reused messages.
 */
#include "host/host_words.h"

#include <algorithm>
#include <cstring>

namespace strhost {

HostOutputWords::HostOutputWords(int32_t initial) : capacity(initial), storage_(size_t(initial)) {
  buffer = storage_.data();
}

void HostOutputWords::grow(size_t n) {
  // With capacity 16, 4 bytes pending and 12 to add, the larger of 32 and 4 + 12 + 0x1000 gives
  // 4112.
  std::vector<char> bigger(std::max(size_t(capacity) * 2, size_t(length) + n + 0x1000));
  // buffer still points into storage_ here, so the copy has to come before the swap.
  std::memcpy(bigger.data(), buffer + read_offset, size_t(length));
  storage_.swap(bigger);
  buffer = storage_.data();
  capacity = int32_t(storage_.size());
  read_offset = 0;
}

LibraryInput::Taken LibraryInput::holdBack(const uint8_t *from, size_t count) {
  pending_.insert(pending_.end(), from, from + count);
  return {pending_.data(), pending_.size(), true};
}

void LibraryInput::keepTailSlow(const Taken &t, size_t at) {
  // Held bytes already live in pending_, so just the consumed front is erased; at equal to the
  // size empties it.
  if (t.held)
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
  else if (at < t.size)
    pending_.assign(t.bytes + at, t.bytes + t.size);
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

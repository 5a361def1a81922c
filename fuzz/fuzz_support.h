// What the fuzz targets share: silence for the warnings a peer's bytes are
// expected to cause, input handed to a transport in two reads, and the
// packets of an input cut as framing cuts them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

inline void fuzz_quiet(unsigned, const char *, va_list) {}

// Hands the input to the transport as two reads, split where its first byte
// says, so that a packet may arrive in parts.
inline void feed_in_two_pieces(STPTransport *transport, const uint8_t *data, size_t size) {
  size_t first = size ? data[0] % (size + 1) : 0;
  STPStatus status;
  transport->receiveBytes(data, static_cast<int32_t>(first), &status);
  transport->receiveBytes(data + first, static_cast<int32_t>(size - first), &status);
}

// Calls visit(bytes, header length, body length) for each packet with an
// acceptable header that lies whole in the input, one after the other; the
// first that does not ends the walk.
template <typename Visit>
void for_each_whole_packet(const uint8_t *data, size_t size, Visit visit) {
  size_t at = 0;
  while (size - at >= 8) {
    int32_t h, b;
    std::memcpy(&h, data + at, 4);
    std::memcpy(&b, data + at + 4, 4);
    if (!stp_header_acceptable(h, b)) break;
    int64_t room = stp_packet_room(h, b);
    if (room > int64_t(size - at)) break;
    visit(data + at, h, b);
    at += static_cast<size_t>(room);
  }
}

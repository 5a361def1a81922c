// A host of the tests' own at the far end of a flash server's in-process
// connection: it reads what the server queued as soon as the server notifies
// it, remembers each request, and puts the canned reply body into its own
// output words before the notification returns, as a debugger host does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

class FakeFlashHost {
 public:
  struct Request {
    int32_t id;
    uint32_t flags;
    std::string body;
  };

  // Binds a new transport to this host; the caller hands it to the server.
  STPTransport *connect() {
    current() = this;
    _transport = new STPTransport(0x8000);
    STPTransport::bindSharedBuffers(_transport, 0, &_readOffset, &_length, &_capacity, &_buffer, notify, 0);
    return _transport;
  }

  std::vector<Request> requests;
  std::string replyBody;  // the fields of every reply
  bool answer = true;

 private:
  static FakeFlashHost *&current() {
    static FakeFlashHost *host = nullptr;
    return host;
  }
  static void notify(int32_t) { current()->pump(); }

  void pump() {
    int32_t *offset, *length, *capacity;
    char **buffer;
    _transport->getOutputBufferWords(&offset, &length, &capacity, &buffer);
    std::string bytes(*buffer + *offset, size_t(*length));
    *length = 0;
    *offset = 0;
    if (_length == 0) _out.clear();
    for (size_t p = 0; p + 8 <= bytes.size();) {
      int32_t header_length, body_length;
      std::memcpy(&header_length, bytes.data() + p, 4);
      std::memcpy(&body_length, bytes.data() + p + 4, 4);
      STPMessage request(bytes.data() + p, header_length, body_length);
      requests.push_back({request.getMessageId(), request.getFlags(), request.getBody()});
      if ((request.getFlags() & STP_FLAG_WANTS_REPLY) && answer) {
        STPMessage reply(1, 2, STP_TYPE_REPLY, 0, request.getSerial(), 0, 0, 0);
        reply.putAsciiChars(replyBody.c_str());
        reply.finalize(++_serial);
        int32_t h, b;
        const uint8_t *packet = reply.getPacket(&h, &b);
        _out.append(reinterpret_cast<const char *>(packet), size_t(stp_packet_room(h, b)));
      }
      p += size_t(stp_packet_room(header_length, body_length));
    }
    _buffer = &_out[0];
    _length = int32_t(_out.size());
    _capacity = int32_t(_out.size());
    _readOffset = 0;
  }

  STPTransport *_transport = nullptr;
  int32_t _readOffset = 0;
  int32_t _length = 0;
  int32_t _capacity = 0;
  char *_buffer = nullptr;
  std::string _out;
  int32_t _serial = 100;
};

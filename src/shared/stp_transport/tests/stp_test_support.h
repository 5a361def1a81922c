// Small helpers shared by the transport layer's tests: received copies of
// outgoing messages, strings taken over from the readers, warnings caught
// from the message hook, and two transports joined by a socket pair.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace stp_test {

// A received copy of an outgoing message, as framing makes it.
inline STPMessage *as_received(STPMessage *out, int32_t serial = 9) {
  out->finalize(serial);
  int32_t h = 0, b = 0;
  const uint8_t *p = out->getPacket(&h, &b);
  return new STPMessage(p, h, b);
}

// A string a reader made, freed; null reads as "<null>".
inline std::string take(char *s) {
  std::string v = s ? s : "<null>";
  gen_free_hook(s);
  return v;
}

// Collects the warnings reported while it stands.
class WarningCapture {
 public:
  WarningCapture() : _saved(gen_message_hook) {
    texts().clear();
    gen_message_hook = capture;
  }
  ~WarningCapture() { gen_message_hook = _saved; }
  WarningCapture(const WarningCapture &) = delete;
  WarningCapture &operator=(const WarningCapture &) = delete;

  static std::vector<std::string> &texts() {
    static std::vector<std::string> warnings;
    return warnings;
  }

 private:
  static void capture(unsigned level, const char *fmt, va_list args) {
    char text[256];
    gen_vsnprintf(text, sizeof text, fmt, args);
    if (level == GEN_LEVEL_WARNING) texts().push_back(text);
  }
  GenMessageHook _saved;
};

// Two transports joined by a socket pair.
struct SocketPair {
  STPTransport *a = new STPTransport(0x8000);
  STPTransport *b = new STPTransport(0x8000);
  int fds[2] = {-1, -1};

  SocketPair() {
    EXPECT_TRUE(plat_socket_pair(fds));
    plat_socket_set_nonblocking(fds[0]);
    plat_socket_set_nonblocking(fds[1]);
    a->bindFD(fds[0], nullptr);
    b->bindFD(fds[1], nullptr);
  }
  ~SocketPair() {
    a->release();
    b->release();
  }
  SocketPair(const SocketPair &) = delete;
  SocketPair &operator=(const SocketPair &) = delete;

  // Writes and reads until a has nothing left to write and b nothing to read.
  void pump() {
    for (int i = 0; i < 10000 && (a->hasSocketOutput() || i == 0); ++i) {
      a->handleWrite(nullptr);
      b->serviceOnce(0, nullptr);
    }
    b->serviceOnce(0, nullptr);
  }
};

}  // namespace stp_test

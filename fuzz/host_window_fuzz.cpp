// Bytes a host in the same process leaves in its output window: they arrive
// in pieces of varying size at varying offsets, are framed by the transport,
// and handlers read the window again while they run, as a handler that waits
// would. The first byte picks the piece size and where the host starts its
// window.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

struct HostWords {
  int32_t read_offset = 0;
  int32_t length = 0;
  int32_t capacity = 0;
  char *buffer = nullptr;
};

struct Listener : ResponseListener {
  STPTransport *transport = nullptr;
  int seen = 0;
  bool handleMessage(STPMessage *m, bool) override {
    // Every reader must stop at the zero word behind the body.
    volatile char guard = m->getBody()[m->getBodyEnd() - m->getBodyStart()];
    (void)guard;
    if (++seen % 3 == 0 && seen < 64) transport->handleRead(nullptr);
    return true;
  }
  const char *getName() override { return "fuzz"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  if (size < 1) return 0;
  size_t piece = size_t(data[0] & 0x3F) + 1;
  size_t start = size_t(data[0] >> 6) * 3;
  ++data;
  --size;

  // Exactly the room the pieces take, so that a read past the window is seen.
  std::vector<char> storage(start + size + 1);
  HostWords host;
  host.buffer = storage.data();
  host.capacity = int32_t(storage.size());
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::bindSharedBuffers(t, 0, &host.read_offset, &host.length, &host.capacity, &host.buffer, nullptr, 0);
  Listener listener;
  listener.transport = t;
  for (int32_t type : {STP_TYPE_CONTROL, STP_TYPE_COMMAND, STP_TYPE_ASCII, STP_TYPE_BINARY})
    t->addResponseListener(1, 2, &listener, type);
  for (size_t at = 0; at < size && t->isConnected(); at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    // A host that got its window back starts again where it chose.
    if (host.length == 0) host.read_offset = int32_t(start);
    size_t end = size_t(host.read_offset) + size_t(host.length);
    if (end + n > storage.size()) break;
    std::memcpy(storage.data() + end, data + at, n);
    host.length += int32_t(n);
    t->handleRead(nullptr);
  }
  t->removeResponseListener(&listener);
  t->release();
  return 0;
}

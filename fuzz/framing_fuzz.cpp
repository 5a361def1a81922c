// Bytes from a peer through the transport's framing and delivery: the input
// arrives in pieces of varying size, is cut into packets, and each packet is
// delivered, deferred or kept as the listeners and the nesting state decide.
// The first byte picks the piece size and the listeners' behaviour.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Takes what the delivery check admits, and while handling every third
// message offers the transport's input again, as a handler that waits would.
struct Listener : ResponseListener {
  STPTransport *transport = nullptr;
  int seen = 0;
  bool handleMessage(STPMessage *m, bool) override {
    if (!transport->mayDeliverNow(m)) return false;
    STPTransport::incrementMessageDepth();
    STPTransport::pushTransaction(m->getTransactionId(), m->getDepth(), m->getFlags());
    if (++seen % 3 == 0 && seen < 64) transport->processInput(nullptr);
    STPTransport::popTransaction();
    STPTransport::decrementMessageDepth();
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
  bool nested = (data[0] & 0x40) != 0;
  ++data;
  --size;

  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  Listener listener;
  listener.transport = t;
  for (int32_t type : {STP_TYPE_CONTROL, STP_TYPE_COMMAND, STP_TYPE_ASCII, STP_TYPE_BINARY})
    t->addResponseListener(1, 2, &listener, type);
  // With the depth raised, requests of other transactions are deferred.
  if (nested) STPTransport::incrementMessageDepth();
  for (size_t at = 0; at < size && t->isConnected(); at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    t->receiveBytes(data + at, int32_t(n), nullptr);
  }
  if (nested) STPTransport::decrementMessageDepth();
  t->processInput(nullptr);
  t->removeResponseListener(&listener);
  t->release();
  return 0;
}

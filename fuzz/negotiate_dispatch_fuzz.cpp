// Bytes from a peer on STPSpecClass's road: read as the body of the
// peer's negotiation (twice, as a renegotiation would), as an interface
// answer, and as a stream of packets that a transport frames and hands to a
// negotiated endpoint, which dispatches them to its handlers, answers
// interface queries, records syncs and sends replies. Each framed packet is
// also dispatched directly, whatever route numbers it carries.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr STPMessageSpec kReceives[] = {
    {"alpha", "value:%num% | echo:%num%", 0, STP_FLAG_WANTS_REPLY},
    {"beta", "value:%num%", 1, STP_FLAG_ONE_WAY | STP_FLAG_NESTED_ONLY},
    {"gamma", "| echo:%num%", 2, STP_FLAG_WANTS_REPLY | STP_FLAG_IMMEDIATE},
};
constexpr STPMessageSpec kSends[] = {
    {"alpha", "", 0, STP_FLAG_WANTS_REPLY},
    {"host_call", "", 1, STP_FLAG_WANTS_REPLY},
    {"omega", "", 2, STP_FLAG_ONE_WAY},
};
constexpr const char *kTags[] = {"addr", "count", "value"};

class FuzzSpec : public STPSpecClass {
 public:
  FuzzSpec() {
    setGroup("Fuzz", "server", "1", 0);
    setReceiveTable(kReceives, 3);
    setSendTable(kSends, 3);
    setTags(kTags, 3);
  }
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
  void handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t) override {
    int32_t n;
    message->readAsciiWord(&n);
    uint32_t value = uint32_t(message->getAsciiInt32("value"));
    gen_free_hook(message->getAsciiString("str"));
    if (reply) reply->putAsciiHex32("echo", value + 1);
  }
  void handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t) override {
    uint32_t value = message->getTaggedInt32(mapTag(2));
    gen_free_hook(message->getTaggedString(mapTag(0)));
    if (reply) reply->putTaggedInt32(2, value);
  }
  uint8_t handleCommandMessage(STPMessage *, STPMessage *, int32_t, int32_t action) override { return uint8_t(action); }
};

// Every send check over every row, as the generated senders would ask.
void try_sends(FuzzSpec *spec) {
  for (int32_t i = 0; i < spec->getSendCount(); ++i) {
    const STPMessageSpec *row = spec->getSendSpec(i);
    STPStatus status;
    RetryHandler *rt = nullptr;
    bool expects = (row->flags & STP_FLAG_WANTS_REPLY) != 0;
    if (spec->preSend(row, expects, &rt, nullptr, &status)) {
      if (spec->getSendLog()) spec->getSendLog()->logEnd(spec);
      spec->postSend(row, expects, rt, nullptr, 1);
    }
  }
  for (int32_t i = 0; i < spec->getExtraCount(); ++i) spec->findSentSpecByName(spec->getExtraSpec(i)->name);
}

STPMessage *as_body(const uint8_t *data, size_t size, int32_t type, int32_t id) {
  uint8_t *packet = static_cast<uint8_t *>(gen_alloc_hook(size + 44, 1));
  const int32_t header[11] = {44, static_cast<int32_t>(size), 1, 2, 3, 0, type, id, 0, 0x10001, 1};
  std::memcpy(packet, header, sizeof header);
  if (size) std::memcpy(packet + 44, data, size);
  STPMessage *m = new STPMessage(packet, 44, static_cast<int32_t>(size));
  gen_free_hook(packet);
  return m;
}

void negotiate_from(const uint8_t *data, size_t size) {
  FuzzSpec *spec = new FuzzSpec();
  STPTransport *transport = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(transport, transport);
  spec->setTransport(transport, 0, 0, 0);
  for (int pass = 0; pass < 2; ++pass) {
    STPMessage *m = as_body(data, size, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE);
    spec->processNegotiate(m);
    delete m;
  }
  try_sends(spec);
  spec->release();
  transport->release();
}

void dispatch_stream(const uint8_t *data, size_t size) {
  FuzzSpec *spec = new FuzzSpec();
  STPTransport *transport = new STPTransport(0x8000);
  // The transport reads back its own output, so replies are framed too.
  STPTransport::joinInMemoryPair(transport, transport);
  spec->setTransport(transport, 0, 0, 0);
  spec->negotiateLocal(nullptr);
  feed_in_two_pieces(transport, data, size);
  transport->handleRead(nullptr);
  try_sends(spec);

  // Each framed packet straight to the dispatcher, under its own header.
  for_each_whole_packet(data, size, [spec](const uint8_t *bytes, int32_t h, int32_t b) {
    STPMessage *m = new STPMessage(bytes, h, b);
    spec->dispatchMessage(m, m->getType(), m->getMessageId());
    delete m;
  });
  spec->release();
  transport->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;  // warnings about a peer's body are expected here
  if (size > (1u << 20)) return 0;
  negotiate_from(data, size);
  dispatch_stream(data, size);
  return 0;
}

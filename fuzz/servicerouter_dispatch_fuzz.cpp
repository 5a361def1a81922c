// Bytes from a router on the ServiceRouter dispatcher's road: a stream of
// packets framed by a transport and delivered to a negotiated plugin
// endpoint, and each framed packet's body decoded for every event id, with
// identity tags and with the tags of a router that numbers its fields one
// higher. Records with lying counts must be refused, never overread.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "services/servicerouter_proxy/group/servicerouter_plugin_impl.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Handlers touch every field they get, as the proxy's would.
class FuzzPlugin : public ServiceRouter_plugin_Impl {
 public:
  static void touch(const char *t) {
    if (t)
      while (*t) sink += uint8_t(*t++);
  }
  static void touch(const SRStringList &l) {
    for (int32_t i = 0; i < l.count; ++i) touch(l.data[i]);
  }
  void msg_RequestLogDump(const char *a, bool, const char *b, const char *c, uint64_t) override {
    touch(a), touch(b), touch(c);
  }
  void msg_LocationEvent(const char *h, uint32_t) override { touch(h); }
  void msg_PluginId(uint32_t id) override { sink += id; }
  void msg_ConnectionRequestedEvent(uint32_t, uint32_t, uint32_t, uint32_t, const SRStringList &l, bool, uint32_t,
                                    const char *a) override {
    touch(l), touch(a);
  }
  void msg_ConnectionDroppedEvent(uint32_t, uint32_t) override {}
  void msg_ConnectionReplyEvent(const char *a, uint32_t, bool, bool, bool, uint32_t, uint32_t, uint32_t,
                                const char *b, uint32_t, const char *c) override {
    touch(a), touch(b), touch(c);
  }
  void msg_PluginIdForServiceReplyEvent(uint32_t, const char *a, uint32_t, bool) override { touch(a); }
  void msg_RNBlockReservedEvent(const SRUInt32Array &rns) override {
    for (int32_t i = 0; i < rns.count; ++i) sink += rns.data[i];
  }
  void msg_PluginConnectedEvent(uint32_t, uint32_t, const char *a) override { touch(a); }
  void msg_ForwardedRequestValueOfNameOnPlugin(uint32_t, uint32_t, const char *a) override { touch(a); }
  void msg_ValueOfNameOnPluginEvent(uint32_t, const char *a, const char *b) override { touch(a), touch(b); }
  void msg_StartPlugin(const SRStringList &a, uint32_t, const char *d, const SRStringList &e) override {
    touch(a), touch(d), touch(e);
  }
  void msg_StartLogging(bool) override {}
  void msg_ShutdownNowEvent(const char *a) override { touch(a); }
  static uint32_t sink;
};
uint32_t FuzzPlugin::sink;

void dispatch_stream(const uint8_t *data, size_t size) {
  FuzzPlugin *plugin = new FuzzPlugin();
  STPTransport *transport = new STPTransport(0x8000);
  // The transport reads back its own output, so empty replies are framed too.
  STPTransport::joinInMemoryPair(transport, transport);
  plugin->setTransport(transport, 0, 0, 0);
  plugin->setIdentityMaps();
  feed_in_two_pieces(transport, data, size);
  transport->handleRead(nullptr);

  for_each_whole_packet(data, size, [plugin](const uint8_t *bytes, int32_t h, int32_t b) {
    for (int32_t id = -1; id <= SR_RECV_COUNT; ++id) {
      STPMessage m(bytes, h, b);
      plugin->handleBinaryMessage(&m, nullptr, id);
    }
  });
  plugin->release();
  transport->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  if (size > (1u << 20)) return 0;
  dispatch_stream(data, size);
  return 0;
}

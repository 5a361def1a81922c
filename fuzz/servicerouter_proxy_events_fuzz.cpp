// Bytes from a router on the road to the router proxy's own handlers: each
// whole packet's body decoded for every event id and handled by a proxy, so
// that replies, requests, drops, names and values from a router that lies
// about its records leave the proxy sound. The handlers that would start a
// process, end this one or connect elsewhere keep to their checks.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "services/servicerouter_proxy/plugin_launch.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

class FuzzProxy : public ServiceRouter_Proxy {
 public:
  FuzzProxy() { pluginId = 7; }
  void msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *working_dir,
                       const SRStringList &envs) override {
    if (args.count < kMinPluginLaunchArgs) ServiceRouter_Proxy::msg_StartPlugin(args, cookie, working_dir, envs);
  }
  void msg_ShutdownNowEvent(const char *) override {}
  void msg_ConnectionRequestedEvent(uint32_t requesting_plugin_id, uint32_t requesting_plugin_pid, uint32_t serviceRN,
                                    uint32_t remoteRN, const SRStringList &name_value_pairs, bool, uint32_t,
                                    const char *direct_connect_addr) override {
    ServiceRouter_Proxy::msg_ConnectionRequestedEvent(requesting_plugin_id, requesting_plugin_pid, serviceRN,
                                                      remoteRN, name_value_pairs, false, 0, direct_connect_addr);
  }
};

void handle_packets(const uint8_t *data, size_t size) {
  FuzzProxy *proxy = new FuzzProxy();
  STPTransport *transport = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(transport, transport);
  proxy->setTransport(transport, 2, 1, 0);
  proxy->setIdentityMaps();
  for_each_whole_packet(data, size, [proxy](const uint8_t *bytes, int32_t h, int32_t b) {
    for (int32_t id = 0; id < SR_RECV_COUNT; ++id) {
      STPMessage m(bytes, h, b);
      proxy->handleBinaryMessage(&m, nullptr, id);
    }
  });
  proxy->release();
  transport->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  if (size > (1u << 20)) return 0;
  handle_packets(data, size);
  return 0;
}

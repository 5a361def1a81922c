// Bytes from a router on the road to the router proxy's own handlers: each
// whole packet's body decoded for every event id and handled by a proxy, so
// that replies, requests, drops, names and values from a router that lies
// about its records leave the proxy sound. After each packet the replies it
// left are taken by waiting connection requests (the shared-object road
// included), and the proxy's listeners hear of dropped connections and, at
// the end, of its shut-down. The handlers that would start a process, end
// this one, load a library or connect elsewhere keep to their checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/plugin_launch.h"
#include "services/servicerouter_proxy/router_listeners.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Neither a program nor a library of that name exists.
constexpr char kNowhere[] = "/nonexistent/zol-fuzz/";

// A few steps of the transport, then the wait gives up.
class FewSteps : public RetryHandler {
 public:
  explicit FewSteps(STPTransport *transport) : transport(transport) {}
  void waitOp() override { transport->serviceOnce(0, nullptr); }
  bool retryOp() override { return --steps > 0; }

 private:
  STPTransport *transport;
  int steps = 3;
};

class Endpoint : public STPSpecClass {
 public:
  explicit Endpoint(const char *role) { setGroup("Fuzz", role, "1", 0); }
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
};

// Serves the route number the input reserves first.
class FuzzFactory : public ServiceFactory {
 public:
  explicit FuzzFactory(ServiceRouter_Proxy *proxy) : ServiceFactory(proxy, "fuzz", -1) {}
  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override {
    Endpoint *service = new Endpoint("server");
    service->setTransport(transport, localRN, remoteRN, 0);
    return service;
  }
};

// Listeners that take themselves or the next one off the list when told.
class LeavingListener : public ConnectionDiedListener {
 public:
  LeavingListener(UTList<ConnectionDiedListener *> *list, bool self) : list(list), self(self) {}
  void connectionDied(STPSpecClass *) override {
    if (self) {
      list->eraseFirst(this);
    } else if (UTList<ConnectionDiedListener *>::Node *n = list->find(this)) {
      if (n->next) list->eraseNode(n->next);
    }
  }
  UTList<ConnectionDiedListener *> *list;
  bool self;
};

class QuietShutdownListener : public SRProxyShutdownListener {
 public:
  void proxyShutdown(ServiceRouter_Proxy *) override {}
};

class FuzzProxy : public ServiceRouter_Proxy {
 public:
  FuzzProxy() {
    pluginId = 7;
    // Negotiated, so that the factory is named and waits for a route number.
    negotiated = true;
  }
  // A launch that passes the checks starts a program that does not exist.
  void msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *working_dir,
                       const SRStringList &envs) override {
    if (args.count < kMinPluginLaunchArgs || !args.data || !args.data[0]) {
      ServiceRouter_Proxy::msg_StartPlugin(args, cookie, working_dir, envs);
      return;
    }
    const std::string program = std::string(kNowhere) + "plugin";
    std::vector<const char *> words(args.data, args.data + args.count);
    words[0] = program.c_str();
    SRStringList nowhere;
    nowhere.assign(words.data(), int32_t(words.size()));
    ServiceRouter_Proxy::msg_StartPlugin(nowhere, cookie, working_dir, envs);
  }
  void msg_ShutdownNowEvent(const char *) override {}
  void msg_ConnectionRequestedEvent(uint32_t requesting_plugin_id, uint32_t requesting_plugin_pid, uint32_t serviceRN,
                                    uint32_t remoteRN, const SRStringList &name_value_pairs, bool, uint32_t,
                                    const char *direct_connect_addr) override {
    ServiceRouter_Proxy::msg_ConnectionRequestedEvent(requesting_plugin_id, requesting_plugin_pid, serviceRN,
                                                      remoteRN, name_value_pairs, false, 0, direct_connect_addr);
  }
  // A library the reply names is looked for where none is.
  void msg_ConnectionReplyEvent(const char *serviceName, uint32_t localRN, bool wasFound, bool is_shared_object,
                                bool wasAccepted, uint32_t serviceRN, uint32_t plugin_id, uint32_t plugin_pid,
                                const char *shared_object_name, uint32_t client_cookie,
                                const char *error_msg) override {
    const std::string library = std::string(kNowhere) + (shared_object_name ? shared_object_name : "");
    ServiceRouter_Proxy::msg_ConnectionReplyEvent(serviceName, localRN, wasFound, is_shared_object, wasAccepted,
                                                  serviceRN, plugin_id, plugin_pid,
                                                  shared_object_name ? library.c_str() : nullptr, client_cookie,
                                                  error_msg);
  }

  UTList<ConnectionDiedListener *> *diedListeners() { return &connectionDiedListeners; }

  // Every reply is taken by a request waiting for it, as connectToService's
  // wait takes its own; the connections made are dropped again.
  void takeReplies() {
    while (!connectionReplies.empty()) {
      ConnectionReply *reply = connectionReplies.head()->value;
      if (!reply->serviceName) {
        // No request asks for a service without a name.
        connectionReplies.eraseNode(connectionReplies.head());
        delete reply;
        continue;
      }
      const std::string name = reply->serviceName;
      Endpoint *client = new Endpoint("client");
      FewSteps rt(getTransport());
      bool found = false, accepted = false;
      char *error = nullptr;
      if (awaitConnectionReply(name.c_str(), client, &found, &accepted, int32_t(reply->client_cookie), &rt, nullptr,
                               &error)) {
        closeServiceConnection(client, &rt, true);
      }
      gen_free(error);
      client->release();
    }
  }
};

void handle_packets(const uint8_t *data, size_t size) {
  FuzzProxy *proxy = new FuzzProxy();
  STPTransport *transport = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(transport, transport);
  proxy->setTransport(transport, 2, 1, 0);
  proxy->setIdentityMaps();
  FuzzFactory factory(proxy);
  ConnectionDiedListener plain;
  LeavingListener takesNext(proxy->diedListeners(), false), leaves(proxy->diedListeners(), true);
  ConnectionDiedListener *listeners[] = {&takesNext, &leaves, &plain};
  for (ConnectionDiedListener *listener : listeners) proxy->addConnectionDiedListener(listener);
  QuietShutdownListener first, second;
  proxy->addShutdownListener(&first);
  proxy->addShutdownListener(&second);
  for_each_whole_packet(data, size, [proxy](const uint8_t *bytes, int32_t h, int32_t b) {
    for (int32_t id = 0; id < SR_RECV_COUNT; ++id) {
      STPMessage m(bytes, h, b);
      proxy->handleBinaryMessage(&m, nullptr, id);
    }
    proxy->takeReplies();
  });
  proxy->removeShutdownListener(&second);
  proxy->disconnect(nullptr);
  proxy->removeConnectionDiedListener(&plain);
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

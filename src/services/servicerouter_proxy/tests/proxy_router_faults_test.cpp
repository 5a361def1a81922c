// The proxy against a router that misbehaves or names what it should not:
// requests whose records are refused still get their answer, a reply that
// names no library, a direct peer that is not the announced process, and
// direct addresses that would hold the event handler up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "router_double/router_double.h"
#include "services/servicerouter_proxy/connections/direct_connect_listener.h"
#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "services/servicerouter_proxy/tests/open_descriptors.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "services/servicerouter_proxy/tests/router_test_pair.h"
#include "shared/gen_mem.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Gives up after a number of steps, each pumping both ends of a pair.
class PairPump : public RetryHandler {
 public:
  PairPump(STPTransport *a, STPTransport *b, int steps = 20) : a(a), b(b), steps(steps) {}
  void waitOp() override {
    if (a) a->serviceOnce(0, nullptr);
    if (b) b->serviceOnce(0, nullptr);
  }
  bool retryOp() override { return --steps > 0; }
  STPTransport *a, *b;
  int steps;
};

// The proxy on one end of an in-memory pair, the router double's endpoint
// on the other, both negotiated with identity maps.
struct ProxyRouterPair {
  ProxyRouterPair() {
    STPTransport::createInMemoryPair(&proxySide, &routerSide);
    proxy = new ServiceRouter_Proxy();
    router = new ServiceRouter_router(RouterDoubleOptions());
    proxy->setTransport(proxySide, 2, 1, 0);
    router->setTransport(routerSide, 1, 2, 0);
    proxy->setIdentityMaps();
    router->setIdentityMaps();
    proxy->STPSpecClass::setLog(&log);
  }
  ~ProxyRouterPair() {
    proxy->STPSpecClass::setLog(nullptr);
    proxy->release();
    router->release();
    proxySide->release();
    routerSide->release();
  }
  void pump() {
    PairPump both(proxySide, routerSide);
    for (int i = 0; i < 4; ++i) both.waitOp();
  }
  bool logged(const std::string &text) const {
    for (const std::string &t : log.texts)
      if (t == text) return true;
    return false;
  }
  STPTransport *proxySide = nullptr;
  STPTransport *routerSide = nullptr;
  ServiceRouter_Proxy *proxy = nullptr;
  ServiceRouter_router *router = nullptr;
  KeepingLog log;
};

// A string list whose two counts are the ones given.
void brokenList(STPMessage *m, SRTag tag, uint32_t declared, uint32_t elements) {
  int32_t pos = 0;
  m->beginTaggedStruct(&pos, tag);
  m->putTaggedInt32(SR_TAG_count, declared);
  m->putTaggedInt32(SR_TAG_count, elements);
  m->endTaggedStruct(pos);
}

// A request whose record is refused runs no handler, but the router still
// hears that it was not accepted or not started; the receive log says what
// was wrong with the record.
TEST(ProxyAgainstAFaultyRouter, RefusedRecordsAreAnsweredWithTheirRefusal) {
  const std::string notStarted =
      "StartPluginEvent: cookie:0x5, success:0x0, error_message:\"Invalid arguments specified when attempting to "
      "launch plugin.\"";
  struct Case {
    const char *what;
    SRReceivedId id;
    void (*write)(STPMessage *m);
    const char *fault;
    std::string answer;  // empty: nothing is answered
  };
  const Case cases[] = {
      {"connection request, pairs counts disagree", SR_RECV_ConnectionRequestedEvent,
       [](STPMessage *m) {
         m->putTaggedInt32(SR_TAG_requesting_plugin_id, 9);
         m->putTaggedInt32(SR_TAG_serviceRN, 100);
         m->putTaggedInt32(SR_TAG_remoteRN, 500);
         brokenList(m, SR_TAG_name_value_pairs, 1, 2);
       },
       "its counts disagree", "ConnectionAcceptedEvent: serviceRN:0x64, remoteRN:0x1f4, accept:0x0"},
      {"plugin start, negative count", SR_RECV_StartPlugin,
       [](STPMessage *m) {
         brokenList(m, SR_TAG_args, uint32_t(-1), uint32_t(-1));
         m->putTaggedInt32(SR_TAG_cookie, 5);
       },
       "a count is negative", notStarted},
      {"plugin start, environment count past its bytes", SR_RECV_StartPlugin,
       [](STPMessage *m) {
         m->putTaggedInt32(SR_TAG_cookie, 5);
         brokenList(m, SR_TAG_envs, 0x10000000, 0x10000000);
       },
       "a count is past its bytes", notStarted},
      {"route numbers, negative count", SR_RECV_RNBlockReservedEvent,
       [](STPMessage *m) {
         int32_t pos = 0;
         m->beginTaggedStruct(&pos, SR_TAG_rn_list);
         m->putTaggedInt32(SR_TAG_count, uint32_t(-1));
         m->putTaggedCountedArray(SR_TAG_data, nullptr, 0, 4);
         m->endTaggedStruct(pos);
       },
       "a count is negative", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProxyRouterPair pair;
    STPMessage *m = pair.routerSide->newMessage(1, 2, STP_TYPE_BINARY, c.id, STP_FLAG_ONE_WAY);
    c.write(m);
    pair.routerSide->enqueueMessage(m);
    delete m;
    pair.pump();
    EXPECT_TRUE(pair.logged(std::string("RECV: ServiceRouter_plugin_Impl: Refused ") +
                            kServiceRouterReceived[c.id].name + ": " + c.fault + "\n"));
    if (c.answer.empty()) {
      EXPECT_TRUE(pair.router->records().empty());
    } else {
      ASSERT_EQ(pair.router->records().size(), 1u);
      EXPECT_EQ(pair.router->records()[0], c.answer);
    }
  }
}

// A shared-object reply without the library's name is refused with a text;
// nothing throws.
TEST(ProxyAgainstAFaultyRouter, SharedObjectReplyWithoutALibraryIsRefused) {
  ScopedMessages messages;
  auto *proxy = new ServiceRouter_Proxy();
  auto *client = new EchoClient();
  proxy->msg_ConnectionReplyEvent("svc", 5, true, true, false, 6, 1, 2, nullptr, 3, nullptr);
  PairPump rt(nullptr, nullptr);
  bool found = false, accepted = true;
  char *error = nullptr;
  EXPECT_FALSE(proxy->awaitConnectionReply("svc", client, &found, &accepted, 3, &rt, nullptr, &error));
  EXPECT_TRUE(found);
  EXPECT_FALSE(accepted);
  EXPECT_STREQ(error, router_text::kNoSharedObjectName);
  EXPECT_TRUE(messages.has(router_text::kNoSharedObjectService));
  EXPECT_EQ(proxy->getNumServiceConnections(), 0);
  gen_free(error);
  client->release();
  proxy->release();
}

// A process other than the one the router announced connects to the
// listener of a direct request: it is refused as if nobody had come, and
// the connection is made through the router, the listener and its sockets
// gone.
TEST(ProxyAgainstAFaultyRouter, RefusedDirectPeerIsServedThroughTheRouter) {
  const int before = openDescriptors();
  STPTransport *routerSide = nullptr, *serviceSide = nullptr;
  STPTransport::createInMemoryPair(&routerSide, &serviceSide);
  auto *service = new EchoService(serviceSide, 6, 5);
  service->sendNegotiate(false, nullptr, nullptr);
  auto *proxy = new ServiceRouter_Proxy();
  proxy->setTransport(routerSide, 2, 1, 0);

  int port = 0;
  const int fd = STPTransport::getListenSocketAndPort(&port, nullptr, true);
  ASSERT_GE(fd, 0);
  auto *listening = new STPTransport(0x8000);
  ASSERT_TRUE(listening->startListenOnFD(fd, nullptr));
  auto *listener = new DirectConnect_STPSocketListener(listening, proxy, nullptr);
  listening->release();
  const std::string program = std::string(ZOL_TEST_CHILD_DIR) + "/direct_peer_child";
  const std::string portText = std::to_string(port);
  const char *argv[] = {program.c_str(), portText.c_str(), nullptr};
  const int child = plat_child_start(PlatChildStart{program.c_str(), argv, nullptr, nullptr, {-1, -1, -1}, false});
  ASSERT_GT(child, 0);
  listener->handleRead();  // accepts the child
  ASSERT_EQ(listener->getPeerPid(), plat_child_pid(child));

  proxy->msg_ConnectionReplyEvent("echo", 5, true, false, true, 6, 3, uint32_t(getpid()), "", 1, "");
  auto *client = new EchoClient();
  PairPump rt(routerSide, serviceSide);
  bool found = false, accepted = false;
  char *error = nullptr;
  EXPECT_TRUE(proxy->awaitConnectionReply("echo", client, &found, &accepted, 1, &rt, listener, &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(client->getTransport(), routerSide);
  EXPECT_TRUE(client->isNegotiated());
  EXPECT_TRUE(proxy->isRequestedConnection(client));
  EXPECT_EQ(plat_child_wait(child, 10000), 1);  // its connection was closed
  plat_child_release(child);

  client->release();
  proxy->release();
  service->release();
  routerSide->release();
  serviceSide->release();
  EXPECT_EQ(openDescriptors(), before);
}

// Serves every request with its echo factory at route number 100 and keeps
// the answers it would send.
class ServingProxy : public ServiceRouter_Proxy {
 public:
  explicit ServingProxy(ServiceFactory *factory) {
    negotiated = true;
    registerServiceFactory(factory, nullptr);
    SRUInt32Array rns;
    const uint32_t rn = 100;
    rns.assign(&rn, 1);
    msg_RNBlockReservedEvent(rns);
  }
  void registerServiceList(const SRStringList &, bool, RetryHandler *, STPStatus *status) override {
    if (status) status->clear();
  }
  void connectionAccepted(uint32_t, uint32_t, bool accept, bool, RetryHandler *, STPStatus *) override {
    answers.push_back(accept);
  }
  std::vector<bool> answers;
};

// The serving side of a direct request connects only to a dotted address,
// and gives up on a peer that does not take the connection in time (here
// one whose queue of connections is full): the request is refused.
TEST(ProxyAgainstAFaultyRouter, DirectConnectOfAServedRequestIsBounded) {
  int port = 0;
  const int fd = STPTransport::getListenSocketAndPort(&port, nullptr, true);
  ASSERT_GE(fd, 0);
  struct Case {
    const char *what;
    const char *address;
    bool fill;  // the listener's queue is full first
    bool accepted;
  };
  const Case cases[] = {
      {"dotted address", "127.0.0.1", false, true},
      {"a name to look up", "localhost", false, false},
      {"a peer that does not answer", "127.0.0.1", true, false},
  };
  std::vector<int> queued;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t loopback = 0;
    ASSERT_TRUE(plat_socket_resolve("127.0.0.1", &loopback));
    for (int i = 0; c.fill && i < 16; ++i) {
      const int waiting = plat_socket_tcp();
      plat_socket_set_nonblocking(waiting);
      plat_socket_connect(waiting, loopback, uint16_t(port));
      queued.push_back(waiting);
    }
    EchoFactory factory;
    auto *proxy = new ServingProxy(&factory);
    SRStringList pairs;
    proxy->msg_ConnectionRequestedEvent(9, 1, 100, 500, pairs, true, uint32_t(port), c.address);
    EXPECT_EQ(proxy->answers, std::vector<bool>{c.accepted});
    EXPECT_EQ(proxy->getNumServiceConnections(), c.accepted ? 1 : 0);
    proxy->release();
  }
  for (int waiting : queued) STPTransport::closeSocket(waiting, true);
  STPTransport::closeListenSocket(fd, nullptr);
}

}  // namespace

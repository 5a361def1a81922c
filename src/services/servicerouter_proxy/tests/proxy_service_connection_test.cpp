/*
 * Exercises connection requests made through ServiceRouter_Proxy. The two bodies that need a
 * router run in a process of their own: an EchoFactory is built first, a router double is started,
 * the proxy is registered with it, and an EchoClient asks for a service by name. Teardown then
 * runs from the client to the proxy, and the routed success case also waits for the double and
 * reads its record. The last case needs no router, because its request is refused up front.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "services/servicerouter_proxy/router_listeners.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/tests/proxy_service_test_env.h"
#include "shared/gen_env.h"
#include "shared/gen_mem.h"

namespace {

class RecordingDiedListener : public ConnectionDiedListener {
 public:
  void connectionDied(STPSpecClass *) override { ++told; }
  int told = 0;
};

class ProxyServiceConnection : public InOwnProcessTest {};

// Through the router and straight over the loopback: the request is
// served by this process's own factory, accepted, answers its first
// message, and is dropped on both sides with the listeners told.
TEST_F(ProxyServiceConnection, RequestedAcceptedAnsweredAndDropped) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "through the router");
    in_own_process([&] {
      EchoFactory factory;
      RouterDoubleProcess router;
      ServiceRouter_Proxy *proxy = registeredProxy(router);
      RecordingDiedListener died;
      proxy->addConnectionDiedListener(&died);
      auto rt = loopWait();
      auto *client = new EchoClient();
      bool found = false, accepted = false;
      char *error = nullptr;
      ASSERT_TRUE(proxy->connectToService("echo", client, &found, &accepted, rt.get(), nullptr, false, false, false,
                                          direct, &error))
          << (error ? error : "");
      EXPECT_TRUE(found);
      EXPECT_TRUE(accepted);
      EXPECT_TRUE(client->isNegotiated());
      // A routed client shares the proxy's transport and a direct one has its own, so comparing
      // the result with direct checks both passes of the loop.
      EXPECT_EQ(client->getTransport() != proxy->getTransport(), direct);
      EXPECT_EQ(askEcho(client, rt.get()), 42);
      // Both ends of the connection live in this process, so one request counts as two service
      // connections, one of them served. The same pairing gives two died notifications after the
      // close.
      EXPECT_EQ(proxy->getNumServiceConnections(), 2);
      EXPECT_EQ(proxy->getNumServedConnections(), 1);
      EXPECT_TRUE(proxy->wasServiceConnectionMade());
      EXPECT_TRUE(proxy->isRequestedConnection(client));
      EXPECT_EQ(factory.connected, 1);
      // The served side traces under the id of the process that asked.
      EXPECT_EQ(factory.lastTraceId, uint32_t(gen_getpid()));

      EXPECT_TRUE(proxy->closeServiceConnection(client, nullptr, false));
      // The drop has to travel through the event loop before the served side is gone, so the
      // counts are read only after these passes.
      turnLoop();
      EXPECT_EQ(proxy->getNumServiceConnections(), 0);
      EXPECT_EQ(proxy->getNumServedConnections(), 0);
      EXPECT_EQ(died.told, 2);
      EXPECT_FALSE(proxy->ownsRN(client->getLocalRN()));
      client->release();
      proxy->removeConnectionDiedListener(&died);
      // Closing the transport is what lets the double end. finish() then waits for it, so the
      // names read below come from a completed record.
      closeAndRelease(proxy);
      router.finish();
      const auto names = router.names();
      EXPECT_NE(std::find(names.begin(), names.end(), "ConnectionAcceptedEvent"), names.end());
      EXPECT_NE(std::find(names.begin(), names.end(), "DropServiceConnection"), names.end());
      EXPECT_NE(std::find(names.begin(), names.end(), "ReleaseRN"), names.end());
    });
  }
}

TEST_F(ProxyServiceConnection, UnknownServiceIsNotFoundWithTheRoutersText) {
  in_own_process([&] {
    EchoFactory factory;
    RouterDoubleProcess router;
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    auto rt = loopWait();
    auto *client = new EchoClient();
    // Both flags start true, so reading false afterwards proves that the call wrote them.
    bool found = true, accepted = true;
    char *error = nullptr;
    EXPECT_FALSE(proxy->connectToService("nosuch", client, &found, &accepted, rt.get(), nullptr, false, false, false,
                                         false, &error));
    EXPECT_FALSE(found);
    EXPECT_FALSE(accepted);
    EXPECT_STREQ(error, "No such service.");
    gen_free(error);
    EXPECT_EQ(proxy->getNumServiceConnections(), 0);
    client->release();
    closeAndRelease(proxy);
  });
}

// The fifth argument, the retry handler, is null while direct is true. The proxy is a local one
// that was never registered, and null out-pointers are passed as well.
TEST_F(ProxyServiceConnection, DirectRequestWithoutRetryHandlerIsRefused) {
  auto *proxy = new ServiceRouter_Proxy();
  auto *client = new EchoClient();
  EXPECT_FALSE(proxy->connectToService("echo", client, nullptr, nullptr, nullptr, nullptr, false, false, false, true,
                                       nullptr));
  client->release();
  proxy->release();
}

}  // namespace

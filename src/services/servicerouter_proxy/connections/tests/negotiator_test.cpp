/*
 * Checks how the negotiator settles a served connection, with both ends in one process over an
 * in-memory transport pair. Each test registers the service as pending with the proxy, hands it to
 * the negotiator and calls idle itself, so that the outcome falls at a known point. The queue
 * length, the factory's count and the proxy's records then show what happened.
 */
#include "services/servicerouter_proxy/connections/negotiator.h"

#include <gtest/gtest.h>

#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Makes the inherited negotiator member public so that the tests can reach it.
class NegotiatingProxy : public ServiceRouter_Proxy {
 public:
  using ServiceRouter_Proxy::negotiator;
};

// A served connection from another plugin, on an in-memory pair whose other
// end is that plugin's client.
struct ServedPair {
  ServedPair() {
    STPTransport::createInMemoryPair(&serviceSide, &clientSide);
    // The client below gets the same two numbers in reverse order, 500 and 100, since what is
    // local to one end is remote to the other.
    service = new EchoService(serviceSide, 100, 500);
    client = new EchoClient();
    client->setTransport(clientSide, 500, 100, 0);
  }
  ~ServedPair() {
    client->release();
    serviceSide->release();
    clientSide->release();
  }
  void pump() {
    // The zero timeouts keep a pass from waiting, and several rounds give messages and their
    // answers time to cross in both directions.
    for (int i = 0; i < 4; ++i) {
      clientSide->serviceOnce(0, nullptr);
      serviceSide->serviceOnce(0, nullptr);
    }
  }
  STPTransport *serviceSide = nullptr;
  STPTransport *clientSide = nullptr;
  EchoService *service = nullptr;  // the creation reference goes to the Negotiator
  EchoClient *client = nullptr;
};

TEST(Negotiator, FinishesServedConnectionsInIdleTime) {
  for (bool goesDown : {false, true}) {
    SCOPED_TRACE(goesDown ? "down before negotiating" : "negotiated");
    auto *proxy = new NegotiatingProxy();
    EchoFactory factory;
    {
      ServedPair pair;
      proxy->addPendingServiceConnection(pair.service, false, 9, true, nullptr);
      proxy->negotiator->addConnection(pair.service, 9, &factory);
      EXPECT_EQ(proxy->negotiator->pendingCount(), 1);
      if (goesDown) {
        pair.service->markConnectionDown();
      } else {
        // addConnection has sent only the service's half; without the client's half the service
        // would stay queued, as the next test shows.
        pair.client->sendNegotiate(false, nullptr, nullptr);
        pair.pump();
        ASSERT_TRUE(pair.service->isNegotiated());
      }
      proxy->negotiator->idle(IdleNotifier::getGlobal());
      EXPECT_EQ(proxy->negotiator->pendingCount(), 0);
      EXPECT_EQ(factory.connected, 1);
      // Expected in both runs, even when the connection went down first; the counts below tell the
      // two outcomes apart.
      EXPECT_TRUE(proxy->wasServiceConnectionMade());
      EXPECT_EQ(proxy->getNumServedConnections(), goesDown ? 0 : 1);
      EXPECT_EQ(proxy->getNumServiceConnections(), goesDown ? 0 : 1);
      EXPECT_EQ(proxy->findSpecClassByPluginId(9), goesDown ? nullptr : pair.service);
    }
    proxy->release();
  }
}

TEST(Negotiator, ServiceStillNegotiatingStaysQueued) {
  auto *proxy = new NegotiatingProxy();
  EchoFactory factory;
  {
    ServedPair pair;
    proxy->addPendingServiceConnection(pair.service, false, 9, true, nullptr);
    proxy->negotiator->addConnection(pair.service, 9, &factory);
    proxy->negotiator->idle(IdleNotifier::getGlobal());
    EXPECT_EQ(proxy->negotiator->pendingCount(), 1);
    EXPECT_EQ(factory.connected, 0);
    // A record that is still pending is counted as well, before it is activated.
    EXPECT_EQ(proxy->getNumServiceConnections(), 1);
    pair.service->markConnectionDown();
    proxy->negotiator->idle(IdleNotifier::getGlobal());
    EXPECT_EQ(proxy->negotiator->pendingCount(), 0);
  }
  proxy->release();
}

}  // namespace

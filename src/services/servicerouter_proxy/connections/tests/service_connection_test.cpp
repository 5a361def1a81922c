/*
 * Checks what the connection record owns and when the retry handler stops early. The first test
 * gives a record a listener with a live loopback peer, lets the record go out of scope and looks
 * at the reference and descriptor counts. The second takes an in-memory connection down between
 * two retries.
 */
#include "services/servicerouter_proxy/connections/service_connection.h"

#include <gtest/gtest.h>

#include "services/servicerouter_proxy/connections/direct_connect_listener.h"
#include "services/servicerouter_proxy/tests/open_descriptors.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

class Endpoint : public STPSpecClass {
 public:
  Endpoint() { setGroup("Echo", "client", "1", 0); }
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
};

TEST(ServiceConnection, HoldsItsSpecClassAndClosesItsDirectConnection) {
  int before = openDescriptors();
  auto *endpoint = new Endpoint();
  int port = 0;
  int fd = STPTransport::getListenSocketAndPort(&port, nullptr, true);
  auto *transport = new STPTransport(0x8000);
  ASSERT_TRUE(transport->startListenOnFD(fd, nullptr));
  auto *peer = new STPTransport(0x8000);
  ASSERT_TRUE(peer->connect("127.0.0.1", port, nullptr));
  auto *listener = new DirectConnect_STPSocketListener(transport, nullptr, nullptr);
  transport->release();
  listener->handleRead();
  // The pointer is still usable after the release above because the listener holds a reference of
  // its own.
  ASSERT_TRUE(transport->isConnected());
  {
    // The record takes over the test's reference on the listener, so the test does not release the
    // listener itself.
    ServiceConnection record(endpoint, false, 9, true, nullptr, listener);
    // One reference from creation and one taken by the record; the count falls back to 1 when the
    // record ends.
    EXPECT_EQ(endpoint->getNumRefs(), 2);
    EXPECT_EQ(record.getPluginId(), 9);
    EXPECT_TRUE(record.isServed());
    EXPECT_FALSE(record.isSharedObject());
    EXPECT_EQ(record.getDirectListener(), listener);
  }
  EXPECT_EQ(endpoint->getNumRefs(), 1);
  endpoint->release();
  peer->close(nullptr);
  peer->release();
  EXPECT_EQ(openDescriptors(), before);
}

TEST(ServiceConnRetryHandler, GivesUpOnceTheConnectionIsDown) {
  STPTransport *near = nullptr, *far = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&near, &far));
  auto *endpoint = new Endpoint();
  endpoint->setTransport(near, 1, 2, 0);
  // A limit of 60000 ms lies far beyond the test's run, so a false answer comes from the
  // connection and not from the time limit.
  ServiceConnRetryHandler handler(endpoint, 60000, near);
  handler.startOp();
  EXPECT_TRUE(handler.retryOp());
  endpoint->markConnectionDown();
  EXPECT_FALSE(handler.retryOp());
  handler.endOp();
  endpoint->release();
  near->release();
  far->release();
  EXPECT_EQ(ServiceConnRetryHandler::limitCode(250), 1000250);
}

}  // namespace

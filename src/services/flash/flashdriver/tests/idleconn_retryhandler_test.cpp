/*
 * Checks when IdleConnRetryHandler stops retrying and how far one wait step drives the event loop.
 * The fixture joins two in-memory transports and puts an endpoint on one of them, so a test can
 * end the connection by hand instead of waiting for a timeout.
 */
#include "services/flash/flashdriver/idleconn_retryhandler.h"

#include <gtest/gtest.h>

#include "services/servicerouter_proxy/hosting/service_hosting.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

class Endpoint : public STPSpecClass {
 public:
  explicit Endpoint(STPTransport *transport) {
    setGroup("Watched", "server", "1", 0);
    // Local 2 and remote 1 match the two defaults below.
    setTransport(transport, 2, 1, 0);
  }
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
};

class IdleRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(STPTransport::createInMemoryPair(&_ours, &_peer));
    _endpoint = new Endpoint(_ours);
  }
  void TearDown() override {
    // The endpoint goes first because it was set up on _ours.
    _endpoint->release();
    _ours->release();
    _peer->release();
  }
  STPTransport *_ours = nullptr;
  STPTransport *_peer = nullptr;
  Endpoint *_endpoint = nullptr;
};

TEST_F(IdleRetryTest, EndsOnceTheConnectionIsDown) {
  IdleConnRetryHandler handler(_endpoint, 10000, 500);
  EXPECT_EQ(handler.getWaitMs(), 500);
  EXPECT_EQ(handler.getSpecClass(), _endpoint);
  EXPECT_EQ(handler.getTransport(), _ours);
  EXPECT_FALSE(handler.unusedQuery());
  handler.startOp();
  // With a limit of 10000 still far off, the connection mark is the one thing that changes between
  // the two retryOp calls.
  EXPECT_TRUE(handler.retryOp());
  _endpoint->markConnectionDown();
  EXPECT_FALSE(handler.retryOp());
  handler.endOp();
}

TEST_F(IdleRetryTest, LimitAndDeadTransportStillEndTheWait) {
  // A limit of 0 is used up at once, although the connection is still up.
  IdleConnRetryHandler expired(_endpoint, 0, 1);
  expired.startOp();
  EXPECT_FALSE(expired.retryOp());

  // Without an endpoint it answers as its base does.
  IdleConnRetryHandler unwatched(nullptr, 10000, 1);
  TimeoutSTPRetryHandler plain(nullptr, 10000);
  unwatched.startOp();
  plain.startOp();
  EXPECT_EQ(unwatched.retryOp(), plain.retryOp());
}

int g_passes;
void countPass(int32_t) { ++g_passes; }

TEST_F(IdleRetryTest, EachStepIsOnePassOfTheEventLoop) {
  // The counter is global and outlives a test, so it starts again from zero here.
  g_passes = 0;
  // A host listener is a pseudo-socket: the pass runs it without waiting.
  HostFuncListener listener(countPass, 0, _peer);
  IdleConnRetryHandler handler(_endpoint, 10000, 500);
  handler.waitOp();
  EXPECT_EQ(g_passes, 1);
  handler.waitOp();
  EXPECT_EQ(g_passes, 2);
}

}  // namespace

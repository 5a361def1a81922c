#include "shared/stp_transport/stp_retryhandler.h"

#include <gtest/gtest.h>

#include "shared/libcxxutil/ut_system.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/tests/scoped_process_state.h"

namespace {

int64_t g_now;
int64_t fake_ticks() { return g_now; }

TEST(STPRetryHandler, LimitsInMilliseconds) {
  STPTransport *t = new STPTransport(0x8000);
  const struct {
    RetryHandler *handler;
    int64_t limit;
  } cases[] = {
      {new STPRetryHandler(), -1},
      {new STPRetryHandler(t), -1},
      {new STPRetryHandler(-1), 15000},
      {new STPRetryHandler(t, 2), 30000},
      {new TimeoutSTPRetryHandler(t, 10000), 10000},
      {new TimeoutSTPRetryHandler(t, 0), 0},  // not a million times 15 s
      {new TimeoutSTPRetryHandler(t, 2147483647), 2147483647},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.handler->getTimeLimit(), c.limit);
    delete c.handler;
  }
  t->release();
}

TEST(STPRetryHandler, TimeoutEndsAfterItsMilliseconds) {
  ScopedValue<UTTickSource> keep(ut_tick_source);
  ut_tick_source = fake_ticks;
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  const struct {
    int ms;
    int64_t elapsed;
    bool retry;
  } cases[] = {{10000, 9999, true}, {10000, 10000, false}, {0, 0, false}};
  for (const auto &c : cases) {
    TimeoutSTPRetryHandler handler(t, c.ms);
    g_now = 1000;
    handler.startOp();
    g_now += c.elapsed;
    EXPECT_EQ(handler.retryOp(), c.retry) << c.ms << " " << c.elapsed;
  }
  t->release();
}

TEST(STPRetryHandler, GivesUpOnADeadOrFailedTransport) {
  STPTransport *connected = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(connected, connected);
  STPTransport *dead = new STPTransport(0x8000);
  STPTransport *failed = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(failed, failed);
  failed->getStatus()->set(STP_STATUS_CONNECTION_LOST, "[handleRead]: remote host sent invalid packet");
  const struct {
    STPTransport *transport;
    bool retry;
  } cases[] = {{nullptr, false}, {dead, false}, {failed, false}, {connected, true}};
  for (const auto &c : cases) {
    STPRetryHandler handler(c.transport);
    handler.startOp();
    EXPECT_EQ(handler.retryOp(), c.retry);
  }
  connected->release();
  dead->release();
  failed->release();
}

}  // namespace

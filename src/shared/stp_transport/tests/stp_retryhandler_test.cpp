#include "shared/stp_transport/stp_retryhandler.h"

#include <gtest/gtest.h>

#include "shared/libcxxutil/ut_system.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/tests/stp_test_support.h"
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

// A limit refuses further steps once its milliseconds have passed, and no
// step services the transport past them: a step is a whole 10 s pass only
// without a limit or while more than 10 s of it are left.
TEST(STPRetryHandler, TimeoutEndsAfterItsMilliseconds) {
  ScopedValue<UTTickSource> keep(ut_tick_source);
  ut_tick_source = fake_ticks;
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  const struct {
    int ms;  // -1: no limit
    int64_t elapsed;
    bool retry;
    int pass;
  } cases[] = {{10000, 9999, true, 1},   {10000, 10000, false, 0}, {0, 0, false, 0},           {-1, 0, true, 10000},
               {-1, 50000, true, 10000}, {20000, 0, true, 10000},  {20000, 15000, true, 5000}, {300, 0, true, 300},
               {300, 100, true, 200},    {300, 400, false, 0}};
  for (const auto &c : cases) {
    STPRetryHandler plain(t);
    TimeoutSTPRetryHandler limited(t, c.ms);
    STPRetryHandler &handler = c.ms < 0 ? plain : limited;
    g_now = 1000;
    handler.startOp();
    g_now += c.elapsed;
    EXPECT_EQ(handler.serviceMs(), c.pass) << c.ms << " " << c.elapsed;
    EXPECT_EQ(handler.retryOp(), c.retry) << c.ms << " " << c.elapsed;
  }
  t->release();
}

// On a connection where nothing arrives, a 300 ms limit ends the wait for a
// reply after about 300 ms rather than after a whole 10 s pass. The upper
// bound is wide: it tells the limit from the pass, it measures no speed.
TEST(STPRetryHandler, ShortLimitEndsAWaitOnAQuietConnection) {
  stp_test::SocketPair pair;
  STPMessage *request = pair.a->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY);
  int32_t serial = pair.a->sendMessage(request, nullptr, nullptr);
  delete request;
  ASSERT_NE(serial, 0);
  TimeoutSTPRetryHandler handler(pair.a, 300);
  STPStatus st;
  const int64_t start = ut_get_tick_count64();
  EXPECT_EQ(pair.a->awaitResponse(serial, &handler, nullptr, &st), nullptr);
  const int64_t waited = ut_get_tick_count64() - start;
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_GE(waited, 300);
  EXPECT_LT(waited, 5000);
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

// Test helpers of the proxy against the router double: an echo service and
// its factory, the client side of the echo group, a proxy of this process
// registered with the double, and a retry handler that turns the event loop
// for a bounded time, as a stand-alone program's waits do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "services/servicerouter_proxy/tests/router_double_process.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

// A bounded wait that turns the event loop on every step.
inline std::unique_ptr<IdleNotifierRetryHandler> loopWait(int ms = 5000) {
  return std::make_unique<IdleNotifierRetryHandler>(1000000 + ms, 5, IdleNotifier::getGlobal());
}

// The first message of a connection and its answer: 42 from the echo service.
inline int32_t askEcho(STPSpecClass *client, RetryHandler *rt) {
  STPTransport *t = client->getTransport();
  STPMessage *request = t->newMessage(client->getLocalRN(), client->getRemoteRN(), STP_TYPE_ASCII, 0,
                                      STP_FLAG_WANTS_REPLY);
  request->putAsciiWord("ping");
  STPStatus status;
  const int32_t serial = t->sendMessage(request, rt, &status);
  delete request;
  if (!serial) return -1;
  STPMessage *reply = t->awaitResponse(serial, rt, nullptr, &status);
  if (!reply) return -2;
  const int32_t answer = reply->getAsciiInt32("answer");
  delete reply;
  return answer;
}

// Turns the event loop a few times, so that queued messages leave and
// answers arrive.
inline void turnLoop(int passes = 20) {
  for (int i = 0; i < passes; ++i) {
    IdleNotifier *loop = IdleNotifier::getGlobal();
    loop->notifyIdle(false);
    loop->notifyTimers(false);
    loop->notifySocketActivity(5, true, false);
  }
}

// The process's proxy (the one its first factory made, or a new one)
// registered with the double, its services given route numbers.
inline ServiceRouter_Proxy *registeredProxy(RouterDoubleProcess &router) {
  if (!globalProxy) globalProxy = new ServiceRouter_Proxy();
  ServiceRouter_Proxy *proxy = globalProxy;
  EXPECT_TRUE(proxy->startupWithRouter(false, "127.0.0.1", router.port(), nullptr));
  turnLoop();
  return proxy;
}

inline void closeAndRelease(ServiceRouter_Proxy *proxy) {
  if (STPTransport *t = proxy->getTransport()) t->close(nullptr);
  if (globalProxy == proxy) globalProxy = nullptr;
  proxy->release();
}

// Tests whose bodies run in a process of their own: the death-test style
// that re-runs the program, put back afterwards.
class InOwnProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedStyle_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, savedStyle_); }

 private:
  std::string savedStyle_;
};

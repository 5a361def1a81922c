// Retry handlers for the waits of the STP transport: each waiting step
// services the transport once, for no longer than the handler's limit has
// left, and the wait gives up when the transport is dead or reports an
// error. Every endpoint keeps one on its transport; TimeoutSTPRetryHandler
// adds a plain limit in milliseconds.
#pragma once

#include "shared/libcxxutil/eventloop/ut_retryhandler.h"

class STPTransport;

class STPRetryHandler : public RetryHandler {
 public:
  // No limit and no transport: a step is a short pause.
  STPRetryHandler();
  // A limit code as RetryHandler reads it; no transport.
  explicit STPRetryHandler(int code);
  // No limit, on a transport; the handler holds no reference on it.
  explicit STPRetryHandler(STPTransport *transport);
  STPRetryHandler(STPTransport *transport, int code);
  ~STPRetryHandler() override {}

  bool retryOp() override;
  void waitOp() override;
  bool unusedQuery() override { return false; }

  STPTransport *getTransport() const { return _transport; }
  // How long the next step may service the transport: kServiceMs, or what
  // is left of the limit when that is less.
  int serviceMs() const;

  // The longest one step services the transport, and the pause of a step
  // without a transport.
  static constexpr int kServiceMs = 10000;
  static constexpr int kIdlePauseMs = 50;

 protected:
  STPTransport *_transport;
};

// An STPRetryHandler that gives up after exactly ms milliseconds.
class TimeoutSTPRetryHandler : public STPRetryHandler {
 public:
  TimeoutSTPRetryHandler(STPTransport *transport, int ms);
  ~TimeoutSTPRetryHandler() override {}
};

// IdleConnRetryHandler: a bounded wait that runs the process-wide event loop
// once per step, so that a host which only acts when the library's loop
// drives it can answer, and that gives up at once when the watched
// endpoint's virtual connection has gone down.
#pragma once

#include <cstdint>

#include "shared/stp_transport/stp_retryhandler.h"

class STPSpecClass;

class IdleConnRetryHandler : public TimeoutSTPRetryHandler {
 public:
  // limitMs bounds the whole wait, waitMs one pass of the event loop. The
  // endpoint is watched, not referenced.
  IdleConnRetryHandler(STPSpecClass *specClass, int limitMs, int waitMs);
  ~IdleConnRetryHandler() override {}

  bool retryOp() override;
  void endOp() override {}
  void waitOp() override;
  bool unusedQuery() override { return false; }

  int32_t getWaitMs() const { return _waitMs; }
  STPSpecClass *getSpecClass() const { return _specClass; }

 private:
  int32_t _waitMs;
  STPSpecClass *_specClass;
};

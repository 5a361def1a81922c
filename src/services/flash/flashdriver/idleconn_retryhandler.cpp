/*
 * Makes each retry end at once when the watched connection is down, and makes each wait step run
 * the global event loop.
 */
#include "services/flash/flashdriver/idleconn_retryhandler.h"

#include "shared/gen_log.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

constexpr char kLogName[] = "retryOp";
constexpr char kConnectionDown[] = "bool IdleConnRetryHandler::retryOp(): Connection down";

}  // namespace

IdleConnRetryHandler::IdleConnRetryHandler(STPSpecClass *specClass, int limitMs, int waitMs)
    : TimeoutSTPRetryHandler(specClass ? specClass->getTransport() : nullptr, limitMs),
      _waitMs(waitMs),
      _specClass(specClass) {}

bool IdleConnRetryHandler::retryOp() {
  // A null endpoint skips this check and leaves the answer to the base class.
  if (_specClass && _specClass->isConnectionDown()) {
    gen_log_string(kLogName, kConnectionDown);
    return false;
  }
  return STPRetryHandler::retryOp();
}

void IdleConnRetryHandler::waitOp() {
  IdleNotifier *loop = IdleNotifier::getGlobal();
  // With no global loop, the step returns without waiting.
  if (!loop) return;
  loop->notifyIdle(false);
  loop->notifyTimers(true);
  loop->notifySocketActivity(_waitMs, true, true);
}

#include "shared/stp_transport/stp_retryhandler.h"

#include "shared/gen_env.h"
#include "shared/gen_log.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr const char *kRetryChannel = "retryOp";
constexpr const char *kTransportDead = "bool STPRetryHandler::retryOp(): Transport dead";
constexpr const char *kTransportError = "bool STPRetryHandler::retryOp(): Transport error: %s";

}  // namespace

STPRetryHandler::STPRetryHandler() : _transport(nullptr) {}

STPRetryHandler::STPRetryHandler(int code) : RetryHandler(code), _transport(nullptr) {}

STPRetryHandler::STPRetryHandler(STPTransport *transport) : _transport(transport) {}

STPRetryHandler::STPRetryHandler(STPTransport *transport, int code) : RetryHandler(code), _transport(transport) {}

bool STPRetryHandler::retryOp() {
  if (!RetryHandler::retryOp()) return false;
  if (!_transport || _transport->isDead()) {
    gen_log_string(kRetryChannel, kTransportDead);
    return false;
  }
  const STPStatus *status = _transport->getStatus();
  if (status->code() != STP_STATUS_OK) {
    gen_log_printf(kRetryChannel, kTransportError, status->text());
    return false;
  }
  return true;
}

// A pass that outlasted the limit would hold a short limit's answer back
// until the pass ends; cut to what is left, it ends with the limit.
int STPRetryHandler::serviceMs() const {
  int64_t left = timeLeftMs();
  return left >= 0 && left < kServiceMs ? static_cast<int>(left) : kServiceMs;
}

void STPRetryHandler::waitOp() {
  if (_transport) {
    _transport->serviceOnce(serviceMs(), nullptr);
  } else {
    gen_sleep_ms(kIdlePauseMs);
  }
}

// The limit is set in milliseconds directly rather than through the limit
// code ms + 1000000: that code reads as exact milliseconds only above
// 1000000, so 0 ms would become a million times the default limit.
TimeoutSTPRetryHandler::TimeoutSTPRetryHandler(STPTransport *transport, int ms) : STPRetryHandler(transport) {
  setTimeLimit(ms > 0 ? ms : 0);
}

/*
 * Decides whether a blocking wait may go on, and passes the time between attempts. startOp and
 * resetOp stamp the start tick that retryOp and timeLeftMs measure against, while the time-to-die
 * lives in two globals shared by all handlers. retryOp asks the installed conditions first, then
 * checks the time-to-die, then the handler's own limit. IdleNotifierRetryHandler supplies the wait
 * itself, by running event loops or sleeping.
 */
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"

#include "shared/gen_env.h"
#include "shared/gen_log.h"
#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/ut_system.h"

namespace {

constexpr const char *kRetryChannel = "retryOp";
constexpr const char *kVetoed = "bool RetryHandler::retryOp(): Retry condition blocked further attempts";
constexpr const char *kTimeToDieExceeded = "bool RetryHandler::retryOp(): Time to die limit exceeded";
constexpr const char *kTimeLimitExceeded = "bool RetryHandler::retryOp(): Time limit exceeded";
constexpr const char *kTimeToDieExpired = "static bool RetryHandler::isTimeToDie(): Time limit expired";
constexpr const char *kAlreadyInstalled = "Attempting to install a RetryCondition that is already installed.\n";
constexpr const char *kAlreadyOwned =
    "Attempting to install a RetryCondition that is already installed into the owned list.\n";
constexpr const char *kInstalledTwice = "The same RetryCondition is installed multiple times in a RetryHandler.\n";
constexpr const char *kStillInstalled = "Deleting RetryHandler, but it still has %d RetryConditions installed on it.\n";

// The process-wide time-to-die: seconds (-1: none) and the tick it was set at.
int32_t g_time_to_die = -1;
int64_t g_time_to_die_start;

// Whether more than seconds have passed since start; computed in 64 bits so
// that long limits do not wrap.
bool time_to_die_passed(int64_t now) {
  // Strictly more: a limit of 5 seconds has not passed at 5000 ms, but has at 5001.
  return g_time_to_die != -1 && now - g_time_to_die_start > static_cast<int64_t>(g_time_to_die) * 1000;
}

}  // namespace

RetryHandler::RetryHandler() {}

RetryHandler::RetryHandler(int code) : _time_limit(limitFromCode(code)) {}

int64_t RetryHandler::limitFromCode(int code) {
  // Code 1000250 gives 250 ms, while 2 gives 30000 ms. Code 1000000 still counts as a multiplier,
  // and its 15000000000 ms needs the 64-bit product.
  if (code > kExactMsBase) return static_cast<int64_t>(code) - kExactMsBase;
  if (code >= 1) return static_cast<int64_t>(code) * kDefaultTimeLimitMs;
  // -1, and codes no caller passes (0 and other negatives): the default.
  return kDefaultTimeLimitMs;
}

RetryHandler::~RetryHandler() {
  for (RetryCondition *owned : _owned_conditions) {
    // Taken out before the delete, so that no dangling pointer stays in _conditions and the
    // warning below counts only conditions the handler does not own.
    removeRetryCondition(owned);
    delete owned;
  }
  _owned_conditions.clear();
  if (!_conditions.empty()) gen_warning(kStillInstalled, static_cast<int>(_conditions.size()));
  _conditions.clear();
}

void RetryHandler::startOp() {
  // Without a limit the clock is not read, so a limit set later needs another startOp or resetOp
  // to measure from.
  if (_time_limit != -1) _start_tick = ut_get_tick_count64();
}

void RetryHandler::resetOp() {
  if (_time_limit != -1) _start_tick = ut_get_tick_count64();
}

bool RetryHandler::retryOp() {
  // By index: a condition asked may install or remove others.
  for (size_t i = _conditions.size(); i-- > 0;) {
    // If the condition at index 2 of three removes two entries, index 1 is skipped and index 0 is
    // still asked.
    if (i >= _conditions.size()) continue;
    if (!_conditions[i]->canRetry()) {
      gen_log_string(kRetryChannel, kVetoed);
      return false;
    }
  }
  // Vetoes bind even a handler without a limit; the time-to-die does not.
  if (_time_limit == -1) return true;
  int64_t now = ut_get_tick_count64();
  if (time_to_die_passed(now)) {
    gen_log_string(kRetryChannel, kTimeToDieExceeded);
    return false;
  }
  if (now - _start_tick < _time_limit) return true;
  gen_log_string(kRetryChannel, kTimeLimitExceeded);
  return false;
}

int64_t RetryHandler::timeLeftMs() const {
  if (_time_limit == -1) return -1;
  int64_t left = _time_limit - (ut_get_tick_count64() - _start_tick);
  return left > 0 ? left : 0;
}

bool RetryHandler::refuseInstalled() {
  gen_warning(kAlreadyInstalled);
  return false;
}

void RetryHandler::warnInstalledTwice() { gen_warning(kInstalledTwice); }

bool RetryHandler::installOwnedRetryCondition(RetryCondition *condition) {
  if (!installRetryCondition(condition)) return false;
  // A condition removed earlier stays in the owned list and so can pass the install above; a
  // second entry here would make the destructor delete it twice.
  if (_owned_conditions.find(condition)) {
    gen_warning(kAlreadyOwned);
    return false;
  }
  _owned_conditions.append(condition);
  return true;
}

void RetryHandler::setTimeToDie(int seconds) {
  g_time_to_die = seconds;
  g_time_to_die_start = ut_get_tick_count64();
}

bool RetryHandler::isTimeToDie() {
  if (g_time_to_die == -1) return false;
  if (!time_to_die_passed(ut_get_tick_count64())) return false;
  gen_log_string(kRetryChannel, kTimeToDieExpired);
  return true;
}

IdleNotifierRetryHandler::IdleNotifierRetryHandler(int wait_ms, IdleNotifier *notifier) : _wait_ms(wait_ms) {
  // With a null notifier the set stays empty, and waitOp sleeps instead.
  if (notifier) _notifiers.insert(notifier);
}

IdleNotifierRetryHandler::IdleNotifierRetryHandler(int code, int wait_ms, IdleNotifier *notifier)
    : RetryHandler(code), _wait_ms(wait_ms) {
  if (notifier) _notifiers.insert(notifier);
}

void IdleNotifierRetryHandler::waitOp() {
  if (_notifiers.empty()) {
    gen_sleep_ms(_wait_ms);
    return;
  }
  for (int32_t i = 0; i < _notifiers.count(); ++i) {
    IdleNotifier *notifier = _notifiers.at(i);
    notifier->notifyIdle(false);
    // Nested, so only timers whose listener agrees to fire when nested run inside the wait.
    notifier->notifyTimers(true);
    notifier->notifySocketActivity(_wait_ms, true, true);
  }
}

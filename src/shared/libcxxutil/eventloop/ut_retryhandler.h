// Retry handlers: the policy of every blocking wait. The waiting operation
// owns its loop; the handler says how to pass the time between two looks at
// the awaited event (waitOp) and whether another look is allowed (retryOp),
// given a time limit, a process-wide time-to-die and installed vetoes.
//
// The waiting protocol every operation follows: install its condition (when
// it has one), startOp, then waitOp and look for the event while retryOp
// allows, endOp, remove the condition.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/libcxxutil/ut_addrset.h"
#include "shared/libcxxutil/ut_list.h"

class IdleNotifier;

class RetryCondition {
 public:
  virtual ~RetryCondition() {}
  // False vetoes any further attempt of the watched operation.
  virtual bool canRetry() = 0;
};

class RetryHandler {
 public:
  static constexpr int64_t kDefaultTimeLimitMs = 15000;
  // Limit codes above this are an exact millisecond count plus this value.
  static constexpr int32_t kExactMsBase = 1000000;

  // No time limit.
  RetryHandler();
  // Limit code: -1 the default 15000 ms; 1 to 1000000 that many times the
  // default; above 1000000 the code minus 1000000 ms.
  explicit RetryHandler(int code);
  virtual ~RetryHandler();
  RetryHandler(const RetryHandler &) = delete;
  RetryHandler &operator=(const RetryHandler &) = delete;

  virtual void startOp();
  virtual bool retryOp();
  virtual void endOp() {}
  virtual void resetOp();
  virtual void waitOp() = 0;
  virtual bool unusedQuery() { return false; }

  // Every send and wait for a reply installs and removes one, so both
  // stay inline; a condition installed already is refused with a warning.
  // Plain loops: for a list this short the library's unrolled searches
  // cost more than they save.
  bool installRetryCondition(RetryCondition *condition) {
    for (RetryCondition *c : _conditions)
      if (c == condition) return refuseInstalled();
    _conditions.push_back(condition);
    return true;
  }
  // Removes every installation of the condition, keeping the others in
  // order, and warns for each beyond the first. Searched from the most
  // recent: a wait removes what it installed last.
  bool removeRetryCondition(RetryCondition *condition) {
    int removed = 0;
    for (auto at = _conditions.end(); at != _conditions.begin();) {
      if (*--at != condition) continue;
      at = _conditions.erase(at);
      if (++removed > 1) warnInstalledTwice();
    }
    return removed > 0;
  }
  // Installs the condition and deletes it with the handler.
  bool installOwnedRetryCondition(RetryCondition *condition);

  int64_t getTimeLimit() const { return _time_limit; }
  // Milliseconds (not a code); -1 removes the limit.
  void setTimeLimit(int64_t ms) { _time_limit = ms; }
  int64_t getStartTick() const { return _start_tick; }
  // Milliseconds left of the limit since startOp, 0 once it has passed;
  // -1 without a limit.
  int64_t timeLeftMs() const;

  // The limit in milliseconds that a code stands for.
  static int64_t limitFromCode(int code);

  // A process-wide limit in seconds, measured from this call; -1 for none.
  static void setTimeToDie(int seconds);
  static bool isTimeToDie();

 private:
  static bool refuseInstalled();
  static void warnInstalledTwice();

 protected:
  int64_t _time_limit = -1;  // ms; -1: none
  int64_t _start_tick = -1;  // tick (ut_get_tick_count64) of startOp; -1 before
  // Oldest first, asked most recent first; not owned. Rarely more than one
  // or two, installed and removed around every send and wait.
  std::vector<RetryCondition *> _conditions;
  UTList<RetryCondition *> _owned_conditions;  // also installed; deleted with the handler
};

// A handler whose wait runs one nested pass of each of its event loops
// (lowest address first), or sleeps when it has none.
class IdleNotifierRetryHandler : public RetryHandler {
 public:
  IdleNotifierRetryHandler(int wait_ms, IdleNotifier *notifier);
  IdleNotifierRetryHandler(int code, int wait_ms, IdleNotifier *notifier);
  ~IdleNotifierRetryHandler() override {}

  void waitOp() override;
  bool unusedQuery() override { return false; }

  void setWaitTime(int ms) { _wait_ms = ms; }
  int getWaitTime() const { return _wait_ms; }
  void addNotifier(IdleNotifier *notifier) { _notifiers.insert(notifier); }
  bool removeNotifier(IdleNotifier *notifier) { return _notifiers.erase(notifier); }

 protected:
  int32_t _wait_ms;                  // the longest one waitOp may wait
  UTAddrSet<IdleNotifier> _notifiers;  // not owned
};

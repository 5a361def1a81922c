/*
 * Checks when a RetryHandler allows another attempt: its own time limit, the process-wide time to
 * die and the installed conditions can each refuse. Tests start an operation, move the fake clock
 * and ask retryOp, then look at the captured log and warnings for the reason. The last two run the
 * event-loop handler's waitOp, once with loops to serve and once with none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/tests/ut_loop_support.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/platform/plat_time.h"

namespace {

using loop_test::g_events;
using loop_test::g_ticks;
using loop_test::g_warnings;

// Waiting does nothing, so time passes only where a test moves g_ticks.
struct PlainHandler : RetryHandler {
  PlainHandler() = default;
  explicit PlainHandler(int code) : RetryHandler(code) {}
  void waitOp() override {}
};

std::vector<std::string> g_asked;
// Notes when it is asked and, through deleted_flag, when it is destroyed; the flag must outlive
// the condition.
struct Condition : RetryCondition {
  Condition(const char *n, bool allow, bool *deleted = nullptr) : name(n), allows(allow), deleted_flag(deleted) {}
  ~Condition() override {
    if (deleted_flag) *deleted_flag = true;
  }
  bool canRetry() override {
    g_asked.push_back(name);
    return allows;
  }
  std::string name;
  bool allows;
  bool *deleted_flag;
};

// Searches all events since SetUp, so a match may stem from an earlier call in the same test.
// Messages of isTimeToDie also carry the event name "retryOp".
bool logged(const char *text) {
  for (const auto &e : g_events)
    if (e.name == "retryOp" && e.text == text) return true;
  return false;
}

class RetryTest : public testing::Test {
 protected:
  // The time to die is the process's; no test leaves one set.
  ~RetryTest() override { RetryHandler::setTimeToDie(-1); }
  void SetUp() override {
    loop_test::use_fake_clock(1000);
    loop_test::capture_log();
    loop_test::capture_warnings();
    g_asked.clear();
  }
  loop_test::Restore restore_;
};

// Codes from 1 to 1000000 count units of 15000 ms: 143166 gives 2147490000. Above that the excess
// over 1000000 is the limit in milliseconds, so 1010000 gives 10000. Zero and negative codes fall
// back to 15000.
TEST_F(RetryTest, LimitCodes) {
  struct Case {
    int code;
    int64_t ms;
  } cases[] = {
      {-1, 15000},
      {1, 15000},
      {2, 30000},
      {143166, 2147490000LL},       // past the signed 32-bit range
      {1000000, 15000000000LL},     // the largest multiple
      {1000001, 1},
      {1010000, 10000},
      {2147483647, 2146483647},
      {0, 15000},                   // codes no caller passes: the default
      {-5, 15000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PlainHandler(c.code).getTimeLimit(), c.ms) << c.code;
    EXPECT_EQ(RetryHandler::limitFromCode(c.code), c.ms) << c.code;
  }
  // A handler made without a code has no limit, which reads as -1.
  EXPECT_EQ(PlainHandler().getTimeLimit(), -1);
}

// A 10000 ms limit measured from starts on both sides of the 32-bit wraps.
TEST_F(RetryTest, TimeLimitAcrossTheTickWrap) {
  // The last two starts lie 4000 ms before the unsigned and the signed 32-bit maximum, so the wrap
  // falls inside the 10000 ms. At 9999 a retry is still allowed, at exactly 10000 it is not.
  for (int64_t start : {int64_t{1000}, int64_t{0xFFFFFFFFLL - 4000}, int64_t{0x7FFFFFFFLL - 4000}}) {
    PlainHandler h(1010000);
    g_ticks = start;
    h.startOp();
    g_ticks = start + 9999;
    EXPECT_TRUE(h.retryOp()) << start;
    g_ticks = start + 10000;
    EXPECT_FALSE(h.retryOp()) << start;
  }
  EXPECT_TRUE(logged("bool RetryHandler::retryOp(): Time limit exceeded"));
}

TEST_F(RetryTest, LongLimitsDoNotWrapShort) {
  PlainHandler h(1000000);  // 15e9 ms, about 174 days
  h.startOp();
  // Cut to 32 bits, 15e9 ms would be 2115098112, about 24 days, and 30 days would already exceed
  // it. The next step brings the total to 175 days, past the real limit.
  g_ticks += 30LL * 24 * 3600 * 1000;  // 30 days
  EXPECT_TRUE(h.retryOp());
  g_ticks += 145LL * 24 * 3600 * 1000;
  EXPECT_FALSE(h.retryOp());

  h.setTimeLimit(5);
  // Measures the new 5 ms limit from now; otherwise the 175 days already counted would exceed it.
  h.resetOp();
  g_ticks += 4;
  EXPECT_TRUE(h.retryOp());
  g_ticks += 1;
  EXPECT_FALSE(h.retryOp());
}

// What a step may still wait: the limit less the time since startOp, never
// below 0; -1 when there is no limit.
TEST_F(RetryTest, TimeLeftOfTheLimit) {
  EXPECT_EQ(PlainHandler().timeLeftMs(), -1);
  // Code 1000300 is a limit of 300 ms, which the steps below use up as 100 and then 200.
  PlainHandler h(1000300);
  h.startOp();
  EXPECT_EQ(h.timeLeftMs(), 300);
  g_ticks += 100;
  EXPECT_EQ(h.timeLeftMs(), 200);
  g_ticks += 200;
  EXPECT_EQ(h.timeLeftMs(), 0);
  g_ticks += 5000;
  EXPECT_EQ(h.timeLeftMs(), 0);
  // Starts the measurement again, so the full 300 ms are back.
  h.resetOp();
  EXPECT_EQ(h.timeLeftMs(), 300);
}

// Without a limit startOp leaves the start tick at -1, and retryOp passes even though the time to
// die has expired. A condition can still refuse.
TEST_F(RetryTest, NoLimitIgnoresTimeButNotVetoes) {
  PlainHandler h;
  h.startOp();
  EXPECT_EQ(h.getStartTick(), -1);
  RetryHandler::setTimeToDie(1);
  g_ticks += 100000;
  EXPECT_TRUE(RetryHandler::isTimeToDie());
  EXPECT_TRUE(h.retryOp());
  Condition no("no", false);
  EXPECT_TRUE(h.installRetryCondition(&no));
  EXPECT_FALSE(h.retryOp());
  EXPECT_TRUE(logged("bool RetryHandler::retryOp(): Retry condition blocked further attempts"));
  EXPECT_TRUE(h.removeRetryCondition(&no));
}

TEST_F(RetryTest, TimeToDie) {
  PlainHandler h(-1);
  RetryHandler::setTimeToDie(2);
  h.startOp();
  // The time to die is given in seconds, so 2 means 2000 ms. Reaching it exactly still allows a
  // retry and 2001 does not, whereas a handler's own limit refuses on the exact tick. The 15000 ms
  // limit of h is far off and plays no part.
  g_ticks += 2000;
  EXPECT_FALSE(RetryHandler::isTimeToDie());
  EXPECT_TRUE(h.retryOp());
  g_ticks += 1;
  EXPECT_FALSE(h.retryOp());
  EXPECT_TRUE(logged("bool RetryHandler::retryOp(): Time to die limit exceeded"));
  EXPECT_TRUE(RetryHandler::isTimeToDie());
  EXPECT_TRUE(logged("static bool RetryHandler::isTimeToDie(): Time limit expired"));

  // 40 days in seconds: its milliseconds do not fit 32 bits.
  RetryHandler::setTimeToDie(40 * 24 * 3600);
  // Thirty days are 2592000000 ms, more than a signed 32-bit value holds, yet short of the
  // 3456000000 allowed.
  g_ticks += 30LL * 24 * 3600 * 1000;
  EXPECT_FALSE(RetryHandler::isTimeToDie());
  // Clears the limit; from then on the time to die does not expire.
  RetryHandler::setTimeToDie(-1);
  EXPECT_FALSE(RetryHandler::isTimeToDie());
}

TEST_F(RetryTest, ConditionsMostRecentFirstAndOnce) {
  PlainHandler h(-1);
  Condition a("a", true), b("b", true), absent("absent", true);
  EXPECT_TRUE(h.installRetryCondition(&a));
  EXPECT_TRUE(h.installRetryCondition(&b));
  // The second install is refused with a warning, and b is then asked only once per retry.
  EXPECT_FALSE(h.installRetryCondition(&b));
  EXPECT_EQ(g_warnings, (std::vector<std::string>{"Attempting to install a RetryCondition that is already installed.\n"}));
  h.startOp();
  EXPECT_TRUE(h.retryOp());
  EXPECT_EQ(g_asked, (std::vector<std::string>{"b", "a"}));

  g_asked.clear();
  // The first refusal settles the answer: b is asked before a, so a is not asked at all.
  b.allows = false;
  EXPECT_FALSE(h.retryOp());
  EXPECT_EQ(g_asked, (std::vector<std::string>{"b"}));

  g_warnings.clear();
  // Removing a condition that was not installed returns false but gives no warning, unlike a
  // double install.
  EXPECT_FALSE(h.removeRetryCondition(&absent));
  EXPECT_TRUE(h.removeRetryCondition(&a));
  EXPECT_TRUE(h.removeRetryCondition(&b));
  EXPECT_TRUE(g_warnings.empty());
}

// Installed and owned conditions are tracked separately. Removing one uninstalls it but leaves it
// owned, so the third install puts it back and still returns false. Destroying the handler deletes
// the owned one and counts only the foreign one in its warning.
TEST_F(RetryTest, DestructionDeletesOwnedAndWarnsAboutForeign) {
  bool owned_deleted = false, foreign_deleted = false;
  Condition *owned = new Condition("owned", true, &owned_deleted);
  Condition foreign("foreign", true, &foreign_deleted);
  {
    PlainHandler h;
    EXPECT_TRUE(h.installOwnedRetryCondition(owned));
    EXPECT_FALSE(h.installOwnedRetryCondition(owned));  // already installed
    h.removeRetryCondition(owned);
    EXPECT_FALSE(h.installOwnedRetryCondition(owned));  // installed again, but already owned
    EXPECT_TRUE(h.installRetryCondition(&foreign));
  }
  EXPECT_TRUE(owned_deleted);
  EXPECT_FALSE(foreign_deleted);
  EXPECT_EQ(g_warnings, (std::vector<std::string>{
                            "Attempting to install a RetryCondition that is already installed.\n",
                            "Attempting to install a RetryCondition that is already installed into the owned list.\n",
                            "Deleting RetryHandler, but it still has 1 RetryConditions installed on it.\n",
                        }));
  foreign.deleted_flag = nullptr;
}

// ---- the event-loop handler

std::vector<std::string> g_order;
// Refuses nesting and is still expected to run in waitOp, so the handler does not treat its idle
// pass as nested.
struct OrderIdler : Idler {
  explicit OrderIdler(const char *n) : name(n) {}
  void idle(IdleNotifier *) override { g_order.push_back(name); }
  bool idleWhenNested() override { return false; }
  std::string name;
};
struct OrderTimer : TimerListener {
  OrderTimer(const char *n, bool nested) : name(n), nested_ok(nested) {}
  void expired(int) override { g_order.push_back(name); }
  bool fireWhenNested() override { return nested_ok; }
  std::string name;
  bool nested_ok;
};

// The handler receives loops[1] first but serves loops[0] first, by address, running the idlers
// and then the timers of one loop before going on. The alarm is due as well but refuses nesting,
// so it stays out of the list.
TEST_F(RetryTest, EventLoopHandlerRunsOneNestedPassOfEachLoop) {
  g_order.clear();
  IdleNotifier loops[2];  // loops[0] has the lower address
  OrderIdler i0("idle0"), i1("idle1");
  OrderTimer t0("timer0", true), t1("timer1", true), alarm("alarm", false);
  loops[0].addIdler(&i0);
  loops[1].addIdler(&i1);
  loops[0].addTimer(&t0, 0);
  loops[1].addTimer(&t1, 0);
  loops[1].addTimer(&alarm, 0);

  IdleNotifierRetryHandler h(1000010, 0, &loops[1]);
  EXPECT_EQ(h.getTimeLimit(), 10);
  h.addNotifier(&loops[0]);
  // Adding a loop twice has no effect: it gets one pass, and a single removal takes it out.
  h.addNotifier(&loops[0]);
  h.waitOp();
  EXPECT_EQ(g_order, (std::vector<std::string>{"idle0", "timer0", "idle1", "timer1"}));
  EXPECT_TRUE(h.removeNotifier(&loops[0]));
  EXPECT_FALSE(h.removeNotifier(&loops[0]));
  loops[1].removeTimer(&alarm);
}

// With no loop to run, waitOp has to let the time pass itself. The real clock is put back first,
// because the fake one would not show a sleep.
TEST_F(RetryTest, EventLoopHandlerWithoutLoopsSleeps) {
  loop_test::g_ticks = 0;
  ut_tick_source = plat_monotonic_ms;
  IdleNotifierRetryHandler h(3, nullptr);
  int64_t start = ut_get_tick_count64();
  h.waitOp();
  EXPECT_GE(ut_get_tick_count64() - start, 2);
  h.setWaitTime(0);
  EXPECT_EQ(h.getWaitTime(), 0);
}

}  // namespace

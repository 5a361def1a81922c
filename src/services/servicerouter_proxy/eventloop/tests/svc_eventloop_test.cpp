/*
 * Drives Svc_EventLoop without a real router or clock: a scripted router answers for the proxy and
 * a settable tick count replaces the system's. Loop callbacks move that clock and the router
 * stamps each disconnect request with it, so a test can compare a whole schedule of requests. The
 * fixture swaps these process-wide hooks in before a test and puts them back afterwards. Other
 * tests cover exit decisions, sleep times, and how actions, conditions and cleanup objects are
 * registered, removed and destroyed.
 */
#include "services/servicerouter_proxy/eventloop/svc_eventloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "services/servicerouter_proxy/eventloop/svc_loop_router.h"
#include "shared/libcxxutil/ut_system.h"

namespace {

int64_t fake_now = 0;
int64_t fakeTicks() { return fake_now; }

// A proxy that stays alive for a given number of passes, or until it is
// told to disconnect when it goes away on disconnect.
class FakeRouter : public SvcLoopRouter {
 public:
  bool exists() override { return present; }
  // The count goes up on every query, refused ones too: with alive_for at 3, three queries answer
  // true and the fourth answers false.
  bool isAlive() override { return alive_checks++ < alive_for; }
  bool everConnected() override { return connected; }
  void disconnect() override {
    disconnects.push_back(fake_now);
    // alive_checks is never negative, so a limit of 0 makes every later query answer false.
    if (dies_on_disconnect) alive_for = 0;
  }

  bool present = true;
  bool connected = true;
  bool dies_on_disconnect = false;
  int alive_for = 1;
  int alive_checks = 0;
  std::vector<int64_t> disconnects;
};

int32_t noWait() { return 0; }

// Puts back the loop's process-wide state, the clock and the router.
class SvcEventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter answers the router it replaces, so one call both saves and swaps.
    saved_router_ = setSvcLoopRouter(&router_);
    saved_ticks_ = ut_tick_source;
    ut_tick_source = fakeTicks;
    fake_now = 0;
    saved_sleep_ = currentSleepTime;
    // A current sleep object left by other code would hide the default that the sleep test
    // expects.
    currentSleepTime = nullptr;
  }
  void TearDown() override {
    setSvcLoopRouter(saved_router_);
    ut_tick_source = saved_ticks_;
    currentSleepTime = saved_sleep_;
  }

  FakeRouter router_;
  SvcLoopRouter *saved_router_ = nullptr;
  UTTickSource saved_ticks_ = nullptr;
  SleepTime *saved_sleep_ = nullptr;
};

class Condition : public ExitCondition {
 public:
  Condition(bool allowed, bool required, bool global = false)
      : ExitCondition(global), allowed_(allowed), required_(required) {}
  bool exitAllowed() override { return allowed_; }
  bool exitRequired() override { return required_; }
  bool allowed_, required_;
};

TEST_F(SvcEventLoopTest, ExitDecisionFollowsConditionsThenCallbacks) {
  // The callback below captures nothing; it can read this variable because it is static.
  static bool callback_answer;
  struct Case {
    std::vector<std::pair<bool, bool>> conditions;  // (allowed, required)
    bool with_callback;
    bool callback_answer;
    bool exit;
  } cases[] = {
      {{}, false, false, true},                         // nothing objects
      {{{false, false}, {false, true}}, false, false, true},  // a later condition requires exit
      {{{true, false}, {false, false}}, false, false, false},
      {{{true, false}}, true, false, false},
      {{{true, false}}, true, true, true},
  };
  for (const Case &c : cases) {
    // Declared before the loop, so the loop is destroyed first, while its conditions still exist.
    // Holding pointers keeps each condition's address fixed when the vector grows.
    std::vector<std::unique_ptr<Condition>> conditions;
    Svc_EventLoop loop;
    for (auto [allowed, required] : c.conditions) {
      conditions.push_back(std::make_unique<Condition>(allowed, required));
      loop.addExitCondition(conditions.back().get());
    }
    callback_answer = c.callback_answer;
    if (c.with_callback) loop.addExitCallback([] { return callback_answer; });
    // The pointer difference prints the index of the failing case.
    EXPECT_EQ(loop.shouldExit(), c.exit) << &c - cases;
  }
}

TEST_F(SvcEventLoopTest, LoopWithoutConditionsDisconnectsOnFirstPass) {
  // Nothing objects to an exit, so the first pass asks for the disconnect; that drops this limit
  // from 100 to 0 and ends the run.
  router_.alive_for = 100;
  router_.dies_on_disconnect = true;
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  EXPECT_TRUE(loop.run());
  EXPECT_EQ(router_.disconnects.size(), 1u);
}

TEST_F(SvcEventLoopTest, RunWithoutLiveProxyMakesNoPass) {
  static int passes;
  // Covers both an absent proxy and one that is present but no longer alive.
  for (bool present : {false, true}) {
    router_.present = present;
    router_.alive_for = 0;
    passes = 0;
    Svc_EventLoop loop;
    loop.addLoopCallback([] { ++passes; });
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(passes, 0);
    EXPECT_TRUE(router_.disconnects.empty());
  }
}

TEST_F(SvcEventLoopTest, DisconnectRepeatsAtMostEvery30SecondsWhileExitHolds) {
  // Exit holds on every pass but the fifth; each pass moves the clock.
  static int pass;
  // Requests go out at 0 and at 30000; 10000 and 29999 come too early. At 31000, the fifth pass,
  // exit does not hold. At 31001 a request goes out only 1001 after the last, so the lapse has
  // restarted the interval. 40000 is 8999 later and sends nothing.
  static const int64_t times[] = {0, 10000, 29999, 30000, 31000, 31001, 40000};
  pass = 0;
  router_.alive_for = 7;
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  // The post-increment leaves pass counting from 1 by the time the exit callback reads it, so it
  // is 5 in the pass at 31000.
  loop.addLoopCallback([] { fake_now = times[pass++]; });
  loop.addExitCallback([] { return pass != 5; });
  loop.run();
  EXPECT_EQ(router_.disconnects, (std::vector<int64_t>{0, 30000, 31001}));
}

TEST_F(SvcEventLoopTest, DisconnectIntervalSurvivesTheTickWrap) {
  static int pass;
  // The first time lies 4096 below the 32-bit limit, so the others are 5096 and 34096 later; only
  // the last exceeds 30000. Cut to 32 bits, the second would read 1000 and seem earlier than the
  // first.
  static const int64_t times[] = {0xFFFFF000LL, 0x100000000LL + 1000, 0x100000000LL + 30000};
  pass = 0;
  router_.alive_for = 3;
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  loop.addLoopCallback([] { fake_now = times[pass++]; });
  loop.run();
  EXPECT_EQ(router_.disconnects, (std::vector<int64_t>{0xFFFFF000LL, 0x100000000LL + 30000}));
}

TEST_F(SvcEventLoopTest, NeverConnectedProxyEndsTheLoopAtItsDisconnect) {
  router_.connected = false;
  router_.alive_for = 1000;  // before negotiation a proxy counts as alive
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  EXPECT_TRUE(loop.run());
  EXPECT_EQ(router_.disconnects.size(), 1u);
  // One query for up to 1000 live answers: the disconnect itself ended the loop, not a proxy found
  // dead.
  EXPECT_EQ(router_.alive_checks, 1);
}

class FixedSleep : public SleepTime {
 public:
  FixedSleep(int32_t ms, bool current) : SleepTime(current), ms_(ms) {}
  int32_t getSleepTime() override { return ms_; }
  int32_t ms_;
};

TEST_F(SvcEventLoopTest, SleepTimeComesFromObjectCallbackCurrentOrDefault) {
  Svc_EventLoop loop;
  EXPECT_EQ(loop.getSleepTime(), 1000);
  {
    // The true flag makes the object current on construction, so the newer one below takes its
    // place.
    FixedSleep older(7, true);
    {
      FixedSleep newer(8, true);
      EXPECT_EQ(loop.getSleepTime(), 8);
      loop.setSleepTimeCallback([]() -> int32_t { return 9; });
      EXPECT_EQ(loop.getSleepTime(), 9);
      FixedSleep own(10, false);
      loop.setSleepTimeObject(&own);
      EXPECT_EQ(loop.getSleepTime(), 10);
      // The loop keeps a plain pointer and own dies with this block, so it has to be let go here.
      // Clearing the callback as well brings back the default for the last check.
      loop.setSleepTimeObject(nullptr);
      loop.setSleepTimeCallback(nullptr);
    }
    // The newer one went; the older one was replaced and is not current.
    EXPECT_EQ(currentSleepTime, nullptr);
    FixedSleep newest(11, true);
    { FixedSleep replaced(12, false); }
    // Destroying an object that is not current leaves the current one in place.
    EXPECT_EQ(currentSleepTime, &newest);
  }
  EXPECT_EQ(loop.getSleepTime(), 1000);
}

class SelfRemovingAction : public LoopAction {
 public:
  SelfRemovingAction(Svc_EventLoop *loop, std::vector<int> *trace, int id) : loop_(loop), trace_(trace), id_(id) {}
  void perform() override {
    trace_->push_back(id_);
    if (id_ == 1) loop_->removeLoopAction(this);
  }
  Svc_EventLoop *loop_;
  std::vector<int> *trace_;
  int id_;
};

TEST_F(SvcEventLoopTest, ActionRemovingItselfDoesNotDisturbThePass) {
  std::vector<int> trace;
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  SelfRemovingAction first(&loop, &trace, 1), second(&loop, &trace, 2);
  loop.addLoopAction(&first);
  loop.addLoopAction(&second);
  loop.runOnce();
  loop.runOnce();
  // The first pass still reaches 2 although 1 removed itself midway; the second pass runs 2 alone.
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 2}));
  EXPECT_FALSE(loop.removeLoopAction(&first));
}

class CountingAction : public LoopAction {
 public:
  explicit CountingAction(bool global) : LoopAction(global) {}
  void perform() override { ++count; }
  int count = 0;
};

TEST_F(SvcEventLoopTest, GlobalActionsReachEveryLoopUntilDestroyed) {
  Svc_EventLoop loop;
  loop.setSleepTimeCallback(noWait);
  {
    CountingAction action(true);
    loop.runOnce();
    Svc_EventLoop later;
    later.setSleepTimeCallback(noWait);
    later.runOnce();
    // One pass of the loop built before the action and one of the loop built after it.
    EXPECT_EQ(action.count, 2);
  }
  ASSERT_NE(globalLoopActions, nullptr);
  EXPECT_TRUE(globalLoopActions->empty());
  // This pass would call a dead object if the loop had kept the action.
  loop.runOnce();
}

TEST_F(SvcEventLoopTest, DestroyedExitConditionLeavesRegistryAndLoops) {
  auto condition = std::make_unique<Condition>(false, false, true);
  Svc_EventLoop loop;  // takes the registered condition
  Svc_EventLoop other;
  other.addExitCondition(condition.get());
  // A double entry: the destruction has to take out each one, or the last shouldExit would call a
  // deleted object.
  other.addExitCondition(condition.get());
  EXPECT_FALSE(loop.shouldExit());
  condition.reset();
  ASSERT_NE(globalExitConditions, nullptr);
  EXPECT_TRUE(globalExitConditions->empty());
  EXPECT_TRUE(loop.shouldExit());
  EXPECT_TRUE(other.shouldExit());
}

TEST_F(SvcEventLoopTest, RemovingAbsentEntriesAnswersFalse) {
  Svc_EventLoop loop;
  Condition condition(true, false);
  EXPECT_FALSE(loop.removeExitCondition(&condition));
  EXPECT_FALSE(loop.removeExitCallback([] { return true; }));
  EXPECT_FALSE(loop.removeLoopCallback([] {}));
  loop.addExitCondition(&condition);
  loop.addExitCondition(&condition);
  // Adding does not merge duplicates and a removal takes out one entry, so two adds allow two
  // removals and the third fails.
  EXPECT_TRUE(loop.removeExitCondition(&condition));
  EXPECT_TRUE(loop.removeExitCondition(&condition));
  EXPECT_FALSE(loop.removeExitCondition(&condition));
}

std::vector<int> cleanup_trace;

class Cleanup : public SvcCleanupObject {
 public:
  void cleanup() override { cleanup_trace.push_back(1); }
};

TEST_F(SvcEventLoopTest, DestructionRunsCleanupObjectsThenCallbacks) {
  cleanup_trace.clear();
  Cleanup object;
  {
    Svc_EventLoop loop;
    // Registered before the object, yet it runs after it: the order goes by kind, not by
    // registration.
    loop.addCleanupCallback([] { cleanup_trace.push_back(2); });
    loop.addCleanupObject(&object);
  }
  EXPECT_EQ(cleanup_trace, (std::vector<int>{1, 2}));
}

}  // namespace

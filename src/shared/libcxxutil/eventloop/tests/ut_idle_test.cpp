#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/tests/ut_loop_support.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/tests/fresh_process.h"

namespace {

using loop_test::g_ticks;
using loop_test::use_fake_clock;

std::vector<std::string> g_fired;

// A timer that notes its name when it fires and may run an action then.
struct NamedTimer : TimerListener {
  explicit NamedTimer(const char *n, bool nested = true) : name(n), nested_ok(nested) {}
  void expired(int now) override {
    g_fired.push_back(name);
    last_now = now;
    if (action) action(this);
  }
  bool fireWhenNested() override { return nested_ok; }
  std::string name;
  bool nested_ok;
  int last_now = 0;
  void (*action)(NamedTimer *self) = nullptr;
  IdleNotifier *notifier = nullptr;
  TimerListener *other = nullptr;
  TimerListener *victim = nullptr;
};

class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    use_fake_clock(1000);
    g_fired.clear();
  }
  loop_test::Restore restore_;
  IdleNotifier loop;
};

TEST_F(TimerTest, SameTickSameIntervalFireInInsertionOrder) {
  NamedTimer a("a"), b("b"), c("c");
  loop.addTimer(&a, 50);
  loop.addTimer(&b, 50);
  loop.addTimer(&c, 10);
  g_ticks += 49;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"c"}));
  g_ticks += 1;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(a.getOwner(), &loop);
}

// Due ticks near the ends of the signed and unsigned 32-bit ranges.
TEST_F(TimerTest, DueAcrossTheTickWrap) {
  struct Case {
    int64_t start;   // 64-bit clock when the timer is added
    int interval;
    int64_t pass;    // clock of the pass
    bool fires;
  } cases[] = {
      {0xFFFFFFE0LL, 16, 0x100000010LL, true},   // due at -16, pass at 16
      {0xFFFFFFE0LL, 16, 0xFFFFFFEFLL, false},   // one tick early
      {0x7FFFFFF0LL, 32, 0x80000010LL, true},    // due just past INT32_MAX
      {0x7FFFFFF0LL, 32, 0x8000000FLL, false},
      {0xFFFFFFF0LL, 100, 0x100000053LL, false},  // 99 ms after the add
      {0xFFFFFFF0LL, 100, 0x100000054LL, true},
  };
  for (const Case &k : cases) {
    IdleNotifier local;
    NamedTimer t("t");
    g_fired.clear();
    g_ticks = k.start;
    local.addTimer(&t, k.interval);
    g_ticks = k.pass;
    EXPECT_EQ(local.msUntilNextTimer(false) == 0, k.fires) << std::hex << k.start << " " << k.pass;
    local.notifyTimers(false);
    EXPECT_EQ(g_fired.size(), k.fires ? 1u : 0u) << std::hex << k.start << " " << k.pass;
  }
}

TEST_F(TimerTest, LateTimerFiresOnceAndRearmsFromThePass) {
  NamedTimer t("t");
  loop.addTimer(&t, 100);
  g_ticks += 350;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(t.last_now, 1350);
  EXPECT_EQ(loop.msUntilNextTimer(false), 100);
  g_ticks += 99;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(TimerTest, CallbackRemovingALaterTimerOfThePassStopsIt) {
  NamedTimer a("a"), b("b");
  a.notifier = &loop;
  a.other = &b;
  a.action = [](NamedTimer *self) { self->notifier->removeTimer(self->other); };
  loop.addTimer(&a, 10);
  loop.addTimer(&b, 10);
  g_ticks += 10;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"a"}));
  EXPECT_EQ(loop.getTimerInterval(&b), -1);
}

// A node freed by a callback may come back at once at the same address for
// the next timer added; such a timer must wait for the next pass.
TEST_F(TimerTest, TimerRestartedInsideAPassWaitsForTheNextPass) {
  // A has two nodes; restarting itself from the first frees both and adds
  // one new node, which must not count as the second popped node.
  NamedTimer a("a");
  a.notifier = &loop;
  a.action = [](NamedTimer *self) { self->notifier->rescheduleTimer(self, 0); };
  loop.addTimer(&a, 5);
  loop.addTimer(&a, 5);
  g_ticks += 5;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired.size(), 1u);
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired.size(), 2u);

  // B removes C and adds D in C's place.
  g_fired.clear();
  NamedTimer b("b"), c("c"), d("d");
  b.notifier = &loop;
  b.other = &d;
  b.victim = &c;
  b.action = [](NamedTimer *self) {
    self->notifier->removeTimer(self->victim);
    self->notifier->addTimer(self->other, 0);
  };
  loop.removeTimer(&a);
  loop.addTimer(&b, 1);
  loop.addTimer(&c, 1);
  g_ticks += 1;
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"b"}));
  loop.removeTimer(&b);
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"b", "d"}));
}

TEST_F(TimerTest, NestedPassesLeaveTimersThatRefuseNesting) {
  NamedTimer alarm("alarm", false), tick("tick");
  loop.addTimer(&alarm, 10);
  loop.addTimer(&tick, 30);
  EXPECT_EQ(loop.msUntilNextTimer(true), 30);
  EXPECT_EQ(loop.msUntilNextTimer(false), 10);
  g_ticks += 40;
  EXPECT_EQ(loop.msUntilNextTimer(true), 0);
  loop.notifyTimers(true);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"tick"}));
  EXPECT_EQ(loop.msUntilNextTimer(false), 0);  // the alarm stays due, unchanged
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"tick", "alarm"}));

  IdleNotifier only_alarms;
  only_alarms.addTimer(&alarm, 10);
  EXPECT_EQ(only_alarms.msUntilNextTimer(true), -1);
  EXPECT_EQ(IdleNotifier().msUntilNextTimer(false), -1);
}

TEST_F(TimerTest, RescheduleIntervalAndRemove) {
  NamedTimer t("t"), absent("absent");
  EXPECT_FALSE(loop.rescheduleTimer(&absent, 10));
  EXPECT_EQ(loop.getTimerInterval(&absent), -1);
  EXPECT_EQ(loop.countListeners(), 0);

  loop.addTimer(&t, 20);
  loop.addTimer(&t, 70);
  EXPECT_EQ(loop.countListeners(), 2);
  EXPECT_EQ(loop.getTimerInterval(&t), 20);
  g_ticks += 15;
  EXPECT_TRUE(loop.rescheduleTimer(&t, 40));  // both nodes go, one comes back
  EXPECT_EQ(loop.countListeners(), 1);
  EXPECT_EQ(loop.msUntilNextTimer(false), 40);
  EXPECT_TRUE(loop.removeTimer(&t));
  EXPECT_FALSE(loop.removeTimer(&t));
  EXPECT_EQ(loop.countListeners(), 0);
}

TEST_F(TimerTest, ZeroIntervalFiresOncePerPass) {
  NamedTimer t("t");
  loop.addTimer(&t, 0);
  loop.notifyTimers(false);
  loop.notifyTimers(false);
  EXPECT_EQ(g_fired.size(), 2u);
}

// ---- idlers

std::vector<std::string> g_idled;

struct NamedIdler : Idler {
  NamedIdler(const char *n, bool nested) : name(n), nested_ok(nested) {}
  void idle(IdleNotifier *notifier) override {
    g_idled.push_back(name);
    if (remove) notifier->removeIdler(remove);
    if (add) notifier->addIdler(add);
  }
  bool idleWhenNested() override { return nested_ok; }
  std::string name;
  bool nested_ok;
  Idler *remove = nullptr;
  Idler *add = nullptr;
};

TEST(IdlerTest, PassRunsASnapshotInAddressOrder) {
  g_idled.clear();
  IdleNotifier loop;
  NamedIdler pool[3] = {{"a", true}, {"b", false}, {"c", true}};  // ascending addresses
  NamedIdler late("late", true);
  for (NamedIdler &i : pool) loop.addIdler(&i);
  loop.addIdler(&pool[0]);  // a second add changes nothing
  pool[0].remove = &pool[2];
  pool[0].add = &late;
  loop.notifyIdle(false);
  EXPECT_EQ(g_idled, (std::vector<std::string>{"a", "b"}));

  pool[0].remove = pool[0].add = nullptr;
  loop.addIdler(&pool[2]);
  g_idled.clear();
  loop.notifyIdle(true);
  EXPECT_EQ(g_idled.size(), 3u);  // a, c and late; b refuses nesting
  EXPECT_EQ(std::count(g_idled.begin(), g_idled.end(), "b"), 0);
  EXPECT_EQ(loop.countListeners(), 4);
}

TEST(IdlerTest, ManyIdlersAllRun) {
  g_idled.clear();
  IdleNotifier loop;
  std::vector<NamedIdler> many(40, NamedIdler("x", true));
  for (NamedIdler &i : many) loop.addIdler(&i);
  loop.notifyIdle(false);
  EXPECT_EQ(g_idled.size(), 40u);
  for (NamedIdler &i : many) loop.removeIdler(&i);
  EXPECT_EQ(loop.countListeners(), 0);
}

// ---- listener tables

struct Dummy {};

TEST(ListenerTableTest, RemovalDuringWalkLeavesHoleUntilOutermostEnd) {
  UTListenerTable<Dummy, 2> t;
  Dummy d[20];
  for (Dummy &x : d) t.add(&x);
  EXPECT_EQ(t.count(), 20);
  EXPECT_EQ(t.capacity(), 32);  // doubled from 16
  t.flag(19, 1) = 7;

  t.beginIteration();
  t.beginIteration();
  EXPECT_TRUE(t.remove(&d[3]));
  EXPECT_FALSE(t.remove(&d[3]));
  t.endIteration();
  EXPECT_EQ(t.count(), 20);  // still inside the outer walk
  EXPECT_EQ(t.at(3), nullptr);
  t.endIteration();
  EXPECT_EQ(t.count(), 19);
  EXPECT_EQ(t.at(3), &d[19]);  // the last entry takes the hole, flags and all
  EXPECT_EQ(t.flag(3, 1), 7);
  EXPECT_EQ(t.capacity(), 32);  // tables never shrink
}

// ---- the global notifier and alarms

// The global loop is never made again once destroyed: the tests that destroy
// it do so in a fresh run of the program.
TEST(GlobalNotifierTest, NotRecreatedAfterDestruction) {
  ZOL_IN_FRESH_PROCESS({
    IdleNotifier *g = IdleNotifier::getGlobal();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(IdleNotifier::getGlobal(), g);
    delete g;
    EXPECT_EQ(IdleNotifier::getGlobal(), nullptr);
    EXPECT_EQ(IdleNotifier::getGlobalIfExists(), nullptr);
  });
}

TEST(GlobalNotifierTest, SecondGlobalIsAProgrammingError) {
  IdleNotifier::getGlobal();
  EXPECT_EXIT(IdleNotifier second(true), testing::ExitedWithCode(1), "!global \\|\\| globalNotifier == 0");
}

int g_alarms;
struct CountingAlarm : AlarmHandler {
  explicit CountingAlarm(int ms) : AlarmHandler(ms) {}
  void alarm() override { ++g_alarms; }
};

TEST(AlarmTest, GoesOffOnceOutsideNestedPassesAndDeletesItself) {
  loop_test::Restore restore;
  use_fake_clock(5000);
  g_alarms = 0;
  IdleNotifier *g = IdleNotifier::getGlobal();
  CountingAlarm *a = new CountingAlarm(100);
  EXPECT_EQ(g->getTimerInterval(a), 100);
  g_ticks += 60;
  a->restart();  // due 100 ms from now
  g_ticks += 60;
  g->notifyTimers(false);
  EXPECT_EQ(g_alarms, 0);
  g_ticks += 40;
  g->notifyTimers(true);
  EXPECT_EQ(g_alarms, 0);
  g->notifyTimers(false);
  EXPECT_EQ(g_alarms, 1);
  EXPECT_EQ(g->getTimerInterval(a), -1);  // gone, and deleted (the sanitizer build checks that)
  g->notifyTimers(false);
  EXPECT_EQ(g_alarms, 1);

  CountingAlarm *b = new CountingAlarm(10);
  delete b;  // an alarm that never fired takes its timer with it
  g_ticks += 10;
  g->notifyTimers(false);
  EXPECT_EQ(g_alarms, 1);
}

TEST(AlarmTest, WithoutGlobalNotifierIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        delete IdleNotifier::getGlobal();
        new CountingAlarm(10);
      },
      testing::ExitedWithCode(1), "Unable to get IdleNotifier in AlarmHandler.");
}

}  // namespace

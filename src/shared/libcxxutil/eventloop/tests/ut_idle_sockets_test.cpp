/*
 * Exercises the event loop's socket pass, notifySocketActivity, against scripted listeners.
 * Handlers append to g_calls and the replaced poll function appends to g_waits, so a test sets
 * wishes, runs passes and compares both lists. The fixture installs the fake clock and the
 * recording poll and clears those two lists; other counters are reset by the tests that use them.
 * Later tests cover timer windows, signalled objects under two switches, posted signals and a
 * failing wait. The last test runs without the fixture, on the real clock and poll.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/tests/ut_loop_support.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_wake.h"
#include "shared/tests/scoped_process_state.h"

namespace {

using loop_test::g_ticks;
using loop_test::use_fake_clock;

// Every wait the pass makes, by its time limit in ms; the waits themselves
// never block (the tests move the clock instead).
std::vector<int64_t> g_waits;
// Polls the real descriptors with a zero limit, so readiness is genuine while no time passes. The
// limit arrives in microseconds: 20000 is noted as 20, and a negative one, meaning no limit, as
// -1.
int record_poll(PlatPollEntry *entries, uint32_t count, int64_t timeout_us) {
  g_waits.push_back(timeout_us < 0 ? -1 : timeout_us / 1000);
  return plat_poll(entries, count, 0);
}

// Shared by socket listeners, objects and signals, so one comparison checks the order of calls as
// well as their number.
std::vector<std::string> g_calls;

// A listener that records its handler calls and wants what it is told.
struct TestListener : SocketListener {
  // Without a descriptor the listener is a pseudo socket: hasRealSocket() is false and its wishes
  // alone decide what is called.
  explicit TestListener(const char *n, int fd = -1) : name(n), socket(fd) {}
  bool hasRealSocket() override { return socket >= 0; }
  int getSocket() override { return socket; }
  bool wantsRead() override {
    // Counts how often a pass asks for the read wish, which shows whether the pass reached the
    // sockets at all.
    ++asked;
    return read;
  }
  bool wantsWrite() override { return write; }
  bool wantsException() override { return exception; }
  bool hasPendingWork() override { return pending; }
  bool isClosed() override { return closed; }
  bool needsBlockingRestore() override { return restore; }
  void handleRead() override { note("read"); }
  void handleWrite() override { note("write"); }
  void handleException() override { note("exception"); }
  void handlePendingWork() override {
    note("pending");
    // Pending work ends with its handler, while the other wishes stay until the test changes them.
    pending = false;
  }
  void handleClosed() override { note("closed"); }
  void note(const char *what) {
    g_calls.push_back(name + ":" + what);
    // The removal happens in the middle of the pass that called the handler. The comparison goes
    // through std::string because two const char pointers would compare by address.
    if (remove_self_on && std::string(what) == remove_self_on) notifier->removeSocketListener(this);
    // Consumes the signal; otherwise the descriptor would still be readable in the next pass.
    if (drain) plat_wake_drain(socket);
  }

  std::string name;
  int socket;
  bool read = false, write = false, exception = false, pending = false, closed = false, restore = false;
  bool drain = false;
  int asked = 0;
  // Names the handler that removes the listener, such as "read"; notifier must be set with it,
  // since note() dereferences it.
  const char *remove_self_on = nullptr;
  IdleNotifier *notifier = nullptr;
};

// The members save the real clock, poll function and switches before SetUp replaces anything. The
// loop is declared last and so destroyed first, while the replacements are still in place.
class SocketPassTest : public testing::Test {
 protected:
  void SetUp() override {
    use_fake_clock(100);
    ut_idle_poll = record_poll;
    g_waits.clear();
    g_calls.clear();
  }
  loop_test::Restore restore_;
  ScopedValue<decltype(ut_idle_poll)> poll_{ut_idle_poll};
  ScopedSwitch starvation_fix_{FixSocketActivityStarvation};
  ScopedSwitch signal_fix_{FixNotifySocketActivityObjectSignal};
  IdleNotifier loop;
};

// A read wish of a pseudo socket counts as ready at once, so the 500 ms limit becomes a wait of 0
// in all three passes.
TEST_F(SocketPassTest, PseudoSocketReadsInEveryPassWithoutWaiting) {
  TestListener host("host");
  host.read = true;
  loop.addSocketListener(&host);
  loop.addSocketListener(&host);  // the older entry goes
  EXPECT_EQ(loop.countListeners(), 1);
  for (int pass = 0; pass < 3; ++pass) loop.notifySocketActivity(500, true, true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"host:read", "host:read", "host:read"}));
  EXPECT_EQ(g_waits, (std::vector<int64_t>{0, 0, 0}));
}

// One pass serves all three wishes, with the exception between the read and the write.
TEST_F(SocketPassTest, PseudoSocketWishesAreDispatchedInOrder) {
  TestListener l("l");
  l.read = l.write = l.exception = true;
  loop.addSocketListener(&l);
  loop.notifySocketActivity(100, true, false);
  // Pending work and a close need no flag: the next pass serves them first.
  l.read = l.write = l.exception = false;
  l.pending = l.closed = true;
  loop.notifySocketActivity(100, true, false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"l:read", "l:exception", "l:write", "l:pending", "l:closed"}));
}

TEST_F(SocketPassTest, FlagsLeftByAnEarlierPassAreDispatchedFirst) {
  TestListener l("l");
  l.read = true;
  loop.addSocketListener(&l);
  loop.notifySocketActivity(10, false, false);  // flags, does not dispatch
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(loop.hasFlaggedWork());
  // With the wish withdrawn, the read below can only come from the flag the first pass left.
  l.read = false;
  g_waits.clear();
  loop.notifySocketActivity(500, true, false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"l:read"}));
  EXPECT_TRUE(g_waits.empty());  // returned before waiting
}

// With no dispatch and no time the pass returns before asking a listener or polling. Forcing the
// wait makes the same call poll once, with a limit of 0.
TEST_F(SocketPassTest, PassWithoutDispatchOrTimeDoesNothing) {
  TestListener l("l");
  loop.addSocketListener(&l);
  loop.notifySocketActivity(0, false, false);
  EXPECT_EQ(l.asked, 0);
  EXPECT_TRUE(g_waits.empty());
  loop.setForceWait(true);
  EXPECT_TRUE(loop.getForceWait());
  loop.notifySocketActivity(0, false, false);
  EXPECT_EQ(g_waits, (std::vector<int64_t>{0}));
}

// Only the due time and the nesting answer matter here, so expiry does nothing.
struct PlainTimer : TimerListener {
  explicit PlainTimer(bool nested) : nested_ok(nested) {}
  void expired(int) override {}
  bool fireWhenNested() override { return nested_ok; }
  bool nested_ok;
};

// The clock stands still, so the alarm remains 20 ms away throughout. The waits are then min(500,
// 20) = 20, 500 with the alarm left out, min(500, 300) = 300, and -1 unshortened although both
// timers are set.
TEST_F(SocketPassTest, NextTimerShortensTheWait) {
  PlainTimer tick(true), alarm(false);
  loop.addTimer(&alarm, 20);
  loop.notifySocketActivity(500, true, false);
  loop.notifySocketActivity(500, true, true);  // the alarm does not count when nested
  loop.addTimer(&tick, 300);
  loop.notifySocketActivity(500, true, true);
  loop.notifySocketActivity(-1, true, false);  // no limit stays no limit
  EXPECT_EQ(g_waits, (std::vector<int64_t>{20, 500, 300, -1}));
}

TEST_F(SocketPassTest, HandlerRemovingItsListenerEndsItsEntry) {
  TestListener a("a"), b("b"), c("c");
  a.read = a.write = true;
  // The write wish of a is still set when its read handler removes it; the missing "a:write" shows
  // that the rest of the entry is dropped.
  a.remove_self_on = "read";
  a.notifier = &loop;
  b.read = true;
  c.read = true;
  loop.addSocketListener(&a);
  loop.addSocketListener(&b);
  loop.addSocketListener(&c);
  loop.notifySocketActivity(0, true, false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:read", "b:read", "c:read"}));
  // Compacted when the pass ended: the last entry took the hole.
  EXPECT_EQ(loop.socketTable().count(), 2);
  // During the pass the slot of a stays a hole, so b and c are neither moved nor skipped.
  // Afterwards c, the last of three, fills slot 0 and b keeps slot 1.
  EXPECT_EQ(loop.socketTable().at(0), &c);
}

TEST_F(SocketPassTest, RealSocketReadableAfterTheWaitAndBlockingRestored) {
  int fd = plat_wake_create();  // a readable descriptor stands in for a socket
  ASSERT_GE(fd, 0);
  TestListener s("s", fd);
  s.read = true;
  s.drain = true;
  s.restore = true;
  loop.addSocketListener(&s);
  // Nothing has signalled the descriptor yet, so the read wish alone causes no call, unlike with a
  // pseudo socket.
  loop.notifySocketActivity(50, true, false);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(plat_fd_is_blocking(fd));  // put back after the wait

  plat_wake_signal(fd);
  loop.notifySocketActivity(50, true, false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"s:read"}));

  // The listener was added before the window was set, and its entry must be marked as registered
  // all the same.
  loop.setSocketWindow(loop.wakeDescriptor());
  EXPECT_EQ(loop.socketTable().flag(0, SOCKET_REGISTERED), 1);
  loop.removeSocketListener(&s);
  plat_wake_close(fd);
}

int g_window_calls;
// Draining makes one signal count as one call; a descriptor left readable would be reported again
// by the next pass.
void count_window(int fd) {
  ++g_window_calls;
  plat_wake_drain(fd);
}

TEST_F(SocketPassTest, WakeCallsTheWindowCallback) {
  // SetUp does not reset this counter, so a test that reads it starts it at zero itself.
  g_window_calls = 0;
  loop.setWindowCallback(count_window);
  loop.notifySocketActivity(10, true, false);
  EXPECT_EQ(g_window_calls, 0);
  loop.wake();
  loop.notifySocketActivity(10, true, false);
  EXPECT_EQ(g_window_calls, 1);
}

std::vector<int> g_timer_messages;
void note_timer(int window) { g_timer_messages.push_back(window); }

// Expirations of a timer window wake the wait as input (the window callback
// runs) and each pass hands one message per window to its procedure, lower
// descriptors first; a removed window is neither waited on nor served.
TEST_F(SocketPassTest, TimerWindowsAreServedInHandleOrder) {
  g_window_calls = 0;
  g_timer_messages.clear();
  loop.setWindowCallback(count_window);
  int a = plat_wake_create(), b = plat_wake_create(), quiet = plat_wake_create();
  // The expected order is by descriptor, so the test needs a below b.
  ASSERT_TRUE(a >= 0 && b > a && quiet > b);
  // Adding b before a tells the two orders apart: by insertion the messages would be b, a.
  loop.addTimerWindow(b, note_timer);
  loop.addTimerWindow(a, nullptr);
  loop.addTimerWindow(a, note_timer);  // replaces the procedure
  loop.addTimerWindow(quiet, note_timer);
  // Two expirations before the pass must collapse into a single message for b.
  plat_wake_signal(b);
  plat_wake_signal(b);
  plat_wake_signal(a);
  loop.notifySocketActivity(10, true, false);
  EXPECT_EQ(g_timer_messages, (std::vector<int>{a, b}));
  EXPECT_EQ(g_window_calls, 1);

  loop.notifySocketActivity(10, true, false);  // nothing queued any more
  EXPECT_EQ(g_timer_messages.size(), 2u);

  // The signal comes after the removal, so both counts must stay where the first pass left them.
  loop.removeTimerWindow(b);
  plat_wake_signal(b);
  loop.notifySocketActivity(10, true, false);
  EXPECT_EQ(g_timer_messages.size(), 2u);
  EXPECT_EQ(g_window_calls, 1);
  for (int fd : {a, b, quiet}) plat_wake_close(fd);
}

// Its handler drains the descriptor, so one signal leads to one call.
struct TestObject : ObjectListener {
  explicit TestObject(UTWaitHandle h) : ObjectListener(h) {}
  bool isActive() override { return true; }
  UTWaitHandle getHandle() override { return _handle; }
  void handleSignalled() override {
    g_calls.push_back("object");
    plat_wake_drain(_handle);
  }
};

// With both switches on, the first pass only flags the object and the second calls it. With the
// starvation switch off the first pass calls it at once. g_calls is not cleared between the
// passes, so the same list after the second one means no further call.
TEST_F(SocketPassTest, SignalledObjectUnderBothSwitches) {
  struct Case {
    bool starvation_fix, signal_fix;
    std::vector<std::string> after_first, after_second;
    int window_calls;
  } cases[] = {
      {true, true, {}, {"object"}, 0},
      {false, true, {"object"}, {"object"}, 0},
      {true, false, {}, {}, 2},  // the window callback instead, in both passes
  };
  for (const Case &k : cases) {
    // Both switches are set before the row's own notifier is made, and no flags carry over from
    // the previous row. The fixture puts the switches back at the end.
    gen_switch_set(&FixSocketActivityStarvation, k.starvation_fix);
    gen_switch_set(&FixNotifySocketActivityObjectSignal, k.signal_fix);
    IdleNotifier local;
    g_window_calls = 0;
    local.setWindowCallback(count_window);
    g_calls.clear();
    int fd = plat_wake_create();
    TestObject o(fd);
    local.addObjectListener(&o);
    plat_wake_signal(fd);
    local.notifySocketActivity(10, true, false);
    EXPECT_EQ(g_calls, k.after_first) << k.starvation_fix << k.signal_fix;
    local.notifySocketActivity(10, true, false);
    EXPECT_EQ(g_calls, k.after_second) << k.starvation_fix << k.signal_fix;
    // In the last row the object's handler, which would drain the descriptor, does not run; the
    // object stays signalled and the second pass counts again.
    EXPECT_EQ(g_window_calls, k.window_calls) << k.starvation_fix << k.signal_fix;
    EXPECT_TRUE(local.removeObjectListener(&o));
    EXPECT_FALSE(local.removeObjectListener(&o));
    plat_wake_close(fd);
  }
}

// An object signalled in every pass.
struct BusyObject : ObjectListener {
  explicit BusyObject(UTWaitHandle h) : ObjectListener(h) {}
  bool isActive() override { return true; }
  UTWaitHandle getHandle() override { return _handle; }
  void handleSignalled() override {}  // leaves the descriptor signalled
};

// An object flagged by an earlier pass: without the fix its dispatch ends
// the next pass before any socket is asked; with it the pass goes on.
TEST_F(SocketPassTest, BusyObjectStarvesSocketsOnlyWithoutTheFix) {
  for (bool fix : {false, true}) {
    gen_switch_set(&FixSocketActivityStarvation, fix);
    IdleNotifier local;
    int fd = plat_wake_create();
    // One signal is enough for all the passes, because nothing drains it.
    plat_wake_signal(fd);
    BusyObject o(fd);
    TestListener l("l");
    local.addObjectListener(&o);
    local.addSocketListener(&l);
    for (int pass = 0; pass < 3; ++pass) {
      local.notifySocketActivity(10, false, false);  // flags the object, dispatches nothing
      // Leaves only the dispatching pass in the count.
      l.asked = 0;
      local.notifySocketActivity(10, true, false);
      EXPECT_EQ(l.asked, fix ? 2 : 0) << fix;  // both scans, or none
    }
    plat_wake_close(fd);
  }
}

// ---- posted signals

struct TestSignal : SignalListener {
  // The key is what postSignal takes; the id is what getSignalKey looks up.
  TestSignal(const char *n, uint64_t k, uint64_t i) : name(n), key(k), id(i) {}
  uint64_t getHandle() override { return key; }
  void handleSignalled() override { g_calls.push_back(name); }
  // The value is delivered when the signal is flagged, which can be well before handleSignalled
  // runs.
  void receiveValue(uint64_t v) override { value = v; }
  bool isReady() override { return ready; }
  uint64_t getSignalId() override { return id; }
  std::string name;
  uint64_t key, id, value = 0;
  bool ready = true;
};

// Stands in for asynchronous calls arriving during the wait.
std::vector<uint64_t> g_posts;
// Each wait posts one key with ten times its value, so 0xA delivers 100. A wait more than the test
// planned finds the list empty and fails.
void post_next(IdleNotifier *notifier) {
  ASSERT_FALSE(g_posts.empty());
  uint64_t key = g_posts.front();
  g_posts.erase(g_posts.begin());
  notifier->postSignal(key, key * 10);
}

TEST_F(SocketPassTest, PostedSignals) {
  TestSignal a("a", 0xA, 1), b("b", 0xB, 2);
  loop.addSignalListener(&a);
  loop.addSignalListener(&b);
  EXPECT_EQ(loop.getSignalKey(2), 0xBu);
  // An id that no listener has, 0 or 9 here, gives key 0.
  EXPECT_EQ(loop.getSignalKey(0), 0u);
  EXPECT_EQ(loop.getSignalKey(9), 0u);

  loop.setAlertableWait(post_next);
  g_posts = {0xA, 0xB};
  // The first wait posts 0xA and flags a, the second posts 0xB and ends the wait. The call of a is
  // left for a later dispatch, though its value has already arrived.
  loop.waitForSignal(&b);  // a gets flagged on the way, b is served
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));
  EXPECT_EQ(a.value, 100u);

  // A listener that is not ready keeps its flag, so the same signal is served once it becomes
  // ready.
  a.ready = false;
  EXPECT_FALSE(loop.dispatchObjectSignals());
  a.ready = true;
  EXPECT_TRUE(loop.dispatchObjectSignals());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "a"}));

  g_calls.clear();
  g_posts = {0xA, 0xB};
  loop.waitForSignalDispatching(&b);  // a is served, b ends the wait uncalled
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
  // Nothing is left to serve: the wait consumed the flag of b without calling it.
  EXPECT_FALSE(loop.dispatchObjectSignals());
  EXPECT_TRUE(loop.removeSignalListener(&a));
  // g_posts is empty by now, so a wait here would fail in post_next; both calls must return
  // without waiting.
  loop.waitForSignal(&a);  // not in the table: nothing
  loop.waitForSignal(nullptr);
}

int g_fail_errno;
// Fails as poll does, with -1 and the reason in errno.
int failing_poll(PlatPollEntry *, uint32_t, int64_t) {
  errno = g_fail_errno;
  return -1;
}

TEST_F(SocketPassTest, FailedWaitIsReportedAndThePassGoesOn) {
  struct Case {
    int err;
    const char *printed;
  } cases[] = {{EBADF, "Wait failed: Bad file descriptor\n"}, {EINTR, ""}};
  // EBADF is reported with its system text, while EINTR, an interrupted wait, prints nothing.
  for (const Case &k : cases) {
    g_fail_errno = k.err;
    ut_idle_poll = failing_poll;
    testing::internal::CaptureStderr();
    loop.notifySocketActivity(10, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.printed);
  }
}

// Only a lower bound is checked, so a slow machine cannot fail it; 2 instead of 3 leaves room for
// rounding between the clock and the wait.
TEST(SocketPassRealWait, WaitWithoutListenersTakesItsTime) {
  IdleNotifier loop;
  int64_t start = ut_get_tick_count64();
  loop.notifySocketActivity(3, true, false);
  EXPECT_GE(ut_get_tick_count64() - start, 2);
}

}  // namespace

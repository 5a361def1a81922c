#include "sim/run_watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace strsim {
namespace {

using Clock = RunWatchdog::Clock;
using std::chrono::milliseconds;

// Waits until the watchdog has stopped at least n times, for at most two
// seconds: far longer than any stop takes, far shorter than the deadlines
// the tests keep from firing.
bool await_stops(const std::atomic<int> &stops, int n) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(2);
  while (stops.load() < n) {
    if (Clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(RunWatchdog, StopsARunPastItsDeadlineAndAgainUntilDisarmed) {
  std::atomic<int> stops{0};
  RunWatchdog w([&] { ++stops; });
  w.arm(Clock::now() + milliseconds(1));
  // A stop can be lost between two starts of the emulator: it is repeated.
  ASSERT_TRUE(await_stops(stops, 3));
  EXPECT_TRUE(w.disarm());
  const int after = stops.load();
  std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(stops.load(), after);
}

TEST(RunWatchdog, ARunThatEndsInTimeIsLeftAlone) {
  std::atomic<int> stops{0};
  RunWatchdog w([&] { ++stops; });
  for (int i = 0; i < 100; ++i) {
    w.arm(Clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(w.disarm());
  }
  // The next run's watch starts afresh.
  w.arm(Clock::now());
  ASSERT_TRUE(await_stops(stops, 1));
  EXPECT_TRUE(w.disarm());
  w.arm(Clock::now() + std::chrono::hours(1));
  EXPECT_FALSE(w.disarm());
}

// The thread sleeps until the deadline it last saw; a later run with a
// shorter time-out must wake it, or its stall would be caught only at the
// earlier run's deadline.
TEST(RunWatchdog, AnEarlierDeadlineWakesTheWatch) {
  std::atomic<int> stops{0};
  RunWatchdog w([&] { ++stops; });
  w.arm(Clock::now() + std::chrono::seconds(30));
  std::this_thread::sleep_for(milliseconds(2));  // the thread now waits for that deadline
  EXPECT_FALSE(w.disarm());
  w.arm(Clock::now() + milliseconds(1));
  ASSERT_TRUE(await_stops(stops, 1));
  EXPECT_TRUE(w.disarm());
}

}  // namespace
}  // namespace strsim

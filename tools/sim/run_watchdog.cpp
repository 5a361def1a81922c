/*
 * One mutex guards the state that callers and a single sleeping thread share; the thread rechecks
 * all of it after each wake, so early or stale wakes do no harm.
 */
#include "sim/run_watchdog.h"

#include <utility>

namespace strsim {

RunWatchdog::RunWatchdog(std::function<void()> stop) : stop_(std::move(stop)), thread_([this] { watch(); }) {}

RunWatchdog::~RunWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void RunWatchdog::arm(Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  deadline_ = deadline;
  armed_ = true;
  fired_ = false;
  // A later deadline needs no wake: with the thread due at 10 ms and a new deadline of 15, it
  // wakes at 10 and sleeps again until 15.
  if (deadline < waking_at_) wake_.notify_one();
}

bool RunWatchdog::disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  return fired_;
}

void RunWatchdog::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!armed_) {
      waking_at_ = Clock::time_point::max();
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < deadline_) {
      waking_at_ = deadline_;
      wake_.wait_until(lock, waking_at_);
      continue;
    }
    fired_ = true;
    // Called with the mutex held, so disarm() waits for a stop in progress and none follows its
    // return; stop_ must not call arm() or disarm(), which would deadlock.
    stop_();
    deadline_ = now + kRepeat;
  }
}

}  // namespace strsim

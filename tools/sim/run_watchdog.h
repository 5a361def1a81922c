// Stops an emulator run that outlives its time-out. The simulated target
// keeps one watchdog thread for its whole life: the emulator's own time-out
// starts a thread for every run, polls in steps of microseconds and joins
// that thread at the end, which for the short runs of a programming agent
// costs more than the run itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace strsim {

class RunWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // stop is called on the watchdog's thread to end the current run; it must
  // be harmless when the run has just ended.
  explicit RunWatchdog(std::function<void()> stop);
  ~RunWatchdog();
  RunWatchdog(const RunWatchdog &) = delete;
  RunWatchdog &operator=(const RunWatchdog &) = delete;

  // Watches a run until disarm(): once the deadline has passed, stop is
  // called, and called again every kRepeat until disarm(), since a stop that
  // lands while the run is between two starts of the emulator is lost.
  void arm(Clock::time_point deadline);
  // Ends the watch; true when stop was called for it.
  bool disarm();

  static constexpr std::chrono::milliseconds kRepeat{1};

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false;
  bool fired_ = false;
  bool quit_ = false;
  Clock::time_point deadline_;
  // When the thread next wakes of itself. Runs come one after another with
  // later deadlines, so arming wakes the thread only for an earlier one.
  Clock::time_point waking_at_ = Clock::time_point::max();
  std::function<void()> stop_;
  std::thread thread_;  // last: it starts once the state above is set
};

}  // namespace strsim

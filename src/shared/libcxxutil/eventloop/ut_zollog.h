// Rate limiting of busy log sites and their statistics. A site that runs
// very often (the event loop's passes) owns a UTLogStats record that counts
// its calls and turns the site's logging off while it fires faster than its
// window allows, announcing each change on the channel "LogSpam". Once a
// second the statistics listener reports every record's count.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"
#include "shared/libcxxutil/ut_list.h"

class UTLogStats {
 public:
  UTLogStats(const char *label, const char *report_name, unsigned interval_ms, unsigned period);
  ~UTLogStats();
  UTLogStats(const UTLogStats &) = delete;
  UTLogStats &operator=(const UTLogStats &) = delete;

  // Counts the call and answers whether the site may log now.
  bool check();

  const char *label() const { return _label; }
  const char *reportName() const { return _report_name; }
  uint64_t count() const { return _count; }
  void resetCount() { _count = 0; }
  uint64_t blocked() const { return _blocked; }
  uint64_t total() const { return _total; }
  uint64_t sequence() const { return _sequence; }
  bool enabled() const { return _enabled; }

 private:
  uint32_t _interval_ms;     // the window
  uint32_t _period;          // calls between two rate checks
  uint64_t _count = 0;       // calls since the last rate check or report
  char *_label;
  char *_report_name;
  uint64_t _last_check_ms = 0;  // wall clock of the last rate check; 0 before the first
  uint64_t _blocked = 0;        // calls answered with logging off
  bool _enabled = true;
  uint64_t _total = 0;
  uint64_t _sequence = 0;       // number of this site's last disabling message
  uint64_t _window_calls = 0;   // calls in the current window while disabled
};

// Opens a scope with the label on the logging client's stack scope for the
// guard's lifetime, when enabled.
class UTLogContextGuard {
 public:
  explicit UTLogContextGuard(const char *label) : UTLogContextGuard(label, true) {}
  UTLogContextGuard(const char *label, bool enabled);
  ~UTLogContextGuard();
  UTLogContextGuard(const UTLogContextGuard &) = delete;
  UTLogContextGuard &operator=(const UTLogContextGuard &) = delete;

 private:
  bool _opened;
};

// Reports every record's count once a second (1000 ms timer on the global
// event loop), when the switch ReportZOLLogStats was on at load time.
class ZOLLogStatsTimerListener : public TimerListener {
 public:
  ZOLLogStatsTimerListener();
  ~ZOLLogStatsTimerListener() override;
  void expired(int now) override;
  bool fireWhenNested() override { return true; }

  void addStats(UTLogStats *stats) { _stats->append(stats); }
  void removeStats(UTLogStats *stats) { _stats->removeValue(stats); }

  // The one instance, or null outside its lifetime.
  static ZOLLogStatsTimerListener *getGlobal();

 private:
  // In creation order; the records are not owned. Held by pointer so that
  // an exit through the exit hook, which frees nothing, can leave it whole.
  UTList<UTLogStats *> *_stats;
};

// The site's record, created on the first call, and a guard for this call:
//   UT_LOG_SITE("void Foo::bar(int)");
#define UT_LOG_SITE(label)                                           \
  static UTLogStats ut_log_site_stats_(label, "Stats__" label, 25, 100); \
  UTLogContextGuard ut_log_site_guard_(label, ut_log_site_stats_.check())

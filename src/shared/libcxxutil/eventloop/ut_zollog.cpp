#include "shared/libcxxutil/eventloop/ut_zollog.h"

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/ut_system.h"

ZOL_KSWITCH(ReportZOLLogStats, "ReportZOLLogStats", 1);

namespace {

constexpr const char *kSpamChannel = "LogSpam";
constexpr const char *kDisabledText = "%I64u: %s, logging disabled";
constexpr const char *kEnabledText = "%I64u: %s, logging enabled, %I64u calls blocked";
constexpr int kReportIntervalMs = 1000;
constexpr uint64_t kCallsPerTimeRefresh = 100;

// Shared by every site: calls since the cached time was last refreshed, the
// cached wall clock, and the numbering of disabling messages.
uint64_t g_calls;
uint64_t g_cached_ms;
uint64_t g_disablings;

ZOLLogStatsTimerListener *g_listener;

uint64_t now_ms() { return static_cast<uint64_t>(ut_get_time_ms()); }

}  // namespace

// The listener is constructed when the library is loaded.
static ZOLLogStatsTimerListener g_stats_listener;

UTLogStats::UTLogStats(const char *label, const char *report_name, unsigned interval_ms, unsigned period)
    : _interval_ms(interval_ms),
      _period(period ? period : 1),
      _label(gen_strdup(label)),
      _report_name(gen_strdup(report_name)) {
  if (ZOLLogStatsTimerListener *listener = ZOLLogStatsTimerListener::getGlobal()) listener->addStats(this);
}

UTLogStats::~UTLogStats() {
  // While the program exits through the exit hook nothing is freed; the
  // record is left as it stands.
  if (gen_exiting) return;
  // Records live in function-local statics; the listener may outlive them.
  if (ZOLLogStatsTimerListener *listener = ZOLLogStatsTimerListener::getGlobal()) listener->removeStats(this);
  gen_free_hook(_label);
  gen_free_hook(_report_name);
}

bool UTLogStats::check() {
  ++g_calls;
  ++_total;
  ++_count;
  if (g_calls > kCallsPerTimeRefresh) {
    g_cached_ms = now_ms();
    g_calls = 0;
  }
  if (_enabled && _count % _period == 0) {
    uint64_t t = now_ms();
    // The first rate check only starts the window.
    if (_last_check_ms != 0 && t - _last_check_ms <= _interval_ms) {
      _enabled = false;
      _sequence = ++g_disablings;
      gen_log_printf(kSpamChannel, kDisabledText, _sequence, _label);
      _window_calls = 0;
    }
    _last_check_ms = t;
    _count = 0;
  } else if (!_enabled) {
    // Disabled: once a whole window has passed, the site comes back when
    // that window saw fewer calls than a period; otherwise a new window
    // starts. The window keeps a count of its own, so that old bursts do not
    // keep a quiet site silent while _count goes on counting for the
    // statistics until they report it. Coming back leaves the window start
    // alone: _count may be just short of a period, and a window started now
    // would turn the site off again at its very next rate check.
    ++_window_calls;
    uint64_t t = now_ms();
    if (t - _last_check_ms > _interval_ms) {
      if (_window_calls < _period) {
        _enabled = true;
        gen_log_printf(kSpamChannel, kEnabledText, _sequence, _label, _blocked);
      } else {
        _last_check_ms = t;
      }
      _window_calls = 0;
    }
  }
  if (!_enabled) ++_blocked;
  return _enabled;
}

UTLogContextGuard::UTLogContextGuard(const char *label, bool enabled) : _opened(enabled) {
  if (_opened) gen_log_scope_begin(gen_log_stack_scope, label);
}

UTLogContextGuard::~UTLogContextGuard() {
  if (_opened) gen_log_scope_end(gen_log_stack_scope);
}

ZOLLogStatsTimerListener::ZOLLogStatsTimerListener() : _stats(new UTList<UTLogStats *>()) {
  g_listener = this;
  if (gen_switch_get(&ReportZOLLogStats)) {
    if (IdleNotifier *notifier = IdleNotifier::getGlobal()) notifier->addTimer(this, kReportIntervalMs);
  }
}

ZOLLogStatsTimerListener::~ZOLLogStatsTimerListener() {
  g_listener = nullptr;
  if (gen_exiting) return;
  if (IdleNotifier *notifier = IdleNotifier::getGlobalIfExists()) notifier->removeTimer(this);
  _stats->clear();
  delete _stats;
}

void ZOLLogStatsTimerListener::expired(int) {
  for (UTLogStats *stats : *_stats) {
    gen_log_int64(stats->reportName(), static_cast<int64_t>(stats->count()));
    stats->resetCount();
  }
}

ZOLLogStatsTimerListener *ZOLLogStatsTimerListener::getGlobal() { return g_listener; }

// Test support for the event loop, the log statistics and the retry
// handlers: a clock that moves only when told, and a logging host that
// keeps every event, and a message sink that keeps every warning. A test
// that uses them holds a Restore, which puts the real ones back.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/tests/scoped_process_state.h"

namespace loop_test {

// Tick count and wall clock in milliseconds.
inline int64_t g_ticks;
inline int64_t g_wall_ms = 13000000000000LL;

inline int64_t fake_ticks() { return g_ticks; }
inline int64_t fake_filetime() { return g_wall_ms * 10000; }

inline void use_fake_clock(int64_t ticks) {
  g_ticks = ticks;
  ut_tick_source = fake_ticks;
  ut_filetime_source = fake_filetime;
}

struct LoggedEvent {
  std::string name;
  std::string text;  // string events
  int64_t value;     // 64-bit integer events
  uint32_t type;
};
inline std::vector<LoggedEvent> g_events;

inline void keep_event(const char *name, const void *value, uint32_t type, uint32_t) {
  LoggedEvent e{name ? name : "", "", 0, type};
  if ((type == LOG_EV_STRING || type == LOG_EV_SCOPE_BEGIN) && value) e.text = static_cast<const char *>(value);
  if (type == LOG_EV_INT64 && value) e.value = *static_cast<const int64_t *>(value);
  g_events.push_back(e);
}

inline void capture_log() {
  static LogServiceTable table{};
  table.version = 3;
  table.write_event = keep_event;
  HERON_SharedLibraryRegistrationCallbackV2(&table);
  g_events.clear();
}

inline std::vector<std::string> g_warnings;
inline void keep_message(unsigned level, const char *fmt, va_list args) {
  if (level != GEN_LEVEL_WARNING) return;
  char *text = gen_strdup_vprintf(fmt, args);
  g_warnings.push_back(text);
  gen_free_hook(text);
}
inline void capture_warnings() {
  gen_message_hook = keep_message;
  g_warnings.clear();
}

// Saves the clocks and the message hook when made; at the end puts them back,
// leaves the logging client with no host and forgets what was captured.
class Restore {
 public:
  Restore() = default;
  ~Restore() {
    g_events.clear();
    g_warnings.clear();
  }
  Restore(const Restore &) = delete;
  Restore &operator=(const Restore &) = delete;

 private:
  ScopedValue<UTTickSource> ticks_{ut_tick_source};
  ScopedValue<UTFileTimeSource> filetime_{ut_filetime_source};
  ScopedValue<GenMessageHook> hook_{gen_message_hook};
  ScopedValue<int64_t> wall_ms_{g_wall_ms};
  ScopedLogHost log_host_;
};

}  // namespace loop_test

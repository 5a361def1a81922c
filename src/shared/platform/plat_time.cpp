/*
 * Turns two system clocks into single integer counts, dropping any remainder below the unit.
 */
#include "shared/platform/plat_time.h"

#include <ctime>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDeltaSeconds = 11644473600LL;

}  // namespace

int64_t plat_monotonic_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t plat_filetime_now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The Unix epoch itself gives 116444736000000000, and each second adds 10000000.
  return (static_cast<int64_t>(ts.tv_sec) + kEpochDeltaSeconds) * 10000000 + ts.tv_nsec / 100;
}

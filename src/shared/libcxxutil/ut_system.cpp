/*
 * Each reading goes through a replaceable function pointer, so swapping a source shifts both the
 * truncated and the full form taken from it.
 */
#include "shared/libcxxutil/ut_system.h"

#include "shared/platform/plat_time.h"

UTTickSource ut_tick_source = plat_monotonic_ms;
UTFileTimeSource ut_filetime_source = plat_filetime_now;

int32_t ut_get_tick_count(void) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ut_tick_source())));
}

int64_t ut_get_tick_count64(void) { return ut_tick_source(); }

// One millisecond is 10000 units of 100 ns; the division drops the remainder.
int64_t ut_get_time_ms(void) { return ut_filetime_source() / 10000; }

int64_t ut_get_time_us(void) { return ut_filetime_source() / 10; }

// The clocks of the utility library: the millisecond tick count whose
// wrap-around differences measure every duration of the event loop and of
// the retry handlers, and the wall clock for time stamps.
#pragma once

#include <cstdint>

// The tick source: milliseconds on a clock that never goes back. Tests put
// their own source here to move time (and across the 32-bit wrap) at will.
typedef int64_t (*UTTickSource)(void);
extern UTTickSource ut_tick_source;  // default: the monotonic clock

// The wall-clock source in 100-ns units since 1601-01-01 (UTC).
typedef int64_t (*UTFileTimeSource)(void);
extern UTFileTimeSource ut_filetime_source;  // default: the system time

// The tick count truncated to a signed 32-bit value; it wraps every 2^32 ms.
// Durations are signed 32-bit differences of two such values.
int32_t ut_get_tick_count(void);
// The same count without truncation, for durations that may exceed 24 days.
int64_t ut_get_tick_count64(void);

// Wall-clock milliseconds and microseconds since 1601-01-01 (UTC).
int64_t ut_get_time_ms(void);
int64_t ut_get_time_us(void);

// a - b in signed 32-bit wrap-around arithmetic.
inline int32_t ut_tick_diff(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// t + ms in signed 32-bit wrap-around arithmetic.
inline int32_t ut_tick_add(int32_t t, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(ms));
}

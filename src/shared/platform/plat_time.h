// The machine's clocks: a monotonic millisecond count for durations and the
// wall clock for time stamps. Sleeping lives with the process basics.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary point before the process started; never
// goes back. Stands in for the system's millisecond tick count since boot.
int64_t plat_monotonic_ms(void);

// The current UTC time in 100-ns units since 1601-01-01. Stands in for the
// system time read as a file time.
int64_t plat_filetime_now(void);

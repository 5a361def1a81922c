// Thread-local slots of the logging host and the processor's time-stamp
// counter, the two machine services the logging client reads per event.
#pragma once

#include <cstdint>

// The value the calling thread keeps under the host's slot index, or null
// (stands in for TlsGetValue; a slot is a pthread key here).
void *plat_tls_get(uint32_t slot);

// The processor's time-stamp counter (rdtsc); a monotonic nanosecond clock
// on machines without one.
uint64_t plat_read_tsc(void);

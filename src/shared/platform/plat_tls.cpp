/*
 * Reads a thread's slot through pthreads and an event counter whose source is chosen at compile
 * time.
 */
#include "shared/platform/plat_tls.h"

#include <pthread.h>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

void *plat_tls_get(uint32_t slot) {
  // The slot must be a live key from pthread_key_create.
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

uint64_t plat_read_tsc(void) {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
#endif
}

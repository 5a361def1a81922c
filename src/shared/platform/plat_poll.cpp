/*
 * Waits for readiness through ppoll, handing it the caller's array without a copy. The static
 * assertions stop the build if the entry layout or the bit values ever differ from struct pollfd,
 * which the cast relies on.
 */
#include "shared/platform/plat_poll.h"

#include <cstddef>
#include <ctime>

#include <poll.h>

static_assert(sizeof(PlatPollEntry) == sizeof(struct pollfd), "entry layout");
static_assert(offsetof(PlatPollEntry, fd) == offsetof(struct pollfd, fd), "entry layout");
static_assert(offsetof(PlatPollEntry, events) == offsetof(struct pollfd, events), "entry layout");
static_assert(offsetof(PlatPollEntry, revents) == offsetof(struct pollfd, revents), "entry layout");
static_assert(PLAT_POLL_IN == POLLIN && PLAT_POLL_PRI == POLLPRI && PLAT_POLL_OUT == POLLOUT,
              "interest bits");
static_assert(PLAT_POLL_ERR == POLLERR && PLAT_POLL_HUP == POLLHUP && PLAT_POLL_NVAL == POLLNVAL,
              "reported bits");

int plat_poll(PlatPollEntry *entries, uint32_t count, int64_t timeout_us) {
  struct timespec limit;
  struct timespec *limit_p = nullptr;
  if (timeout_us >= 0) {
    // 1500000 microseconds become 1 s and 500000000 ns. Zero checks once without waiting; a
    // negative value leaves limit_p null, which waits without limit.
    limit.tv_sec = static_cast<time_t>(timeout_us / 1000000);
    limit.tv_nsec = static_cast<long>(timeout_us % 1000000) * 1000L;
    limit_p = &limit;
  }
  return ppoll(reinterpret_cast<struct pollfd *>(entries), static_cast<nfds_t>(count), limit_p,
               nullptr);
}

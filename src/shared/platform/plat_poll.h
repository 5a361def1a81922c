// Waiting on a group of descriptors for readiness, with no cap on their
// number or their values. The entry record has the system's own layout, so
// an array of them is handed to the wait as it stands.
#pragma once

#include <cstdint>

// Interest bits (events) and reported bits (revents).
enum : short {
  PLAT_POLL_IN = 0x001,    // data to read, or the peer has closed
  PLAT_POLL_PRI = 0x002,   // urgent (out-of-band) data
  PLAT_POLL_OUT = 0x004,   // room to write
  PLAT_POLL_ERR = 0x008,   // reported only: error pending on the descriptor
  PLAT_POLL_HUP = 0x010,   // reported only: hung up
  PLAT_POLL_NVAL = 0x020,  // reported only: not an open descriptor
};

struct PlatPollEntry {
  int fd;          // a negative descriptor is skipped and reports nothing
  short events;    // PLAT_POLL_IN, PLAT_POLL_PRI, PLAT_POLL_OUT
  short revents;   // filled by plat_poll
};

// Waits until one of the count entries is ready or timeout_us microseconds
// have passed (negative: no limit). Answers the number of entries with
// reported bits, 0 on time-out, -1 with errno set on failure (EINTR when a
// signal cut the wait short). Stands in for select over descriptor sets.
int plat_poll(PlatPollEntry *entries, uint32_t count, int64_t timeout_us);

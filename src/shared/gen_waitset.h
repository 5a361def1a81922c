// Socket wait set: waits for any of a group of sockets to become readable,
// writable or in error, and remembers per socket what was reported so the
// caller can ask about each one afterwards. The message transport services
// all its connections in one wait through a process-wide set.
#pragma once

#include <cstdint>

struct PlatPollEntry;

// Interest and ready bits.
enum : int {
  GEN_WAIT_READ = 1,
  GEN_WAIT_WRITE = 2,
  GEN_WAIT_ERROR = 4,
};

// A wait limit: whole seconds and the remaining microseconds.
struct GenTimeval {
  int64_t sec;
  int64_t usec;
};

// The sockets added for one kind of interest; a socket added twice is held
// twice. Storage only grows (64 slots first, then doubled).
struct GenSocketSet {
  uint32_t capacity;
  uint32_t count;
  int *sockets;
};

struct GenReadyNode {
  int32_t socket;
  uint32_t bits;
  GenReadyNode *next;
};

// Hash table from socket to the bits the last wait reported. Nodes are
// reused across waits: a clear moves them all to free_nodes.
struct GenReadyTable {
  int32_t bucket_count;  // 0 until the first insert, then 16, doubled (a power of two)
  int32_t entry_count;
  GenReadyNode **buckets;
  GenReadyNode *free_nodes;
};

// A plain record: zero it before first use. Not to be shared between threads.
struct GenWaitSet {
  int32_t bound;  // the highest socket added since the last clear, plus 1
  GenSocketSet read_set;
  GenSocketSet write_set;
  GenSocketSet error_set;
  GenReadyTable *ready;  // created by the first clear
  uint32_t poll_capacity;
  PlatPollEntry *poll_entries;  // the wait's own working array, grown as needed
};

// Empties the three sets and the ready records (creating them on first use).
void gen_waitset_clear(GenWaitSet *set);

// Adds the socket to the read, write and error sets for the bits 1, 2 and 4
// present in flags.
void gen_waitset_add(int socket, GenWaitSet *set, int flags);

// Waits until a socket of the sets is ready or the timeout (null: no limit)
// has passed, and records the ready sockets. With no socket added it sleeps
// for the timeout and answers 0. Otherwise answers the number of ready
// (socket, interest) pairs, 0 on time-out, or -1 with errno set (EINTR when
// a signal cut the wait short, EBADF when a socket is not open). The sets
// must be cleared and filled again before the next wait.
int gen_waitset_wait(GenWaitSet *set, const GenTimeval *timeout);

// The ready bits that the last wait recorded for the socket, masked.
int gen_waitset_isready(int socket, GenWaitSet *set, int mask);

// Frees every block of the set and zeroes it; the set may be used again.
void gen_waitset_release(GenWaitSet *set);

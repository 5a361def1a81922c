// Lock files: cooperating processes serialise access to a shared file by
// holding "name.lock" beside it. The file names its holder's process and
// machine, so that a lock left by a holder that has ended on this machine
// can be removed, and locks older than a caller's limit can be broken.
// Held locks are released when the program exits.
#pragma once

#include <cstdint>

// The caller's token for a held lock: one allocation holding the open lock
// file and its path.
struct GenLockHandle {
  int fd;
  int owner_pid;  // a process forked from the holder does not release it
  GenLockHandle *next;
  char path[1];
};

// Takes the lock beside path. wait: 0 one attempt, -1 without limit, n > 0
// up to n seconds, with 100 ms between attempts. stale_seconds: -1 never
// breaks a lock by its age, otherwise a lock file older than that is
// broken. *hard_error (may be NULL) is set when waiting cannot help: the
// directory is missing, the disk is full, the record cannot be written or a
// lock that has to go cannot be deleted. true with *lock set, else false
// with *lock NULL.
bool gen_lockfile(const char *path, GenLockHandle **lock, int wait, int stale_seconds, bool *hard_error);
bool gen_lockfile_simple(const char *path, GenLockHandle **lock, int wait, int stale_seconds);
// Releases the lock (its file goes with it) and frees the token; false for
// NULL or when the file could not be closed.
bool gen_unlockfile(GenLockHandle *lock);
// The exit handler: releases every held lock, newest first, and leaves the
// free hook freeing nothing.
void gen_unlock_all_file_locks(void);

// The lock file of path: its extension replaced by "lock"; a final '/',
// '\\' or ':' becomes '_' ("dir/" gives "dir_.lock"). New string.
char *gen_lockfile_name(const char *path);

// The seconds clock and the pause between attempts.
struct GenLockClock {
  int64_t (*now)(void);
  void (*pause)(int ms);
};
extern GenLockClock gen_lockfile_clock;

/*
 * Takes a flock lock on the descriptor, starting over when a signal interrupts the call.
 */
#include "shared/platform/plat_lock.h"

#include <sys/file.h>

#include <cerrno>

int plat_lock_fd(int fd, bool exclusive, bool wait) {
  int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  while (flock(fd, op) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

/*
 * Builds wake-ups on an eventfd counter: signalling adds to it, draining resets it, and a waiter
 * sees it as readable in between.
 */
#include "shared/platform/plat_wake.h"

#include <cstdint>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

int plat_wake_create(void) { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

bool plat_wake_signal(int fd) {
  uint64_t one = 1;
  // Three signals before a drain make the counter 3 and are consumed together.
  return write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

bool plat_wake_drain(int fd) {
  // An eventfd hands over its whole counter in one read and then reads as empty.
  uint64_t value = 0;
  // With nothing pending, a non-blocking descriptor fails the read, giving false.
  return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value != 0;
}

void plat_wake_close(int fd) {
  if (fd >= 0) close(fd);
}

bool plat_fd_set_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return (flags & O_NONBLOCK) == 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool plat_fd_is_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

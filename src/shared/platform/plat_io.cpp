/*
 * Thin wrappers over write, exit and _exit; a short write is returned as its count, not continued.
 */
#include "shared/platform/plat_io.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

long plat_write_stderr(const void *buf, size_t n) {
  for (;;) {
    ssize_t written = ::write(STDERR_FILENO, buf, n);
    if (written >= 0 || errno != EINTR) return static_cast<long>(written);
  }
}

void plat_exit(int status) { std::exit(status); }

void plat_exit_now(int status) { ::_exit(status); }

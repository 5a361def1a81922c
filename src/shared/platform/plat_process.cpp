#include "shared/platform/plat_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <signal.h>
#include <unistd.h>

namespace {

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read. The
// command name in parentheses may itself hold ')' and blanks, so the state
// is found after the last ')'.
char proc_state(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *f = fopen(path, "r");
  if (!f) return 0;
  char buf[512];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  const char *close = strrchr(buf, ')');
  if (!close || close[1] != ' ' || close[2] == '\0') return 0;
  return close[2];
}

}  // namespace

int plat_getpid() { return static_cast<int>(getpid()); }

bool plat_process_alive(int pid) {
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  char state = proc_state(pid);
  return state != 'Z' && state != 'X';
}

void plat_sleep_ms(unsigned ms) {
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

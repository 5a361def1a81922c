/*
 * Wraps process control and host queries in plain return values. One function spawns a child and
 * blocks until it has been reaped, another replaces the running image. The CPU-limit pair
 * translates between the system's unlimited value and PLAT_NO_CPU_TIME_LIMIT. The functions keep
 * no state between calls, so each answer reflects the system at that moment.
 */
#include "shared/platform/plat_spawn.h"

#include <fcntl.h>
#include <mntent.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char **environ;

int plat_spawn_wait(const char *const *argv, bool quiet) {
  if (!argv || !argv[0]) return -1;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (quiet) {
    // These opens run in the child and land on exactly these descriptor numbers, so the parent's
    // own streams stay as they are.
    for (int fd = 0; fd <= 2; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, so it is copied into errno for the caller.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  int status = 0;
  // A signal handler can interrupt the wait; giving up then would leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137, the same answer as one that exits with 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int plat_execv(const char *path, const char *const *argv) {
  if (!path || !argv) {
    errno = EINVAL;
    return -1;
  }
  execv(path, const_cast<char *const *>(argv));
  return -1;
}

namespace {

uint64_t seconds_of(rlim_t limit) { return limit == RLIM_INFINITY ? PLAT_NO_CPU_TIME_LIMIT : limit; }

}  // namespace

int plat_get_cpu_time_limit(uint64_t *soft, uint64_t *hard) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_CPU, &lim) != 0) return -1;
  if (soft) *soft = seconds_of(lim.rlim_cur);
  if (hard) *hard = seconds_of(lim.rlim_max);
  return 0;
}

int plat_set_cpu_time_limit(uint64_t seconds) {
  struct rlimit lim;
  // Read first so that setrlimit gets the hard limit back unchanged.
  if (getrlimit(RLIMIT_CPU, &lim) != 0) return -1;
  // Only the soft limit: a hard limit once lowered could not be raised
  // again by a later call.
  lim.rlim_cur = seconds == PLAT_NO_CPU_TIME_LIMIT ? RLIM_INFINITY : static_cast<rlim_t>(seconds);
  return setrlimit(RLIMIT_CPU, &lim);
}

int plat_set_low_priority(bool low) {
  return setpriority(PRIO_PROCESS, 0, low ? 19 : 0);
}

void plat_yield(void) { sched_yield(); }

int plat_num_processors(void) {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 && n < INT_MAX ? static_cast<int>(n) : 1;
}

uint64_t plat_total_memory(void) {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

bool plat_disk_free(const char *path, uint64_t *bytes) {
  struct statvfs vfs;
  if (!path || statvfs(path, &vfs) != 0) return false;
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  return true;
}

bool plat_fs_type(const char *path, std::string &type) {
  if (!path) return false;
  // Links are resolved first because mount points are matched as a text prefix; the buffer is
  // malloc'ed and freed here.
  char *full = realpath(path, nullptr);
  if (!full) return false;
  std::string where = full;
  free(full);
  FILE *mounts = setmntent("/proc/self/mounts", "re");
  if (!mounts) return false;
  size_t best = 0;
  bool found = false;
  struct mntent entry;
  char text[4096];
  while (getmntent_r(mounts, &entry, text, sizeof text)) {
    size_t len = strlen(entry.mnt_dir);
    // Mount point "/home" contains "/home/a" but not "/homes", whose sixth character is no slash.
    // The root, length 1, contains every absolute path.
    bool contains = where.compare(0, len, entry.mnt_dir) == 0 &&
                    (len == 1 || where.size() == len || where[len] == '/');
    // Later mounts over the same point hide earlier ones, hence >=.
    if (contains && len >= best) {
      best = len;
      type = entry.mnt_type;
      found = true;
    }
  }
  endmntent(mounts);
  return found;
}

#include "shared/gen_lockfile.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/gen_env.h"
#include "shared/gen_fileio.h"
#include "shared/gen_filestat.h"
#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/gen_pathext.h"
#include "shared/gen_string.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_lock.h"

namespace {

constexpr const char kChannel[] = "gen_lockfile";
constexpr const char kLockExt[] = "lock";
constexpr const char kLockLockSuffix[] = "._rlock";
constexpr const char kHostIdFormat[] = "Disk%llx";
constexpr int kPauseMs = 100;
// A host id is "Disk" and at most 16 hex digits; anything longer in a
// record is not one of ours.
constexpr uint32_t kMaxHostId = 64;

constexpr const char kWarnStale[] = "Unable to remove stale lock file: %s (errno=%d)";
constexpr const char kWarnLockLock[] = "gen_lockfile: Not able to remove lock's lock";
constexpr const char kWarnBreakOld[] = "Breaking lock on %s. It is more than %d seconds old.\n";
constexpr const char kWarnBreakPid[] = "Breaking lock from pid %d%s, on %s. It is %lld seconds old.\n";

int64_t seconds_now(void) { return gen_time(nullptr); }

GenLockHandle *held_locks = nullptr;
// Kept after the exit handler detached them, so that they stay reachable
// once the free hook frees nothing.
GenLockHandle *released_at_exit = nullptr;
bool exit_handler_registered = false;

char host_id[32];
uint64_t host_serial = 0;

// The volume serial stands in for the machine: the device of the root file
// system, else of the current directory.
const char *current_host_id(void) {
  if (host_serial == 0) {
    PlatStat st;
    if (plat_stat("/", &st) == 0 || plat_stat(".", &st) == 0) host_serial = st.dev;
    snprintf(host_id, sizeof host_id, kHostIdFormat, static_cast<unsigned long long>(host_serial));
  }
  return host_id;
}

bool read_exact(int fd, void *buf, uint32_t n) { return plat_read(fd, buf, n) == static_cast<int64_t>(n); }

// A lock file that its holder still has open counts as one that cannot be
// opened at all.
int open_unheld(const char *name) {
  int fd = V_open(name, GEN_O_RDONLY, 0);
  if (fd < 0) return -1;
  if (plat_lock_fd(fd, false, false) != 0) {
    int err = errno;
    plat_close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

struct RecordHead {
  bool have_pid;
  bool corrupt;
  uint32_t pid;
  uint32_t length;
};

RecordHead read_head(int fd) {
  RecordHead h{};
  h.have_pid = read_exact(fd, &h.pid, 4);
  h.corrupt = !h.have_pid || !read_exact(fd, &h.length, 4) || h.length == 0;
  return h;
}

bool gone_or_deleted(const char *name) { return V_unlink(name) == 0 || errno == ENOENT; }

// false only when a lock file that had to go could not be deleted.
bool remove_stale_lock(const char *name, int stale_seconds, const char *host, GenLockHandle **lock_lock) {
  int fd = open_unheld(name);
  if (fd < 0) return true;
  bool opened = true;
  RecordHead head = read_head(fd);
  if (!head.corrupt) {
    char recorded[kMaxHostId + 1] = {0};
    bool have_host = head.length <= kMaxHostId && read_exact(fd, recorded, head.length);
    plat_close(fd);
    if (have_host && gen_strequal(recorded, host) && !gen_isprocessalive(static_cast<int>(head.pid))) {
      char *lock_name = gen_strcat_alloc(name, kLockLockSuffix);
      gen_lockfile_simple(lock_name, lock_lock, 0, -1);
      gen_free_hook(lock_name);
      if (!*lock_lock) return true;
      // Read again under the lock's lock: another process may have removed
      // the dead holder's file and taken the lock meanwhile.
      fd = open_unheld(name);
      if (fd < 0) return true;
      RecordHead again = read_head(fd);
      plat_close(fd);
      if (again.have_pid && again.pid == head.pid && !again.corrupt) {
        if (!gone_or_deleted(name)) return false;
      }
    }
  } else {
    plat_close(fd);
  }
  if (stale_seconds == -1 || !opened) return true;
  GenStat st;
  if (gen_stat(name, &st) != 0) return true;
  int64_t age = gen_lockfile_clock.now() - st.modification_time;
  if (age <= stale_seconds) return true;
  if (head.have_pid)
    gen_warning(kWarnBreakPid, static_cast<int>(head.pid), "", name, static_cast<long long>(age));
  else
    gen_warning(kWarnBreakOld, name, stale_seconds);
  return gone_or_deleted(name);
}

bool write_record(int fd, const char *host) {
  uint32_t head[2] = {static_cast<uint32_t>(gen_getpid()), static_cast<uint32_t>(strlen(host) + 1)};
  return plat_write(fd, head, sizeof head) == static_cast<int64_t>(sizeof head) &&
         plat_write(fd, host, head[1]) == static_cast<int64_t>(head[1]);
}

// Stands in for the system deleting the file when its handle closes: the
// name is removed only while it still names this very file (a lock broken
// by age may have been taken again by another process since) and only by
// the process that took it, not by one forked from it.
bool release_file(GenLockHandle *lock) {
  PlatStat mine;
  PlatStat named;
  if (lock->owner_pid == gen_getpid() && plat_fstat(lock->fd, &mine) == 0 && plat_stat(lock->path, &named) == 0 &&
      mine.dev == named.dev && mine.ino == named.ino)
    plat_unlink(lock->path);
  return plat_close(lock->fd) == 0;
}

GenLockHandle *new_handle(int fd, const char *name) {
  size_t len = strlen(name);
  auto *lock = static_cast<GenLockHandle *>(gen_alloc_hook(1, offsetof(GenLockHandle, path) + len + 1));
  lock->fd = fd;
  lock->owner_pid = gen_getpid();
  memcpy(lock->path, name, len + 1);
  return lock;
}

void push_held(GenLockHandle *lock) {
  if (!exit_handler_registered) {
    exit_handler_registered = true;
    atexit(gen_unlock_all_file_locks);
  }
  lock->next = held_locks;
  held_locks = lock;
}

void unlink_held(GenLockHandle *lock) {
  for (GenLockHandle **p = &held_locks; *p; p = &(*p)->next) {
    if (*p == lock) {
      *p = lock->next;
      return;
    }
  }
}

bool cannot_wait_out(int err) { return err == ENOENT || err == ENOTDIR || err == ENOSPC || err == EDQUOT; }

void release_lock_lock(GenLockHandle *lock_lock) {
  if (lock_lock && !gen_unlockfile(lock_lock)) gen_warning(kWarnLockLock);
}

}  // namespace

GenLockClock gen_lockfile_clock = {seconds_now, gen_sleep_ms};

char *gen_lockfile_name(const char *path) {
  if (!path) return nullptr;
  char *name = gen_replace_ext(path, kLockExt);
  size_t len = strlen(path);
  if (len && strchr("/\\:", path[len - 1]) && strlen(name) >= len) name[len - 1] = '_';
  return name;
}

bool gen_lockfile(const char *path, GenLockHandle **lock, int wait, int stale_seconds, bool *hard_error) {
  if (hard_error) *hard_error = false;
  if (lock) *lock = nullptr;
  if (!path || !lock) return false;
  const char *host = current_host_id();
  char *name = gen_lockfile_name(path);
  gen_log_string(kChannel, path);
  int64_t start = wait > 0 ? gen_lockfile_clock.now() : 0;
  int fd = -1;
  bool hard = false;
  for (;;) {
    GenLockHandle *lock_lock = nullptr;
    if (!remove_stale_lock(name, stale_seconds, host, &lock_lock)) {
      int err = errno;
      hard = true;
      gen_warning(kWarnStale, name, err);
      gen_log_printf(kChannel, "remove_stale_lock failed (errno=%d)", err);
      release_lock_lock(lock_lock);
      break;
    }
    if (V_access(name, 0) != 0) {
      fd = plat_open(name, PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_EXCL, 0666);
      if (fd >= 0) {
        // Whoever opens the file from now on sees it held.
        if (plat_lock_fd(fd, true, true) != 0 || !write_record(fd, host)) {
          plat_unlink(name);
          plat_close(fd);
          fd = -1;
          hard = true;
          gen_log_string(kChannel, "create_lock_file failed");
        }
      } else if (cannot_wait_out(errno)) {
        hard = true;
        gen_log_string(kChannel, "CreateFile failed");
      }
    }
    release_lock_lock(lock_lock);
    if (hard) break;
    bool taken = fd >= 0;
    if (!taken && wait != 0) {
      gen_log_string(kChannel, "sleep");
      gen_lockfile_clock.pause(kPauseMs);
    }
    if (taken || wait == 0) break;
    if (wait != -1 && gen_lockfile_clock.now() - start >= wait) break;
  }
  if (hard_error) *hard_error = hard;
  if (fd >= 0) {
    *lock = new_handle(fd, name);
    push_held(*lock);
    gen_log_string(kChannel, "locked");
  } else {
    gen_log_string(kChannel, "lock failed");
  }
  gen_free_hook(name);
  return fd >= 0;
}

bool gen_lockfile_simple(const char *path, GenLockHandle **lock, int wait, int stale_seconds) {
  return gen_lockfile(path, lock, wait, stale_seconds, nullptr);
}

bool gen_unlockfile(GenLockHandle *lock) {
  if (!lock) return false;
  unlink_held(lock);
  bool closed = release_file(lock);
  gen_log_string(kChannel, closed ? "unlocked" : "failed to unlock");
  gen_free_hook(lock);
  return closed;
}

void gen_unlock_all_file_locks(void) {
  gen_log_string(kChannel, "gen_unlock_all_file_locks: called");
  GenLockHandle *list = held_locks;
  held_locks = nullptr;
  released_at_exit = list;
  gen_free_hook = gen_free_nothing;
  for (GenLockHandle *lock = list; lock;) {
    GenLockHandle *next = lock->next;
    gen_unlockfile(lock);
    lock = next;
  }
  gen_log_string(kChannel, "gen_unlock_all_file_locks: returning");
}

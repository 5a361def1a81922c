#include "shared/platform/plat_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "shared/platform/plat_module.h"
#include "shared/platform/plat_time.h"

extern char **environ;

namespace {

struct ChildRecord {
  pid_t pid = 0;
  int pidfd = -1;
  bool reaped = false;
  bool terminated = false;  // ended by plat_child_terminate
  int status = 0;
};

// Ids grow from 1 and are not handed out twice while a record lives; the
// map is small (one entry per child this process still holds).
std::map<int, ChildRecord> &records() {
  static std::map<int, ChildRecord> table;
  return table;
}
int next_id = 1;

// Children whose record was released while they ran and for which no
// reaping thread could be started: reaped at the next start or release.
std::vector<pid_t> &orphans() {
  static std::vector<pid_t> list;
  return list;
}

constexpr int kPollFallbackMs = 5;  // step of a wait where no pidfd exists
constexpr int kMaxWaitMany = 64;
// A reaping thread only waits: a small stack is plenty.
constexpr size_t kReaperStackBytes = 256 * 1024;

// Called through syscall: the C library's declarations of these two are
// not usable from C++ in every version.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int send_pidfd_signal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

void reap_orphans() {
  auto &list = orphans();
  for (size_t i = 0; i < list.size();) {
    pid_t r = waitpid(list[i], nullptr, WNOHANG);
    if (r == list[i] || (r < 0 && errno == ECHILD)) {
      list[i] = list.back();
      list.pop_back();
    } else {
      ++i;
    }
  }
}

void *reap_one(void *arg) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// Nothing else of this layer waits for a released child, and no later call
// may come, so a detached thread of its own waits for it. The thread runs
// this copy's code, which a host may unload (a service library) while the
// child still runs: the copy is first kept loaded for good, and without
// that no thread is started. The thread starts with every signal blocked:
// signals meant for the process go to the threads that expect them.
void reap_when_ended(pid_t pid) {
  static bool pinned = false;
  if (!pinned) pinned = plat_module_pin(reinterpret_cast<const void *>(&reap_one));
  pthread_attr_t attr;
  if (!pinned || pthread_attr_init(&attr) != 0) {
    orphans().push_back(pid);
    return;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kReaperStackBytes);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, reap_one, reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) orphans().push_back(pid);
}

int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

ChildRecord *find(int id) {
  auto it = records().find(id);
  return it == records().end() ? nullptr : &it->second;
}

// Reaps without blocking; true once the child has ended.
bool poll_ended(ChildRecord &rec) {
  if (rec.reaped) return true;
  int raw = 0;
  pid_t r = waitpid(rec.pid, &raw, WNOHANG);
  if (r == rec.pid) {
    rec.reaped = true;
    // A child ended on request has the exit code 0, as a terminated
    // process has always had here.
    bool killed = rec.terminated && WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
    rec.status = killed ? 0 : decode_status(raw);
  } else if (r < 0 && errno == ECHILD) {
    // Someone else reaped it (SIGCHLD ignored): it is gone all the same.
    rec.reaped = true;
    rec.status = -1;
  }
  return rec.reaped;
}

int64_t remaining_ms(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - plat_monotonic_ms();
  return left < 0 ? 0 : left;
}

// Waits for readability of the pidfds (or steps while there are none).
// Answers false on time-out.
bool wait_some(const std::vector<ChildRecord *> &recs, int64_t deadline) {
  std::vector<pollfd> fds;
  bool stepping = false;
  for (ChildRecord *rec : recs) {
    if (rec->pidfd >= 0)
      fds.push_back({rec->pidfd, POLLIN, 0});
    else
      stepping = true;
  }
  int64_t left = remaining_ms(deadline);
  if (left == 0) return false;
  int timeout = left < 0 || left > INT32_MAX ? -1 : static_cast<int>(left);
  if (stepping && (timeout < 0 || timeout > kPollFallbackMs)) timeout = kPollFallbackMs;
  if (poll(fds.data(), fds.size(), timeout) > 0) return true;
  return remaining_ms(deadline) != 0;
}

// Gives the descriptor a number above the standard three and close-on-exec,
// so that dup2 into 0, 1 and 2 cannot overwrite a source still needed.
int lift(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace

int plat_child_start(const PlatChildStart &start) {
  reap_orphans();
  if (!start.program || !start.argv || !start.argv[0]) {
    errno = EINVAL;
    return -1;
  }
  std::string program = start.program;
  if (program[0] != '/' && start.cwd) {
    char here[4096];
    if (getcwd(here, sizeof here)) program = std::string(here) + "/" + program;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  int lifted[3] = {-1, -1, -1};
  bool shares = !start.detached && start.std_fds[0] < 0 && start.std_fds[1] < 0 && start.std_fds[2] < 0;
  int rc = 0;
  for (int i = 0; i < 3 && !shares && rc == 0; ++i) {
    if (start.std_fds[i] >= 0) {
      lifted[i] = lift(start.std_fds[i]);
      rc = lifted[i] < 0 ? errno : posix_spawn_file_actions_adddup2(&actions, lifted[i], i);
    } else {
      rc = posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (rc == 0 && start.cwd) rc = posix_spawn_file_actions_addchdir_np(&actions, start.cwd);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (start.detached) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  if (rc == 0) {
    char *const *argv = const_cast<char *const *>(start.argv);
    char *const *envp = start.envp ? const_cast<char *const *>(start.envp) : environ;
    rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  for (int fd : lifted)
    if (fd >= 0) close(fd);
  if (rc != 0) {
    errno = rc;
    return -1;
  }

  ChildRecord rec;
  rec.pid = pid;
  rec.pidfd = open_pidfd(pid);  // the child is unreaped, so the id is still its own
  if (rec.pidfd >= 0) fcntl(rec.pidfd, F_SETFD, FD_CLOEXEC);
  while (next_id <= 0 || find(next_id)) next_id = next_id <= 0 ? 1 : next_id + 1;
  int id = next_id++;
  records()[id] = rec;
  return id;
}

int plat_child_pid(int id) {
  ChildRecord *rec = find(id);
  return rec ? rec->pid : 0;
}

int plat_child_wait_fd(int id) {
  ChildRecord *rec = find(id);
  return rec ? rec->pidfd : -1;
}

int plat_child_wait(int id, int timeout_ms) {
  int index = plat_child_wait_many(&id, 1, false, timeout_ms);
  return index == 0 ? 1 : index == PLAT_CHILD_TIMED_OUT ? 0 : -1;
}

int plat_child_wait_many(const int *ids, int count, bool all, int timeout_ms) {
  if (!ids || count < 1 || count > kMaxWaitMany) return -1;
  std::vector<ChildRecord *> recs;
  for (int i = 0; i < count; ++i) {
    ChildRecord *rec = find(ids[i]);
    if (!rec) return -1;
    recs.push_back(rec);
  }
  int64_t deadline = timeout_ms < 0 ? -1 : plat_monotonic_ms() + timeout_ms;
  for (;;) {
    std::vector<ChildRecord *> running;
    int first_ended = -1;
    for (int i = 0; i < count; ++i) {
      if (poll_ended(*recs[i])) {
        if (first_ended < 0) first_ended = i;
      } else {
        running.push_back(recs[i]);
      }
    }
    if (running.empty()) return all ? 0 : first_ended;
    if (!all && first_ended >= 0) return first_ended;
    if (!wait_some(running, deadline)) return PLAT_CHILD_TIMED_OUT;
  }
}

bool plat_child_exit_status(int id, int *status) {
  ChildRecord *rec = find(id);
  if (!rec || !poll_ended(*rec)) return false;
  if (status) *status = rec->status;
  return true;
}

bool plat_child_terminate(int id) {
  ChildRecord *rec = find(id);
  if (!rec) return false;
  if (poll_ended(*rec)) return true;
  rec->terminated = true;
  // The pidfd names this very child even if its process id were reused.
  if (rec->pidfd >= 0) return send_pidfd_signal(rec->pidfd, SIGKILL) == 0 || errno == ESRCH;
  return kill(rec->pid, SIGKILL) == 0;
}

void plat_child_release(int id) {
  auto it = records().find(id);
  if (it == records().end()) return;
  ChildRecord &rec = it->second;
  if (!poll_ended(rec)) reap_when_ended(rec.pid);
  if (rec.pidfd >= 0) close(rec.pidfd);
  records().erase(it);
  reap_orphans();
}

int plat_child_count(void) { return static_cast<int>(records().size()); }

std::vector<std::string> plat_environment(void) {
  std::vector<std::string> out;
  for (char **e = environ; e && *e; ++e) out.push_back(*e);
  return out;
}

// Child processes kept as records of this process, for the utility
// library's process handling: a child is started from an argument vector
// (never through a shell) with chosen standard streams, working directory
// and environment, and is then named by a small record id instead of its
// process id, so that a process id the system has handed on after the child
// was reaped is never signalled or waited for. Stands in for process
// handles: creation, waits, exit codes, termination and closing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a child is started with.
struct PlatChildStart {
  // The path of the program file, never searched for (the caller has
  // looked the program up); a relative path is taken from this process's
  // working directory, not from the child's.
  const char *program;
  const char *const *argv;  // NULL-terminated, handed over as it is
  const char *const *envp;  // NULL-terminated "name=value" texts; NULL inherits
  const char *cwd;          // NULL: this process's working directory
  // Descriptors of this process that become the child's standard input,
  // output and error. A -1 gives the child /dev/null there, except that a
  // child that is not detached and gets none of the three shares this
  // process's own.
  int std_fds[3];
  // Stands in for a detached process, which has no console: the child
  // leads a process group of its own, so the terminal's interrupt keys do
  // not reach it, and it gets no stream of this process's terminal either
  // (every -1 above is /dev/null). A process group that is not the
  // terminal's foreground group would be stopped by the terminal as soon
  // as it read from it, and a wait for it would never end.
  bool detached;
};

// Starts a child; every descriptor of this process other than the three
// given is closed in the child, and SIGPIPE is back at its default there.
// Answers the child's record id (1 or more), or -1 with errno set.
int plat_child_start(const PlatChildStart &start);

// The system process id of a record; 0 for an unknown id.
int plat_child_pid(int id);

// A descriptor that turns readable once the child has ended (a pidfd), for
// waits that watch descriptors as well; -1 when the system has none. It
// belongs to the record.
int plat_child_wait_fd(int id);

// Waits at most timeout_ms (negative: no limit) for the child to end.
// 1 ended, 0 timed out, -1 for an unknown id.
int plat_child_wait(int id, int timeout_ms);

// Waits for any (or all) of count children at most timeout_ms. The index of
// the child that ended (0 when all were asked for), PLAT_CHILD_TIMED_OUT,
// or -1 when an id is unknown or count is not 1 to 64.
constexpr int PLAT_CHILD_TIMED_OUT = -2;
int plat_child_wait_many(const int *ids, int count, bool all, int timeout_ms);

// When the child has ended: true with its exit status (128 plus the signal
// number for one ended by a signal, 0 for one ended by plat_child_terminate). False while it runs or for an unknown id.
bool plat_child_exit_status(int id, int *status);

// Ends a child that still runs (SIGKILL); true when the signal was sent or
// the child had already ended.
bool plat_child_terminate(int id);

// Forgets the record. A child that still runs keeps running; a thread of
// this layer waits for it and reaps it as soon as it ends, so that it never
// stays behind as a zombie (should no thread be had, the next start or
// release reaps it). That thread runs the code of the module holding this
// layer, so from the first such release on the module stays loaded until
// the process ends, even when a host unloads it.
void plat_child_release(int id);

// Records in use, for tests that check nothing is left behind.
int plat_child_count(void);

// This process's environment as "name=value" texts, in the system's order.
std::vector<std::string> plat_environment(void);

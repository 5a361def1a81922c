// The child that the terminal test starts on a pseudo-terminal. It makes
// the terminal its own controlling terminal (a session of its own, in the
// terminal's foreground group) and then starts, through the library, the
// detached children that a person's terminal could stop: a UTCommand and a
// start of an argument vector with no stream piped, each running the
// process tests' helper child (the only argument), which reads its standard
// input to the end; and a shell run whose output is not logged. It prints
// on the terminal whether each ended within its time.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "shared/libcxxutil/process/ut_command.h"
#include "shared/libcxxutil/process/ut_process.h"
#include "shared/libcxxutil/process/ut_spawn.h"

namespace {

constexpr int kWaitMs = 2000;

const char *ended(bool yes) { return yes ? "ended" : "still running"; }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || setsid() < 0 || ioctl(0, TIOCSCTTY, 0) != 0) return 2;
  char *words[] = {argv[1], const_cast<char *>("stdin-count"), nullptr};

  UTCommand command(words, -1);
  bool done = command.start() && command.wait(kWaitMs);
  printf("command: %s\n", ended(done));

  UTChildId child = 0;
  done = ut_start_argv(argv[1], words, &child, -1, -1, -1, UT_DETACHED_PROCESS) &&
         ut_wait_processes(nullptr, true, kWaitMs, &child, 1) == child;
  if (child > 0) {
    ut_terminate_process(child);
    ut_close_child(child);
  }
  printf("vector: %s\n", ended(done));

  child = 0;
  done = ut_run_shell("echo shell-output", &child, nullptr, false, false, stdout, false, nullptr) &&
         ut_wait_processes(nullptr, true, kWaitMs, &child, 1) == child;
  if (child > 0) ut_close_child(child);
  printf("shell: %s\n", ended(done));
  fflush(stdout);
  return 0;
}

/*
 * Exercises the process helpers against the real system: a shell, pipes, resource limits and the
 * file system. Calls that replace the process, end it or change it for good run inside
 * EXPECT_EXIT, whose child process reports back through its exit status. The other calls run in
 * the test process itself, with ScopedEnv around the one variable that is changed.
 */
#include "shared/gen_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/tests/scoped_process_state.h"
#include "shared/tests/test_tempdir.h"

TEST(GenQuoteWinarg, FollowsTheCommandLineSplittingRules) {
  struct Case {
    const char *in;
    const char *out;
  } const cases[] = {
      {"", ""},
      {"a b\"c", "\"a b\\\"c\""},
      {"dir\\", "\"dir\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes before a quote: five
      {"a\\b\\\\c", "\"a\\b\\\\c\""},      // backslashes inside stay
      {"\\\\", "\"\\\\\\\\\""},
  };
  for (const Case &c : cases) {
    char *q = gen_quote_winarg(c.in);
    EXPECT_STREQ(q, c.out) << c.in;
    gen_free_hook(q);
  }
  EXPECT_EQ(gen_quote_winarg(nullptr), nullptr);
}

TEST(GenSystem, AnswersTheExitCodeOfTheCommandLine) {
  EXPECT_EQ(gen_system("exit 3"), 3);
  EXPECT_EQ(gen_system("true"), 0);
  // The shell kills itself, and death by signal 9 is reported as 137, the way shells report it.
  EXPECT_EQ(gen_system("kill -9 $$"), 128 + 9);
  EXPECT_EQ(gen_system(nullptr), -1);
  // Quiet: the child's standard streams lead nowhere.
  const char probe[] = "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/0)\" = /dev/null ]";
  // The probe names the shell by $$ because readlink runs in a command substitution, where its own
  // standard output is a pipe.
  EXPECT_EQ(gen_system_flags(probe, "xq"), 0);
}

// The script sees the last argument as $1 and exits with 7 only if the blank, the quote and the
// trailing backslash all arrived intact.
TEST(GenExecvQuoted, ReplacesTheProcessWithArgumentsUnchanged) {
  const char *argv[] = {"sh", "-c", "[ \"$1\" = 'a \"b\\' ] && exit 7", "sh", "a \"b\\", nullptr};
  EXPECT_EXIT(gen_execv_quoted("/bin/sh", argv), testing::ExitedWithCode(7), "");
  const char *none[] = {"none", nullptr};
  // A failed start returns, so this call can run in the test process itself.
  EXPECT_EQ(gen_execv_quoted("/nonexistent/program", none), -1);
}

TEST(GenNumProcessors, TakesAPositiveOverrideInAnyBase) {
  ScopedEnv env{"ZOL_NUM_HOST_PROCESSORS"};
  gen_setenv("ZOL_NUM_HOST_PROCESSORS", nullptr);
  // Taken before any override is set, as the value that zero, negative and non-numeric settings
  // must fall back to.
  int system = gen_numprocessors();
  EXPECT_GT(system, 0);
  struct Case {
    const char *value;
    int expected;  // 0: the system's count
  } const cases[] = {{"0x10", 16}, {"010", 8}, {"12", 12}, {"0", 0}, {"-2", 0}, {"many", 0}};
  for (const Case &c : cases) {
    gen_setenv("ZOL_NUM_HOST_PROCESSORS", c.value);
    EXPECT_EQ(gen_numprocessors(), c.expected ? c.expected : system) << c.value;
  }
}

// Negative descriptors are skipped, and with none left the whole time-out is slept and returned.
TEST(GenWaitread, SleepsWithoutSocketsAndAnswersWhenOneIsReadable) {
  const int none[] = {-1, -1};
  EXPECT_EQ(gen_waitread(3, 2, none), 3);
  EXPECT_EQ(gen_waitread(2, 0, nullptr), 2);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int quiet[] = {-1, fds[0]};
  EXPECT_EQ(gen_waitread(2, 2, quiet), 2);  // nothing to read: time-out
  // The byte is never read, so the pipe stays readable and the long wait must end early, yet still
  // report at least 1.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  int spent = gen_waitread(5000, 2, quiet);
  EXPECT_GE(spent, 1);
  EXPECT_LT(spent, 5000);
  close(fds[0]);
  close(fds[1]);
}

TEST(GenCpuTimeLimit, SetsTheProcessLimitInSeconds) {
  EXPECT_EXIT(
      {
        gen_set_cpu_time_limit(-1);
        struct rlimit before;
        getrlimit(RLIMIT_CPU, &before);
        gen_set_cpu_time_limit(5000);
        struct rlimit after;
        getrlimit(RLIMIT_CPU, &after);
        exit(after.rlim_cur == 5000 && before.rlim_cur != 5000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Exit status 0 when a limit once set can be raised and lowered again and
// the hard limit stays as it was.
int raise_and_lower_cpu_limit() {
  struct rlimit before, raised, lowered;
  getrlimit(RLIMIT_CPU, &before);
  // Only the soft limit may move. Had this call also lowered the hard limit to 1000, an
  // unprivileged process could not go up to 2000 afterwards.
  gen_set_cpu_time_limit(1000);
  gen_set_cpu_time_limit(2000);
  getrlimit(RLIMIT_CPU, &raised);
  gen_set_cpu_time_limit(1500);
  getrlimit(RLIMIT_CPU, &lowered);
  return raised.rlim_cur == 2000 && lowered.rlim_cur == 1500 && lowered.rlim_max == before.rlim_max ? 0 : 1;
}

// Asks for more than a hard limit that only privilege could raise.
void ask_above_the_hard_limit() {
  struct rlimit hard = {3000, 3000};
  setrlimit(RLIMIT_CPU, &hard);
  gen_set_cpu_time_limit(4000);
}

TEST(GenCpuTimeLimit, CanBeRaisedAndLoweredAgainAndARefusalEndsTheProgram) {
  EXPECT_EXIT(exit(raise_and_lower_cpu_limit()), testing::ExitedWithCode(0), "");
  // The exit(0) is reached only if the request was not refused, and then shows up as the wrong
  // status.
  EXPECT_EXIT((ask_above_the_hard_limit(), exit(0)), testing::ExitedWithCode(1),
              "could not set information of job object: 22");
}

TEST(GenHostQueries, AnswerForRealPathsAndZeroOtherwise) {
  TestTempDir dir;
  EXPECT_GT(gen_diskfree(dir.path().c_str()), 0u);
  EXPECT_EQ(gen_diskfree((dir / "missing/deeper").c_str()), 0u);
  EXPECT_EQ(gen_diskfree(nullptr), 0u);
  EXPECT_GT(gen_totalmemory(), 0u);
  EXPECT_EQ(gen_ismvfs((dir / "file").c_str()), 0);
  EXPECT_EQ(gen_ismvfs((dir.path() + "/").c_str()), 0);
  EXPECT_EQ(gen_ismvfs(nullptr), 0);
  // Run in a child so that the lowered priority does not stay with the remaining tests.
  EXPECT_EXIT(exit(gen_setlowpriority(1) == 1 ? 0 : 1), testing::ExitedWithCode(0), "");
  EXPECT_EQ(gen_yield(), 0);
  EXPECT_EQ(gen_sleep(0), 0);
}

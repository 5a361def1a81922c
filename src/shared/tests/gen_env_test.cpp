/*
 * Checks the environment, version, process and sleep helpers against the real process rather than
 * a mock. The environment tests write through one layer and read through the other, gen_ against
 * plat_, so that a rule kept by the gen_ functions can be told apart from what the system itself
 * holds. The version rule is first checked as a pure function of its arguments, then through the
 * calls that ask about the running system. The process test forks a real child and looks at it
 * between its end and its reaping.
 */
#include "shared/gen_env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "shared/platform/plat_env.h"
#include "shared/platform/plat_sysinfo.h"
#include "shared/tests/scoped_process_state.h"

namespace {

TEST(GenEnv, GetenvAnswersDefaultForUnsetAndEmpty) {
  ScopedEnv env{"ZOL_TEST_SET", "ZOL_TEST_EMPTY", "ZOL_TEST_UNSET"};
  ASSERT_EQ(plat_setenv("ZOL_TEST_SET", "value"), 0);
  // The system accepts an empty value and the variable then exists, so the default coming back
  // below is a rule of gen_getenv and not a missing variable.
  ASSERT_EQ(plat_setenv("ZOL_TEST_EMPTY", ""), 0);
  ASSERT_EQ(plat_unsetenv("ZOL_TEST_UNSET"), 0);
  struct Case {
    const char *name;
    const char *dflt;
    const char *want;
  } cases[] = {
      {"ZOL_TEST_SET", "d", "value"},
      {"ZOL_TEST_EMPTY", "d", "d"},
      {"ZOL_TEST_UNSET", "d", "d"},
      {"ZOL_TEST_UNSET", nullptr, nullptr},
      {"ZOL_TEST_EMPTY", nullptr, nullptr},
      {nullptr, "d", "d"},
  };
  for (const Case &c : cases) {
    // One row has a null name, which must not reach the trace as a string.
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const char *got = gen_getenv(c.name, c.dflt);
    if (c.want) {
      EXPECT_STREQ(got, c.want);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
  EXPECT_STREQ(gen_getenv_named("ZOL_TEST_SET"), "value");
  EXPECT_EQ(gen_getenv_named("ZOL_TEST_UNSET"), nullptr);
  EXPECT_EQ(gen_getenv_named(""), nullptr);
  EXPECT_EQ(gen_getenv_named(nullptr), nullptr);
}

TEST(GenEnv, SetenvSetsReplacesAndRemoves) {
  ScopedEnv env{"ZOL_TEST_VAR"};
  EXPECT_EQ(gen_setenv("ZOL_TEST_VAR", "one"), 1);
  // The pointer is kept across the next set on purpose: the replacement has to store a new value
  // without reusing or freeing the memory this one points to.
  const char *first = gen_getenv("ZOL_TEST_VAR", nullptr);
  ASSERT_STREQ(first, "one");
  EXPECT_EQ(gen_setenv("ZOL_TEST_VAR", "two"), 1);
  EXPECT_STREQ(gen_getenv("ZOL_TEST_VAR", nullptr), "two");
  // A value handed out earlier is never released under the caller.
  EXPECT_STREQ(first, "one");

  // A null value and an empty one both remove the variable. Reading back through plat_getenv
  // proves it is gone, since gen_getenv would answer the default for an empty one too.
  EXPECT_EQ(gen_setenv("ZOL_TEST_VAR", nullptr), 1);
  EXPECT_EQ(plat_getenv("ZOL_TEST_VAR"), nullptr);
  EXPECT_EQ(gen_setenv("ZOL_TEST_VAR", "x"), 1);
  EXPECT_EQ(gen_setenv("ZOL_TEST_VAR", ""), 1);
  EXPECT_EQ(plat_getenv("ZOL_TEST_VAR"), nullptr);

  EXPECT_EQ(gen_setenv(nullptr, "x"), 0);
  EXPECT_EQ(gen_setenv("", "x"), 0);
  // A name holding '=' would set some other variable: refused.
  EXPECT_EQ(gen_setenv("ZOL_A=B", "x"), 0);
  // Makes sure the refusal came before any change: ZOL_A=B handed on with x could have set ZOL_A
  // to B=x.
  EXPECT_EQ(plat_getenv("ZOL_A"), nullptr);
}

TEST(GenEnv, VersionRule) {
  // The rule takes family, major and minor as arguments, so systems other than the running one can
  // be tried. The family counts before the numbers: 4.10 is a 98 in the 9X family and nothing in
  // the NT family, 9.9 with family 0 matches nothing, and the OTHER family passes the three
  // at-least questions even with version 0.0.
  struct Case {
    int family, major, minor;
    int is_98, xp, vista, win8;
  } cases[] = {
      {PLAT_OS_FAMILY_9X, 4, 10, 1, 0, 0, 0},  // 98
      {PLAT_OS_FAMILY_9X, 4, 0, 0, 0, 0, 0},   // 95
      {PLAT_OS_FAMILY_NT, 4, 10, 0, 0, 0, 0},  // NT 4 is no 98
      {PLAT_OS_FAMILY_NT, 5, 0, 0, 0, 0, 0},   // 2000
      {PLAT_OS_FAMILY_NT, 5, 1, 0, 1, 0, 0},   // XP
      {PLAT_OS_FAMILY_NT, 6, 0, 0, 1, 1, 0},   // Vista
      {PLAT_OS_FAMILY_NT, 6, 1, 0, 1, 1, 0},   // 7
      {PLAT_OS_FAMILY_NT, 6, 2, 0, 1, 1, 1},   // 8
      {PLAT_OS_FAMILY_NT, 10, 0, 0, 1, 1, 1},  // 10
      {PLAT_OS_FAMILY_OTHER, 0, 0, 0, 1, 1, 1},
      {0, 9, 9, 0, 0, 0, 0},  // Win32s
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " " << c.major << "." << c.minor);
    EXPECT_EQ(gen_os_version_matches(GEN_OS_IS_98, c.family, c.major, c.minor), c.is_98);
    EXPECT_EQ(gen_os_version_matches(GEN_OS_AT_LEAST_XP, c.family, c.major, c.minor), c.xp);
    EXPECT_EQ(gen_os_version_matches(GEN_OS_AT_LEAST_VISTA, c.family, c.major, c.minor), c.vista);
    EXPECT_EQ(gen_os_version_matches(GEN_OS_AT_LEAST_WIN8, c.family, c.major, c.minor), c.win8);
  }
}

TEST(GenEnv, ThisSystemAnswersAsANewerFamily) {
  PlatOsVersion v;
  ASSERT_TRUE(plat_os_version(&v));
  EXPECT_EQ(v.family, PLAT_OS_FAMILY_OTHER);
  EXPECT_GT(v.major, 0);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the cache
    EXPECT_EQ(gen_os_is_98(), 0);
    EXPECT_EQ(gen_os_at_least_xp(), 1);
    EXPECT_EQ(gen_os_at_least_vista(), 1);
    EXPECT_EQ(gen_os_at_least_win8(), 1);
  }
}

TEST(GenEnv, ProcessAlive) {
  EXPECT_GT(gen_getpid(), 0);
  EXPECT_EQ(gen_isprocessalive(gen_getpid()), 1);
  EXPECT_EQ(gen_isprocessalive(0), 0);
  EXPECT_EQ(gen_isprocessalive(-1), 0);
  // The first process runs as another user unless the test runs as root;
  // one that may not be signalled still runs.
  EXPECT_EQ(gen_isprocessalive(1), 1);

  // An ended child not yet reaped has ended; once reaped its id is free.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running the exit handlers or flushing the stdio buffers it
  // inherited from the test program.
  if (child == 0) _exit(3);
  siginfo_t info{};
  // WNOWAIT waits for the end but leaves the child as a zombie, so its id still exists and cannot
  // be given to another process during the next check. A test that only asked whether the id
  // exists would answer 1 here.
  ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);  // ended, left unreaped
  EXPECT_EQ(gen_isprocessalive(child), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(gen_isprocessalive(child), 0);
}

TEST(GenEnv, SleepWaitsAtLeastTheTime) {
  // The steady clock does not jump when the system time is set, so the difference is real elapsed
  // time.
  auto start = std::chrono::steady_clock::now();
  gen_sleep_ms(3);
  gen_sleep_ms(0);
  gen_sleep_ms(-1000);  // returns at once instead of sleeping for ever
  auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(3));
  // The upper bound is what catches a negative time taken as a huge unsigned one; 3 ms plus two
  // immediate returns stay far below a second.
  EXPECT_LT(spent, std::chrono::seconds(1));
}

}  // namespace

// Runs a test's statements in a fresh run of the test program, for state
// that is truly once per process: a warning given once, an answer kept for
// the process, the one scan of the command line. The threadsafe death-test
// style starts the program anew for just this test instead of forking the
// present process, whose state earlier tests may have set; GoogleTest puts
// the style back when the test ends. The statements' own expectations
// decide the exit status; the fresh run writes each failure to its error
// output, which the test shows when the run ends with status 1.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

// Runs body in the fresh run, keeps its failures and ends the run: status 0
// when there were none, else 1 after writing each to the error output.
[[noreturn]] inline void zol_run_fresh(const std::function<void()> &body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter keep(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult &r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::exit(failed ? 1 : 0);
}

#define ZOL_IN_FRESH_PROCESS(...)                                                         \
  do {                                                                                    \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                       \
    EXPECT_EXIT(zol_run_fresh([&]() { __VA_ARGS__; }), ::testing::ExitedWithCode(0), ""); \
  } while (0)

// The router double as a process beside the test: started with a scenario,
// found through the port file it writes, and waited for when the client has
// gone, after which its record of every message it got is read back.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_process.h"

class RouterDoubleProcess {
 public:
  // Extra arguments such as {"--profile", "shifted"}.
  explicit RouterDoubleProcess(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {ZOL_ROUTER_DOUBLE, "--port-file", dir_ / "port", "--record", dir_ / "record",
                                     "--limit-ms", "20000"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char *> argv;
    for (const auto &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PlatChildStart start = {argv[0], argv.data(), nullptr, nullptr, {-1, -1, -1}, false};
    child_ = plat_child_start(start);
    // The double writes its port once it listens; a few milliseconds.
    for (int waited = 0; waited < 10000 && !file_exists(dir_ / "port"); waited += 2) plat_sleep_ms(2);
    port_ = std::atoi(read_file(dir_ / "port").c_str());
  }
  ~RouterDoubleProcess() {
    if (child_ <= 0) return;
    if (plat_child_wait(child_, 0) == 0) plat_child_terminate(child_);
    plat_child_release(child_);
  }
  RouterDoubleProcess(const RouterDoubleProcess &) = delete;
  RouterDoubleProcess &operator=(const RouterDoubleProcess &) = delete;

  int port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }

  // Waits for the double to end (it ends when its client has closed).
  int finish() {
    int status = -1;
    if (plat_child_wait(child_, 20000) == 1) plat_child_exit_status(child_, &status);
    plat_child_release(child_);
    child_ = -1;
    return status;
  }
  // The file the double appends each record to as it arrives.
  std::string recordPath() const { return dir_ / "record"; }
  std::vector<std::string> records() const {
    std::vector<std::string> lines;
    std::ifstream in(recordPath());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The message names alone, in the order received.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &line : records()) out.push_back(line.substr(0, line.find(':')));
    return out;
  }

 private:
  TestTempDir dir_;
  int child_ = -1;
  int port_ = 0;
};

// Runs the body in a process of its own (a fresh run of the test program),
// so that process-wide state (the proxy, the factory list) starts clean.
// The fixture chooses the death-test style that re-runs the program.
// The child's failure reports are collected and written to its standard
// error, which the parent shows when the exit code says they happened.
inline void run_body_and_exit(const std::function<void()> &body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  bool failed = false;
  for (int i = 0; i < results.size(); ++i) {
    const auto &r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    failed = true;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::fflush(stderr);
  // exit, not _Exit: the leak checker of a sanitized build runs at exit.
  std::exit(failed ? 1 : 0);
}
inline void in_own_process(const std::function<void()> &body) {
  EXPECT_EXIT(run_body_and_exit(body), ::testing::ExitedWithCode(0), "");
}

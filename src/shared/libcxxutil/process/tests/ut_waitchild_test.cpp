/*
 * Checks waiting for children with a time limit, and the optional warning and kill when the limit
 * passes. The fixture registers a log writer that gathers the wait channel's strings in g_lines,
 * so a test can compare the return value, standard error, the log and the child's state. Tests
 * start children through start(), which records them so that TearDown can end and reap those still
 * running. Time-outs are 20 ms against children that sleep 10 seconds, so a slow machine does not
 * change the outcome.
 */
#include "shared/libcxxutil/process/ut_waitchild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/gen_log.h"
#include "shared/genout.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/platform/plat_process.h"

namespace {

std::vector<std::string> g_lines;  // string events on the wait channel
void host_writer(const char *name, const void *value, uint32_t type, uint32_t) {
  // The type is tested first because value may be read as a C string only for string events.
  if (type == LOG_EV_STRING && name && std::string(name) == "ut_waitpid")
    g_lines.emplace_back(static_cast<const char *>(value));
}

// Compares whole lines, so a warning must be given with its final newline.
bool logged(const std::string &line) {
  for (const std::string &l : g_lines)
    if (l == line) return true;
  return false;
}

class WaitChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogServiceTable table{};
    table.version = 4;
    table.write_event = host_writer;
    HERON_SharedLibraryRegistrationCallbackV2(&table);
    // Emptied after the registration, so each test begins with no lines from an earlier one.
    g_lines.clear();
  }
  void TearDown() override {
    // An all-zero table takes the place of the one with the writer, so the clean-up below adds
    // nothing to g_lines.
    LogServiceTable none{};
    HERON_SharedLibraryRegistrationCallbackV2(&none);
    for (UTChildId c : started) {
      // Termination has to precede the unlimited wait, which would otherwise last as long as the
      // child sleeps.
      plat_child_terminate(c);
      plat_child_wait(c, -1);
      ut_close_child(c);
    }
  }
  UTChildId start(const char *step) {
    Words words{child_path(), step};
    UTChildId child = 0;
    EXPECT_TRUE(ut_start_argv(words.argv()[0], words.argv(), &child, -1, -1, -1, 0));
    started.push_back(child);
    return child;
  }
  std::string program() const {
    const char *p = gen_getprogname();
    return p && *p ? p : "KORAL";
  }

  NoLeaks no_leaks;
  std::vector<UTChildId> started;
};

TEST_F(WaitChildTest, TimeOutWithoutKillLeavesTheChildQuietly) {
  UTChildId child = start("sleep=10000");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ut_wait_for_child(child, "slow", 20, false, false, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(plat_process_alive(plat_child_pid(child)));
  EXPECT_TRUE(logged("ut_wait_for_child: pid=" + std::to_string(child) +
                     ",name='slow', timeout=20, warn_if_no_exit=false, kill_if_no_exit=false"));
}

// The callback is a plain function pointer without a context argument, so it reports through
// globals.
UTChildId g_called_child = 0;
bool g_alive_in_callback = false;
void before_kill(UTChildId child, const char *name) {
  g_called_child = child;
  // Sampled during the call: a child still alive here proves that the callback runs before the
  // kill.
  g_alive_in_callback = plat_process_alive(plat_child_pid(child)) && std::string(name) == "slow";
}

TEST_F(WaitChildTest, WarnAndKillCallsBackFirst) {
  UTChildId child = start("sleep=10000");
  g_called_child = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ut_wait_for_child(child, "slow", 20, true, true, before_kill));
  std::string warning =
      program() + ": slow (handle=" + std::to_string(child) + ") took more than 20 msecs to shut down, terminating process\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
  EXPECT_EQ(g_called_child, child);
  EXPECT_TRUE(g_alive_in_callback);
  EXPECT_EQ(plat_child_wait(child, 5000), 1);
  EXPECT_TRUE(logged(warning));
  EXPECT_TRUE(logged("TerminateProcess(" + std::to_string(child) + ")"));
}

// A null name shows as "(null)" in the line that logs the call but as nothing in the exit line. An
// id that is no child makes the wait return -1, and the function still answers true.
TEST_F(WaitChildTest, EndedAndUnknownChildren) {
  UTChildId child = start("exit=0");
  EXPECT_TRUE(ut_wait_for_child(child, nullptr, -1, true, false, nullptr));
  EXPECT_TRUE(logged(" (handle=" + std::to_string(child) + ") exited"));
  EXPECT_TRUE(logged("ut_wait_for_child: pid=" + std::to_string(child) +
                     ",name='(null)', timeout=-1, warn_if_no_exit=true, kill_if_no_exit=false"));
  EXPECT_TRUE(ut_wait_for_child(999999, "ghost", 10, true, false, nullptr));
  EXPECT_TRUE(logged("ghost (handle=999999) wait returned -1"));
}

TEST_F(WaitChildTest, ChildrenAreWaitedForInTurn) {
  UTWaitChild kids[3] = {{"quick", start("exit=0")}, {UTString("slow"), start("sleep=10000")},
                         {nullptr, start("sleep=10000")}};
  // Without this wait a slow start could use up the 20 ms, and the first entry would count as
  // timed out.
  ASSERT_EQ(plat_child_wait(kids[0].child, -1), 1);  // ended before its turn, however slow the start
  testing::internal::CaptureStderr();
  ut_wait_for_children(3, kids, 20, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(kids[0].done);
  EXPECT_FALSE(kids[1].done);
  EXPECT_FALSE(kids[2].done);
  EXPECT_TRUE(logged("ut_wait_for_children: num_children=3,timeout=20,warn_if_no_exit=false,kill_if_no_exit=false"));
  std::string slow = std::to_string(kids[1].child);
  EXPECT_TRUE(logged("ut_wait_for_children: WaitForSingleObject(" + slow + ",20)"));
  EXPECT_TRUE(logged("ut_wait_for_children: WaitForSingleObject(" + slow + ",20) returns 258"));

  // Killing terminates exactly the entries that outlive their time-out.
  UTChildId other = start("sleep=10000");
  testing::internal::CaptureStderr();
  // Uses the same array again: the first entry is already done, and the two sleepers now time out,
  // are warned about and terminated.
  ut_wait_for_children(3, kids, 20, true, true);
  std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_NE(warned.find("(null) (handle=" + std::to_string(kids[2].child) + ")"), std::string::npos) << warned;
  for (const UTWaitChild &k : kids) EXPECT_TRUE(k.done);
  EXPECT_TRUE(plat_process_alive(plat_child_pid(other)));
}

}  // namespace

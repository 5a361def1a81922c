#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/gen_env.h"
#include "shared/libcxxutil/eventloop/tests/ut_loop_support.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_zollog.h"
#include "shared/tests/scoped_process_state.h"

namespace {

using loop_test::g_events;
using loop_test::g_wall_ms;

constexpr const char *kLabel = "void Site::run(int)";

int spam_count(const std::string &text) {
  int n = 0;
  for (const auto &e : g_events) n += e.name == "LogSpam" && e.text == text;
  return n;
}

// What the statistics listener reported for the record named name; -1 when
// it reported nothing under that name. Records of other sites (the event
// loop's) report too, so only the name tells ours apart.
int64_t reported(const std::string &name) {
  int64_t value = -1;
  for (const auto &e : g_events)
    if (e.type == LOG_EV_INT64 && e.name == name) value = e.value;
  return value;
}

class LogStatsTest : public testing::Test {
 protected:
  void SetUp() override {
    loop_test::use_fake_clock(0);
    loop_test::capture_log();
  }
  loop_test::Restore restore_;
};

TEST_F(LogStatsTest, BurstDisablesAtTheSecondPeriodAndQuietReenables) {
  const std::string name = "Stats__void Site::run(int)";
  UTLogStats stats(kLabel, name.c_str(), 25, 100);
  for (int i = 1; i < 200; ++i) ASSERT_TRUE(stats.check()) << i;  // the 100th only starts the window
  EXPECT_FALSE(stats.check());
  const uint64_t seq = stats.sequence();
  EXPECT_GE(seq, 1u);
  const std::string tag = std::to_string(seq) + ": void Site::run(int), logging ";
  EXPECT_EQ(spam_count(tag + "disabled"), 1);

  // Still a burst in the next window: stays off, every call blocked, and
  // every call counted for the statistics.
  for (int i = 0; i < 150; ++i) EXPECT_FALSE(stats.check());
  g_wall_ms += 26;
  EXPECT_FALSE(stats.check());  // that window saw 150 calls
  EXPECT_EQ(stats.blocked(), 152u);
  EXPECT_EQ(stats.count(), 151u);
  ZOLLogStatsTimerListener *listener = ZOLLogStatsTimerListener::getGlobal();
  ASSERT_NE(listener, nullptr);
  listener->expired(0);
  EXPECT_EQ(reported(name), 151);
  EXPECT_EQ(stats.count(), 0u);

  // A report in the middle of a busy window does not make it look quiet.
  for (int i = 0; i < 120; ++i) EXPECT_FALSE(stats.check());
  g_events.clear();
  listener->expired(0);
  EXPECT_EQ(reported(name), 120);
  g_wall_ms += 26;
  EXPECT_FALSE(stats.check());
  EXPECT_EQ(stats.count(), 1u);

  // A quiet window brings it back with the count of blocked calls.
  for (int i = 0; i < 10; ++i) stats.check();
  g_wall_ms += 26;
  EXPECT_TRUE(stats.check());
  EXPECT_EQ(spam_count(tag + "enabled, 283 calls blocked"), 1);
  EXPECT_EQ(stats.total(), 483u);
  EXPECT_EQ(stats.count(), 12u);

  // Back on, it is judged afresh: the next rate check only starts a window.
  for (int i = 0; i < 88; ++i) ASSERT_TRUE(stats.check()) << i;
  EXPECT_EQ(stats.count(), 0u);
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(stats.check()) << i;
  EXPECT_FALSE(stats.check());
  EXPECT_EQ(stats.sequence(), seq + 1);  // disablings are numbered across the process
}

TEST_F(LogStatsTest, SlowSiteIsNeverDisabled) {
  UTLogStats stats(kLabel, "Stats__x", 25, 100);
  for (int i = 0; i < 1000; ++i) {
    g_wall_ms += 1000;
    ASSERT_TRUE(stats.check()) << i;
  }
  EXPECT_EQ(stats.blocked(), 0u);
}

TEST_F(LogStatsTest, GuardOpensAScopeOnlyWhenEnabled) {
  {
    UTLogContextGuard on(kLabel, true);
    UTLogContextGuard off(kLabel, false);
  }
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].type, LOG_EV_SCOPE_BEGIN);
  EXPECT_EQ(g_events[0].text, kLabel);
  EXPECT_EQ(g_events[1].type, LOG_EV_SCOPE_END);

  // A pass of the event loop brackets itself the same way.
  g_events.clear();
  IdleNotifier loop;
  loop.notifyIdle(false);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].text, "void IdleNotifier::notifyIdle(bool)");
}

TEST_F(LogStatsTest, ListenerReportsEachCountAndResetsIt) {
  ZOLLogStatsTimerListener *listener = ZOLLogStatsTimerListener::getGlobal();
  ASSERT_NE(listener, nullptr);
  IdleNotifier *global = IdleNotifier::getGlobalIfExists();
  ASSERT_NE(global, nullptr);  // queued at load time, the switch being on
  EXPECT_EQ(global->getTimerInterval(listener), 1000);
  EXPECT_TRUE(listener->fireWhenNested());

  UTLogStats a("a", "Stats__a", 25, 100), b("b", "Stats__b", 25, 100);
  for (int i = 0; i < 3; ++i) a.check();
  b.check();
  g_events.clear();
  listener->expired(0);
  EXPECT_EQ(reported("Stats__a"), 3);
  EXPECT_EQ(reported("Stats__b"), 1);
  EXPECT_EQ(a.count(), 0u);
  // In creation order: a before b.
  size_t at_a = g_events.size(), at_b = g_events.size();
  for (size_t i = 0; i < g_events.size(); ++i) {
    if (g_events[i].name == "Stats__a") at_a = i;
    if (g_events[i].name == "Stats__b") at_b = i;
  }
  EXPECT_LT(at_a, at_b);
}

std::string run_child() {
  std::string cmd = std::string(ZOL_TEST_CHILD_DIR) + "/ut_zollog_child";
  FILE *p = popen(cmd.c_str(), "r");
  char line[64] = "";
  if (p) {
    if (!fgets(line, sizeof line, p)) line[0] = '\0';
    pclose(p);
  }
  return line;
}

TEST(LogStatsLoad, SwitchOffAtLoadQueuesNoTimer) {
  ScopedEnv env{"ZOL_KSW_ReportZOLLogStats"};
  unsetenv("ZOL_KSW_ReportZOLLogStats");
  EXPECT_EQ(run_child(), "1000\n");
  gen_setenv("ZOL_KSW_ReportZOLLogStats", "0");
  EXPECT_EQ(run_child(), "-1\n");
}

}  // namespace

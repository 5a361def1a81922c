#include "services/servicerouter_proxy/router_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/tests/router_test_env.h"

namespace {

// The proxy's option-driven settings, as the parser sees them.
struct WordList {
  std::vector<std::string> words;
  void clear() { words.clear(); }
  void assign(char **texts, int32_t n) { words.assign(texts, texts + n); }
};

struct Settings {
  ~Settings() {
    for (char *s : {routerHost, routerLogFile, routerInternalLogFile, zone, debugPluginName, debugger, debuggerOpts,
                    debugDebugger, debugDebuggerOpts, zoneDir})
      gen_free(s);
    if (logFile) fclose(logFile);
  }
  void setLog(STPLog *l) { log.reset(l); }

  bool launchedByRouter = false;
  int32_t routerPort = 0;
  char *routerHost = nullptr;
  bool loggingOptionSeen = false;
  std::unique_ptr<STPLog> log;
  FILE *logFile = nullptr;
  char *routerLogFile = nullptr;
  char *routerInternalLogFile = nullptr;
  bool logFullMessages = false;
  bool privateRouter = false;
  bool newRouter = false;
  char *zone = nullptr;
  int32_t clientStartCookie = -1;
  bool hasClientStartCookie = false;
  char *debugPluginName = nullptr;
  bool stopDebug = false;
  char *debugger = nullptr;
  char *debuggerOpts = nullptr;
  bool debugStartup = false;
  char *debugDebugger = nullptr;
  char *debugDebuggerOpts = nullptr;
  char *zoneDir = nullptr;
  WordList debugFormat;
};

// Parses the words (the program name first) and answers what is left.
std::vector<std::string> parse(Settings &s, std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int32_t argc = static_cast<int32_t>(words.size());
  parseRouterOptions(s, &argc, argv.data());
  EXPECT_EQ(argv[argc], nullptr);
  return std::vector<std::string>(argv.begin(), argv.begin() + argc);
}

std::string str(const char *s) { return s ? s : "(null)"; }

TEST(RouterOptions, EveryOptionTakesItsWordsAndSetsItsField) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> left;
    std::function<void(const Settings &)> check;
  } cases[] = {
      {{"prog", "-sr_zone", "lab", "x"}, {"prog", "x"}, [](const Settings &s) { EXPECT_EQ(str(s.zone), "lab"); }},
      {{"prog", "-sr_zone"}, {"prog", "-sr_zone"}, [](const Settings &s) { EXPECT_EQ(s.zone, nullptr); }},
      {{"prog", "-sr_log_full_message"}, {"prog", "-sr_log_full_message"},
       [](const Settings &s) { EXPECT_FALSE(s.logFullMessages); }},
      {{"prog", "-sr_log_full_message", "x"}, {"prog", "x"}, [](const Settings &s) { EXPECT_TRUE(s.logFullMessages); }},
      {{"prog", "-connect_servicerouter", "0x20", "a"}, {"prog", "a"},
       [](const Settings &s) {
         EXPECT_TRUE(s.launchedByRouter);
         EXPECT_EQ(s.routerPort, 32);
       }},
      {{"p", "-sr_connect_servicerouter_host", "h1", "-sr_connect_servicerouter_port", "017"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s.launchedByRouter);
         EXPECT_EQ(str(s.routerHost), "h1");
         EXPECT_EQ(s.routerPort, 15);
       }},
      {{"p", "-sr_client_start_cookie", "0x10"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s.hasClientStartCookie);
         EXPECT_EQ(s.clientStartCookie, 16);
       }},
      {{"p", "-sr_private", "-sr_shared", "-sr_new", "-sr_reuse"}, {"p"},
       [](const Settings &s) {
         EXPECT_FALSE(s.privateRouter);
         EXPECT_FALSE(s.newRouter);
       }},
      {{"p", "-sr_shared", "-sr_private", "-sr_reuse", "-sr_new"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s.privateRouter);
         EXPECT_TRUE(s.newRouter);
       }},
      {{"p", "-sr_debug", "plug", "-sr_debugger", "gdb", "-sr_debugger_opts", "-q"}, {"p"},
       [](const Settings &s) {
         EXPECT_EQ(str(s.debugPluginName), "plug");
         EXPECT_TRUE(s.privateRouter);
         EXPECT_EQ(str(s.debugger), "gdb");
         EXPECT_EQ(str(s.debuggerOpts), "-q");
       }},
      {{"p", "-sr_stop_debug", "plug"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s.stopDebug);
         EXPECT_FALSE(s.privateRouter);
         EXPECT_EQ(str(s.debugPluginName), "plug");
       }},
      {{"p", "-sr_zone", "a", "-sr_zone", "b"}, {"p"}, [](const Settings &s) { EXPECT_EQ(str(s.zone), "b"); }},
      {{"p", "-sr_dir", "/tmp//x/./y"}, {"p"}, [](const Settings &s) { EXPECT_EQ(str(s.zoneDir), "/tmp/x/y"); }},
      {{"p", "-sr_log_router_internal", "/var/r.log"}, {"p"},
       [](const Settings &s) {
         EXPECT_EQ(str(s.routerInternalLogFile), "/var/r.log");
         EXPECT_TRUE(s.privateRouter);
         EXPECT_FALSE(s.loggingOptionSeen);
       }},
      {{"p", "-sr_debug_format", "a b"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s.debugFormat.words, (std::vector<std::string>{"a", "b"})); }},
      {{"p", "-sr_debug_format", "a  b"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s.debugFormat.words, (std::vector<std::string>{"a", "", "b"})); }},
      {{"p", "-sr_debug_format", "\ta\n"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s.debugFormat.words, (std::vector<std::string>{"", "a", ""})); }},
      // Unrelated words keep their order; case matters; a near miss is no option.
      {{"p", "one", "-sr_new", "two", "-SR_NEW", "-sr_newer", "three"}, {"p", "one", "two", "-SR_NEW", "-sr_newer", "three"},
       [](const Settings &s) { EXPECT_TRUE(s.newRouter); }},
      // Index 0 is the program name, never an option.
      {{"-sr_new", "x"}, {"-sr_new", "x"}, [](const Settings &s) { EXPECT_FALSE(s.newRouter); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ScopedMessages messages;
    Settings s;
    EXPECT_EQ(parse(s, c.words), c.left);
    c.check(s);
  }
}

TEST(RouterOptions, RouterLogPathsAreFullPaths) {
  Settings s;
  parse(s, {"p", "-sr_log_router", "logs/r.log"});
  EXPECT_EQ(str(s.routerLogFile), std::string(gen_getcwd()) + "/logs/r.log");
  EXPECT_TRUE(s.privateRouter);
}

TEST(RouterOptions, OnlyTheFirstLoggingOptionCountsAndLaterOnesAreWarned) {
  TestTempDir dir;
  std::string log_path = dir / "a.log";
  ScopedMessages messages;
  Settings s;
  EXPECT_EQ(parse(s, {"prog", "-sr_log", log_path, "-sr_log_all", "b", "-sr_log", "c"}),
            (std::vector<std::string>{"prog"}));
  EXPECT_NE(s.log, nullptr);
  EXPECT_NE(s.logFile, nullptr);
  EXPECT_EQ(access(log_path.c_str(), F_OK), 0);
  EXPECT_EQ(s.routerLogFile, nullptr);
  EXPECT_TRUE(s.privateRouter);
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{
                "Not legal to specify multiple types of servicerouter logging. Ignoring -sr_log_all\n",
                "Not legal to specify multiple types of servicerouter logging. Ignoring -sr_log\n"}));
}

TEST(RouterOptions, TrafficLogToStandardErrorOrNowhere) {
  Settings to_stderr;
  parse(to_stderr, {"p", "-sr_log", "-"});
  EXPECT_NE(dynamic_cast<TimestampedSTPStdErrLog *>(to_stderr.log.get()), nullptr);
  EXPECT_EQ(to_stderr.logFile, nullptr);

  ScopedMessages messages;
  Settings unopenable;
  parse(unopenable, {"p", "-sr_log", "/nonexistent-dir/x/a.log", "-sr_log_router", "r"});
  EXPECT_EQ(unopenable.log, nullptr);
  EXPECT_EQ(unopenable.routerLogFile, nullptr);  // the failed -sr_log still counted
  EXPECT_EQ(messages.texts().size(), 1u);
}

TEST(RouterOptions, InconsistentDebuggerOptionsAreEachWarned) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"p", "-sr_debugger", "gdb", "x"}, {router_option_text::kDebuggerNeedsDebug}},
      {{"p", "-sr_debugger", "gdb", "-sr_debugger_opts", "o"},
       {router_option_text::kDebuggerNeedsDebug, router_option_text::kDebuggerOptsNeedsDebug}},
      {{"p", "-sr_debug_startup", "-sr_debug_debugger", "d"}, {router_option_text::kStartupNeedsBoth}},
      {{"p", "-sr_debug_debugger_opts", "o"}, {router_option_text::kBothNeedStartup}},
      {{"p", "-sr_debug", "x", "-sr_debugger", "gdb"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ScopedMessages messages;
    Settings s;
    std::vector<std::string> left = parse(s, c.words);
    EXPECT_EQ(messages.texts(), c.warnings);
    EXPECT_EQ(checkRouterOptions(s), c.warnings.empty());
  }
}

TEST(RouterOptions, StaticLookUpsFollowTheTable) {
  std::string words[] = {"prog", "-sr_new", "-sr_zone", "z", "-sr_log_full_message", "x", "-sr_zone"};
  char *argv[8];
  for (int i = 0; i < 7; ++i) argv[i] = words[i].data();
  argv[7] = nullptr;
  struct Case {
    int32_t argc, index;
    bool is_option;
    int32_t words;
  } cases[] = {
      {7, 0, false, -1}, {7, 1, true, 1}, {7, 2, true, 2}, {7, 3, false, -1}, {7, 4, true, 1},
      {5, 4, false, -1},  // -sr_log_full_message as the last word
      {7, 6, false, -1},  // a value option at the end
      {7, 7, false, -1},  {0, 0, false, -1}, {7, -1, false, -1},
  };
  for (const Case &c : cases) {
    int32_t taken = -1;
    EXPECT_EQ(routerClassifyOption(c.argc, argv, c.index, &taken), c.is_option) << c.index << " of " << c.argc;
    EXPECT_EQ(taken, c.words) << c.index << " of " << c.argc;
  }
  EXPECT_FALSE(routerClassifyOption(7, nullptr, 1, nullptr));

  std::string connect[] = {"p", "-sr_connect_servicerouter_port", "5"};
  char *connect_argv[] = {connect[0].data(), connect[1].data(), connect[2].data(), nullptr};
  EXPECT_TRUE(routerHasConnectOption(3, connect_argv));
  EXPECT_FALSE(routerHasConnectOption(2, connect_argv));  // no value after it
  EXPECT_FALSE(routerHasConnectOption(7, argv));
  EXPECT_FALSE(routerHasConnectOption(3, nullptr));
}

TEST(RouterOptions, NullCommandLineIsLeftAlone) {
  Settings s;
  int32_t argc = 3;
  parseRouterOptions(s, &argc, nullptr);
  parseRouterOptions(s, nullptr, nullptr);
  EXPECT_EQ(argc, 3);
}

}  // namespace

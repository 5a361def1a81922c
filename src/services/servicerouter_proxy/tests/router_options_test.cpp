/*
 * Checks how ServiceRouter_Proxy reads its command line options. OptionProxy opens the inherited
 * settings to the tests, Settings owns one such proxy, and parse() feeds it a word list and
 * returns the words that were not taken. Most of the checking is table driven: a row gives the
 * words, what must be left and a look at the resulting fields. Other tests cover the rules between
 * options, the messages these cause, and the static look-ups that work without a proxy object.
 */
#include "services/servicerouter_proxy/router_options.h"

#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/gen_progdir.h"

namespace {

// A proxy whose option settings a test can read.
class OptionProxy : public ServiceRouter_Proxy {
 public:
  using ServiceRouter_Proxy::clientStartCookie;
  using ServiceRouter_Proxy::debugDebugger;
  using ServiceRouter_Proxy::debugDebuggerOpts;
  using ServiceRouter_Proxy::debugFormat;
  using ServiceRouter_Proxy::debugger;
  using ServiceRouter_Proxy::debuggerOpts;
  using ServiceRouter_Proxy::debugPluginName;
  using ServiceRouter_Proxy::debugStartup;
  using ServiceRouter_Proxy::hasClientStartCookie;
  using ServiceRouter_Proxy::launchedByRouter;
  using ServiceRouter_Proxy::log;
  using ServiceRouter_Proxy::logFile;
  using ServiceRouter_Proxy::logFullMessages;
  using ServiceRouter_Proxy::newRouter;
  using ServiceRouter_Proxy::privateRouter;
  using ServiceRouter_Proxy::routerHost;
  using ServiceRouter_Proxy::routerInternalLogFile;
  using ServiceRouter_Proxy::routerLogFile;
  using ServiceRouter_Proxy::routerPort;
  using ServiceRouter_Proxy::stopDebug;
  using ServiceRouter_Proxy::zone;
  using ServiceRouter_Proxy::zoneDir;

  // Copies the counted array into a vector, so that a test can compare number, order and empty
  // words in one step.
  std::vector<std::string> formatWords() const {
    return std::vector<std::string>(debugFormat.data, debugFormat.data + debugFormat.count);
  }
};

// Owns one proxy for a test.
struct Settings {
  // The proxy is reference counted, so the destructor gives back the creating reference with
  // release() instead of deleting it. A new Settings also means a new proxy, which keeps one
  // case's options out of the next.
  Settings() : proxy(new OptionProxy()) {}
  ~Settings() { proxy->release(); }
  OptionProxy *operator->() const { return proxy; }
  OptionProxy *proxy;
};

// Parses the words (the program name first) and answers what is left.
std::vector<std::string> parse(Settings &s, std::vector<std::string> words) {
  // The pointers refer to the buffers of words itself, so words must not grow or be reassigned
  // until the result is built. It is taken by value, which leaves the caller's table unchanged
  // however the parser treats the text.
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int32_t argc = static_cast<int32_t>(words.size());
  s->parseOptions(&argc, argv.data());
  // After options are taken out, the shortened array must still end in a null pointer at the new
  // count, as a C argv does. With "prog -sr_zone lab x" the count drops from 4 to 2 and argv[2]
  // must be null.
  EXPECT_EQ(argv[argc], nullptr);
  return std::vector<std::string>(argv.begin(), argv.begin() + argc);
}

// Turns a null field into readable text, so a setting that was never made shows up as a failed
// comparison and not as a std::string built from null.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST(RouterOptions, EveryOptionTakesItsWordsAndSetsItsField) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> left;
    std::function<void(const Settings &)> check;
  } cases[] = {
      {{"prog", "-sr_zone", "lab", "x"}, {"prog", "x"}, [](const Settings &s) { EXPECT_EQ(str(s->zone), "lab"); }},
      {{"prog", "-sr_zone"}, {"prog", "-sr_zone"}, [](const Settings &s) { EXPECT_EQ(s->zone, nullptr); }},
      {{"prog", "-sr_log_full_message"}, {"prog", "-sr_log_full_message"},
       [](const Settings &s) { EXPECT_FALSE(s->logFullMessages); }},
      {{"prog", "-sr_log_full_message", "x"}, {"prog", "x"}, [](const Settings &s) { EXPECT_TRUE(s->logFullMessages); }},
      {{"prog", "-connect_servicerouter", "0x20", "a"}, {"prog", "a"},
       [](const Settings &s) {
         EXPECT_TRUE(s->launchedByRouter);
         // The port accepts C style prefixes: 0x20 is 2 * 16 = 32.
         EXPECT_EQ(s->routerPort, 32);
       }},
      {{"p", "-sr_connect_servicerouter_host", "h1", "-sr_connect_servicerouter_port", "017"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s->launchedByRouter);
         EXPECT_EQ(str(s->routerHost), "h1");
         // A leading zero means octal, so 017 is 8 + 7 = 15. Reading it as decimal would give 17.
         EXPECT_EQ(s->routerPort, 15);
       }},
      {{"p", "-sr_client_start_cookie", "0x10"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s->hasClientStartCookie);
         EXPECT_EQ(s->clientStartCookie, 16);
       }},
      {{"p", "-sr_private", "-sr_shared", "-sr_new", "-sr_reuse"}, {"p"},
       [](const Settings &s) {
         // Opposite options may appear together and the later one wins, so -sr_shared undoes
         // -sr_private and -sr_reuse undoes -sr_new. The next row has the same words in the other
         // order and expects the opposite.
         EXPECT_FALSE(s->privateRouter);
         EXPECT_FALSE(s->newRouter);
       }},
      {{"p", "-sr_shared", "-sr_private", "-sr_reuse", "-sr_new"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s->privateRouter);
         EXPECT_TRUE(s->newRouter);
       }},
      {{"p", "-sr_debug", "plug", "-sr_debugger", "gdb", "-sr_debugger_opts", "-q"}, {"p"},
       [](const Settings &s) {
         EXPECT_EQ(str(s->debugPluginName), "plug");
         // Naming a plugin to debug also makes the router private, though -sr_private was not
         // given. The -q below shows that a value may itself begin with a dash: the word after the
         // option is taken as it stands.
         EXPECT_TRUE(s->privateRouter);
         EXPECT_EQ(str(s->debugger), "gdb");
         EXPECT_EQ(str(s->debuggerOpts), "-q");
       }},
      {{"p", "-sr_stop_debug", "plug"}, {"p"},
       [](const Settings &s) {
         EXPECT_TRUE(s->stopDebug);
         // Unlike -sr_debug, stopping a debug session stores the plugin name without asking for a
         // private router.
         EXPECT_FALSE(s->privateRouter);
         EXPECT_EQ(str(s->debugPluginName), "plug");
       }},
      {{"p", "-sr_zone", "a", "-sr_zone", "b"}, {"p"}, [](const Settings &s) { EXPECT_EQ(str(s->zone), "b"); }},
      {{"p", "-sr_dir", "/tmp//x/./y"}, {"p"}, [](const Settings &s) { EXPECT_EQ(str(s->zoneDir), "/tmp/x/y"); }},
      // The internal router log is no logging option: a later one still counts.
      {{"p", "-sr_log_router_internal", "/var/r.log", "-sr_log_router", "/var/x.log"}, {"p"},
       [](const Settings &s) {
         EXPECT_EQ(str(s->routerInternalLogFile), "/var/r.log");
         EXPECT_EQ(str(s->routerLogFile), "/var/x.log");
         EXPECT_TRUE(s->privateRouter);
       }},
      {{"p", "-sr_debug_format", "a b"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s->formatWords(), (std::vector<std::string>{"a", "b"})); }},
      {{"p", "-sr_debug_format", "a  b"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s->formatWords(), (std::vector<std::string>{"a", "", "b"})); }},
      {{"p", "-sr_debug_format", "\ta\n"}, {"p"},
       [](const Settings &s) { EXPECT_EQ(s->formatWords(), (std::vector<std::string>{"", "a", ""})); }},
      // Unrelated words keep their order; case matters; a near miss is no option.
      {{"p", "one", "-sr_new", "two", "-SR_NEW", "-sr_newer", "three"}, {"p", "one", "two", "-SR_NEW", "-sr_newer", "three"},
       [](const Settings &s) { EXPECT_TRUE(s->newRouter); }},
      // Index 0 is the program name, never an option.
      {{"-sr_new", "x"}, {"-sr_new", "x"}, [](const Settings &s) { EXPECT_FALSE(s->newRouter); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // Captures what the parser reports while a row runs. The rows of this table check only words
    // and fields; warnings have tests of their own.
    ScopedMessages messages;
    Settings s;
    EXPECT_EQ(parse(s, c.words), c.left);
    c.check(s);
  }
}

TEST(RouterOptions, RouterLogPathsAreFullPaths) {
  // The relative path must be joined to the current directory at parse time. Asking for a router
  // log also turns on the private router.
  Settings s;
  parse(s, {"p", "-sr_log_router", "logs/r.log"});
  EXPECT_EQ(str(s->routerLogFile), std::string(gen_getcwd()) + "/logs/r.log");
  EXPECT_TRUE(s->privateRouter);
}

TEST(RouterOptions, OnlyTheFirstLoggingOptionCountsAndLaterOnesAreWarned) {
  TestTempDir dir;
  std::string log_path = dir / "a.log";
  ScopedMessages messages;
  Settings s;
  // The refused options still use up their values: b and c are gone from the result as well, so
  // they cannot be mistaken for the program's own arguments.
  EXPECT_EQ(parse(s, {"prog", "-sr_log", log_path, "-sr_log_all", "b", "-sr_log", "c"}),
            (std::vector<std::string>{"prog"}));
  EXPECT_NE(s->log, nullptr);
  EXPECT_NE(s->logFile, nullptr);
  // The log file must exist as soon as parsing is done, before any traffic is logged.
  EXPECT_EQ(access(log_path.c_str(), F_OK), 0);
  EXPECT_EQ(s->routerLogFile, nullptr);
  EXPECT_TRUE(s->privateRouter);
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{
                "Not legal to specify multiple types of servicerouter logging. Ignoring -sr_log_all\n",
                "Not legal to specify multiple types of servicerouter logging. Ignoring -sr_log\n"}));
}

TEST(RouterOptions, TrafficLogToStandardErrorOrNowhere) {
  Settings to_stderr;
  parse(to_stderr, {"p", "-sr_log", "-"});
  // A dash selects the standard error log, which is why there is a log object but no file.
  EXPECT_NE(dynamic_cast<TimestampedSTPStdErrLog *>(to_stderr->log), nullptr);
  EXPECT_EQ(to_stderr->logFile, nullptr);

  ScopedMessages messages;
  Settings unopenable;
  // The directory does not exist, so the log cannot be opened. That attempt still uses up the one
  // logging choice, and -sr_log_router after it is ignored. Just one message is expected for the
  // whole line.
  parse(unopenable, {"p", "-sr_log", "/nonexistent-dir/x/a.log", "-sr_log_router", "r"});
  EXPECT_EQ(unopenable->log, nullptr);
  EXPECT_EQ(unopenable->routerLogFile, nullptr);  // the failed -sr_log still counted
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
    // Read before checkOptions() is called, so the list holds what parseOptions() reported by
    // itself, in order.
    EXPECT_EQ(messages.texts(), c.warnings);
    // checkOptions() must agree with the messages: true for the row without warnings, false for
    // the others.
    EXPECT_EQ(s->checkOptions(), c.warnings.empty());
  }
}

// The cases index into this word list. Index 2 is an option with its value and takes two words;
// index 3 is that value and is no option. Index 4 takes only itself but needs some word after it,
// so it counts with argc 7 and not with argc 5. Indexes outside 0 to argc - 1 are refused.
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
    // Refused cases expect -1, the starting value, so a look-up that stores a word count and then
    // answers false would fail here.
    int32_t taken = -1;
    EXPECT_EQ(ServiceRouter_Proxy::classifyOption(c.argc, argv, c.index, &taken), c.is_option) << c.index << " of " << c.argc;
    EXPECT_EQ(taken, c.words) << c.index << " of " << c.argc;
  }
  // A null argv is no option, and the word count pointer may be null too.
  EXPECT_FALSE(ServiceRouter_Proxy::classifyOption(7, nullptr, 1, nullptr));

  std::string connect[] = {"p", "-sr_connect_servicerouter_port", "5"};
  char *connect_argv[] = {connect[0].data(), connect[1].data(), connect[2].data(), nullptr};
  EXPECT_TRUE(ServiceRouter_Proxy::hasConnectOption(3, connect_argv));
  EXPECT_FALSE(ServiceRouter_Proxy::hasConnectOption(2, connect_argv));  // no value after it
  // This line holds several valid options, but none that connects to a router.
  EXPECT_FALSE(ServiceRouter_Proxy::hasConnectOption(7, argv));
  EXPECT_FALSE(ServiceRouter_Proxy::hasConnectOption(3, nullptr));
}

// With either pointer null there is nothing to parse, and a count given without an argv must keep
// its value.
TEST(RouterOptions, NullCommandLineIsLeftAlone) {
  Settings s;
  int32_t argc = 3;
  s->parseOptions(&argc, nullptr);
  s->parseOptions(nullptr, nullptr);
  EXPECT_EQ(argc, 3);
}

}  // namespace

// The router options of a program's command line: the table of their names
// and word counts, the two look-ups a program may make before the router
// proxy exists, and the parser that applies them to the proxy's settings and
// takes them off the command line, so that the program's own parser never
// sees them. The parser is written over the settings' type so that the proxy
// and a test's stand-in share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_fileio.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_log.h"

enum class RouterOption {
  ConnectServiceRouter,
  ConnectHost,
  ConnectPort,
  Log,
  LogRouter,
  LogAll,
  LogFullMessage,
  LogRouterInternal,
  Zone,
  ClientStartCookie,
  Shared,
  Private,
  Reuse,
  New,
  Debug,
  StopDebug,
  Debugger,
  DebuggerOpts,
  DebugStartup,
  DebugDebugger,
  DebugDebuggerOpts,
  Dir,
  DebugFormat,
};

struct RouterOptionSpec {
  const char *name;
  RouterOption option;
  int32_t words;          // the option itself and its value, when it has one
  bool needs_follower;    // recognised only when a further word follows
  bool connects;          // names the router to connect to
};

// Compared in this order, each against the whole word, case-sensitively.
constexpr RouterOptionSpec kRouterOptions[] = {
    {"-connect_servicerouter", RouterOption::ConnectServiceRouter, 2, true, true},
    {"-sr_connect_servicerouter_host", RouterOption::ConnectHost, 2, true, true},
    {"-sr_connect_servicerouter_port", RouterOption::ConnectPort, 2, true, true},
    {"-sr_log", RouterOption::Log, 2, true, false},
    {"-sr_log_router", RouterOption::LogRouter, 2, true, false},
    {"-sr_log_all", RouterOption::LogAll, 2, true, false},
    // Takes no value, yet like the others it must not be the last word.
    {"-sr_log_full_message", RouterOption::LogFullMessage, 1, true, false},
    {"-sr_log_router_internal", RouterOption::LogRouterInternal, 2, true, false},
    {"-sr_zone", RouterOption::Zone, 2, true, false},
    {"-sr_client_start_cookie", RouterOption::ClientStartCookie, 2, true, false},
    {"-sr_shared", RouterOption::Shared, 1, false, false},
    {"-sr_private", RouterOption::Private, 1, false, false},
    {"-sr_reuse", RouterOption::Reuse, 1, false, false},
    {"-sr_new", RouterOption::New, 1, false, false},
    {"-sr_debug", RouterOption::Debug, 2, true, false},
    {"-sr_stop_debug", RouterOption::StopDebug, 2, true, false},
    {"-sr_debugger", RouterOption::Debugger, 2, true, false},
    {"-sr_debugger_opts", RouterOption::DebuggerOpts, 2, true, false},
    {"-sr_debug_startup", RouterOption::DebugStartup, 1, false, false},
    {"-sr_debug_debugger", RouterOption::DebugDebugger, 2, true, false},
    {"-sr_debug_debugger_opts", RouterOption::DebugDebuggerOpts, 2, true, false},
    {"-sr_dir", RouterOption::Dir, 2, true, false},
    {"-sr_debug_format", RouterOption::DebugFormat, 2, true, false},
};

namespace router_option_text {
constexpr char kMultipleLogging[] = "Not legal to specify multiple types of servicerouter logging. Ignoring %s\n";
constexpr char kDebuggerNeedsDebug[] = "Must specify -sr_debug for -sr_debugger to have meaning.";
constexpr char kDebuggerOptsNeedsDebug[] = "Must specify -sr_debug for -sr_debugger_opts to have meaning.";
constexpr char kStartupNeedsBoth[] =
    "Must specify both -sr_debug_debugger and -sr_debug_debugger_opts when -sr_debug_startup is passed.";
constexpr char kBothNeedStartup[] = "Must specify -sr_debug_startup with -sr_debug_debugger and -sr_debug_debugger_opts.";
}  // namespace router_option_text

// The option that argv[index] is, or null. An option that needs a further
// word is none at the end of the command line.
const RouterOptionSpec *findRouterOption(int32_t argc, char **argv, int32_t index);

// Static look-ups of the proxy: is a router connection given, and is this
// word a router option (and how many words does it take)?
bool routerHasConnectOption(int32_t argc, char **argv);
bool routerClassifyOption(int32_t argc, char **argv, int32_t index, int32_t *words);

// Splits a -sr_debug_format value at every white-space character, so that
// two in a row give an empty word. Answers the count; *words gets a new
// array of new strings (allocate hook) that the caller frees.
int32_t splitRouterDebugFormat(const char *value, char ***words);

// An option's value as a full path: absolute ones cleaned up, relative ones
// against the current directory. A new string.
char *routerOptionFullPath(const char *value);

// Starts the debugger on this process and waits until it is attached.
void routerLaunchDebuggerOnSelf(const char *debugger, const char *options);

namespace router_options_detail {

inline void replaceString(char *&field, char *value) {
  gen_free(field);
  field = value;
}

inline int32_t readNumber(const char *value) { return static_cast<int32_t>(gen_strtoul(value, nullptr, 0)); }

// Only the first logging option of a command line is applied.
template <class Settings>
bool firstLoggingOption(Settings &s, const char *name) {
  if (!s.loggingOptionSeen) {
    s.loggingOptionSeen = true;
    return true;
  }
  gen_warning(router_option_text::kMultipleLogging, name);
  return false;
}

template <class Settings>
void openTrafficLog(Settings &s, const char *value) {
  if (strcmp(value, "-") == 0) {
    s.setLog(new TimestampedSTPStdErrLog());
    return;
  }
  char *absolute = gen_abspath(value);
  FILE *file = gen_fopen(absolute ? absolute : value, "wt");
  gen_free(absolute);
  if (!file) return;
  s.logFile = file;
  // The settings' owner closes the file; the log only writes to it.
  s.setLog(new TimestampedSTPFileLog(file, false));
}

template <class Settings>
void applyRouterOption(Settings &s, const RouterOptionSpec &spec, const char *value) {
  switch (spec.option) {
    case RouterOption::ConnectServiceRouter:
    case RouterOption::ConnectPort:
      s.launchedByRouter = true;
      s.routerPort = readNumber(value);
      break;
    case RouterOption::ConnectHost:
      s.launchedByRouter = true;
      replaceString(s.routerHost, gen_strdup(value));
      break;
    case RouterOption::Log:
      if (firstLoggingOption(s, spec.name)) openTrafficLog(s, value);
      break;
    case RouterOption::LogRouter:
    case RouterOption::LogAll:
      if (firstLoggingOption(s, spec.name)) replaceString(s.routerLogFile, routerOptionFullPath(value));
      s.privateRouter = true;
      break;
    case RouterOption::LogFullMessage:
      s.logFullMessages = true;
      break;
    case RouterOption::LogRouterInternal:
      replaceString(s.routerInternalLogFile, routerOptionFullPath(value));
      s.privateRouter = true;
      break;
    case RouterOption::Zone:
      replaceString(s.zone, gen_strdup(value));
      break;
    case RouterOption::ClientStartCookie:
      s.clientStartCookie = readNumber(value);
      s.hasClientStartCookie = true;
      break;
    case RouterOption::Shared:
      s.privateRouter = false;
      break;
    case RouterOption::Private:
      s.privateRouter = true;
      break;
    case RouterOption::Reuse:
      s.newRouter = false;
      break;
    case RouterOption::New:
      s.newRouter = true;
      break;
    case RouterOption::Debug:
      replaceString(s.debugPluginName, gen_strdup(value));
      s.privateRouter = true;
      break;
    case RouterOption::StopDebug:
      s.stopDebug = true;
      replaceString(s.debugPluginName, gen_strdup(value));
      break;
    case RouterOption::Debugger:
      replaceString(s.debugger, gen_strdup(value));
      break;
    case RouterOption::DebuggerOpts:
      replaceString(s.debuggerOpts, gen_strdup(value));
      break;
    case RouterOption::DebugStartup:
      s.debugStartup = true;
      break;
    case RouterOption::DebugDebugger:
      replaceString(s.debugDebugger, gen_strdup(value));
      break;
    case RouterOption::DebugDebuggerOpts:
      replaceString(s.debugDebuggerOpts, gen_strdup(value));
      break;
    case RouterOption::Dir:
      replaceString(s.zoneDir, gen_fullpath(value));
      break;
    case RouterOption::DebugFormat: {
      char **words = nullptr;
      int32_t count = splitRouterDebugFormat(value, &words);
      s.debugFormat.clear();
      s.debugFormat.assign(words, count);
      for (int32_t i = 0; i < count; ++i) gen_free(words[i]);
      gen_free(words);
      break;
    }
  }
}

}  // namespace router_options_detail

// Each failed test warns and makes the answer false; all four are tested.
template <class Settings>
bool checkRouterOptions(const Settings &s) {
  struct Test {
    bool failed;
    const char *text;
  } tests[] = {
      {s.debugger && !s.debugPluginName, router_option_text::kDebuggerNeedsDebug},
      {s.debuggerOpts && !s.debugPluginName, router_option_text::kDebuggerOptsNeedsDebug},
      {s.debugStartup && (!s.debugDebugger || !s.debugDebuggerOpts), router_option_text::kStartupNeedsBoth},
      {!s.debugStartup && (s.debugDebugger || s.debugDebuggerOpts), router_option_text::kBothNeedStartup},
  };
  bool consistent = true;
  for (const Test &test : tests) {
    if (!test.failed) continue;
    gen_warning("%s", test.text);
    consistent = false;
  }
  return consistent;
}

// Applies and removes every router option from index 1 on; argv[argc] is
// null afterwards. Then the debugger options are checked.
template <class Settings>
void parseRouterOptions(Settings &s, int32_t *argc, char **argv) {
  if (!argc || !argv) return;
  int32_t index = 1;
  while (index < *argc) {
    const RouterOptionSpec *spec = findRouterOption(*argc, argv, index);
    if (!spec) {
      ++index;
      continue;
    }
    router_options_detail::applyRouterOption(s, *spec, spec->words == 2 ? argv[index + 1] : nullptr);
    for (int32_t i = index; i + spec->words < *argc; ++i) argv[i] = argv[i + spec->words];
    *argc -= spec->words;
    argv[*argc] = nullptr;
  }
  checkRouterOptions(s);
}

template <class Settings>
void startDebuggerIfAsked(const Settings &s) {
  if (s.debugStartup && s.debugDebugger && s.debugDebuggerOpts)
    routerLaunchDebuggerOnSelf(s.debugDebugger, s.debugDebuggerOpts);
}

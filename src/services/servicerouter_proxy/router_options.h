// The router options of a program's command line: the table of their names
// and word counts and the helpers of the proxy's option parser
// (ServiceRouter_Proxy::parseOptions applies them).
#pragma once

#include <cstdint>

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

// Splits a -sr_debug_format value at every white-space character, so that
// two in a row give an empty word. Answers the count; *words gets a new
// array of new strings (allocate hook) that the caller frees.
int32_t splitRouterDebugFormat(const char *value, char ***words);

// An option's value as a full path: absolute ones cleaned up, relative ones
// against the current directory. A new string.
char *routerOptionFullPath(const char *value);

// Starts the debugger on this process and waits until it is attached.
void routerLaunchDebuggerOnSelf(const char *debugger, const char *options);

// The router client's command-line options: recognised, applied to the
// proxy and taken out of the command line, so that the program's own
// parser never sees them.
#include <cstring>

#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"
#include "services/servicerouter_proxy/router_options.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_fileio.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_log.h"

namespace {

// Takes over value, which must be a heap string of its own, and frees the one it replaces. An
// option given twice therefore leaves the last value and no leak.
void replaceString(char *&field, char *value) {
  gen_free(field);
  field = value;
}

// The result is narrowed to a signed number: 4294967295 becomes -1, and casting it back to
// uint32_t gives the first value again. No end pointer is taken, so text after the digits goes
// unreported.
int32_t readNumber(const char *value) { return static_cast<int32_t>(gen_strtoul(value, nullptr, 0)); }

// Only the first logging option of a command line is applied.
bool firstLoggingOption(const RouterOptionSpec &option, bool *loggingSeen) {
  if (!*loggingSeen) {
    *loggingSeen = true;
    return true;
  }
  // The later option is warned about and its log is not set up, but parseOptions still takes it
  // out of the command line.
  gen_warning(router_option_text::kMultipleLogging, option.name);
  return false;
}

}  // namespace

// The value is null for options of one word, so only cases of two-word options may read it. It
// points into argv and is copied wherever it has to be kept.
void ServiceRouter_Proxy::applyOption(const RouterOptionSpec &option, const char *value, bool *loggingSeen) {
  switch (option.option) {
    case RouterOption::ConnectServiceRouter:
    case RouterOption::ConnectPort:
      // Either half of the address, port or host, is enough to mark this process as launched by a
      // router.
      launchedByRouter = true;
      routerPort = readNumber(value);
      break;
    case RouterOption::ConnectHost:
      launchedByRouter = true;
      replaceString(routerHost, gen_strdup(value));
      break;
    case RouterOption::Log: {
      // The one logging choice is shared with LogRouter and LogAll: after any of these three, a
      // further one is refused. LogFullMessage does not count towards it.
      if (!firstLoggingOption(option, loggingSeen)) break;
      if (strcmp(value, "-") == 0) {
        setLog(new TimestampedSTPStdErrLog());
        break;
      }
      char *absolute = gen_abspath(value);
      // If no absolute path could be made, the value is tried as it was given.
      FILE *file = gen_fopen(absolute ? absolute : value, "wt");
      gen_free(absolute);
      // A file that cannot be opened leaves the present log in place, yet the choice is used up,
      // so a later logging option is still refused.
      if (!file) break;
      logFile = file;
      // The proxy closes the file in its destructor; the log only writes to it.
      setLog(new TimestampedSTPFileLog(file, false));
      break;
    }
    case RouterOption::LogRouter:
    case RouterOption::LogAll:
      if (firstLoggingOption(option, loggingSeen)) replaceString(routerLogFile, routerOptionFullPath(value));
      // This stands outside the test, so even a refused second logging option makes the router
      // private.
      privateRouter = true;
      break;
    case RouterOption::LogFullMessage:
      // Whole messages, environment values included, go to the traffic logs.
      logFullMessages = true;
      // This flag lies outside the proxy, which is why logFullMessages records who set it and
      // releaseServedState can turn it off again.
      sr_trace_environment_in_clear = true;
      break;
    case RouterOption::LogRouterInternal:
      replaceString(routerInternalLogFile, routerOptionFullPath(value));
      privateRouter = true;
      break;
    case RouterOption::Zone:
      setZone(value);
      break;
    case RouterOption::ClientStartCookie:
      clientStartCookie = readNumber(value);
      // A flag of its own tells a cookie of 0 from no cookie at all.
      hasClientStartCookie = true;
      break;
    case RouterOption::Shared:
      // Several options write this one flag and the last one wins: LogRouter followed by Shared
      // leaves it false, while Shared followed by LogRouter leaves it true.
      privateRouter = false;
      break;
    case RouterOption::Private:
      privateRouter = true;
      break;
    case RouterOption::Reuse:
      newRouter = false;
      break;
    case RouterOption::New:
      newRouter = true;
      break;
    case RouterOption::Debug:
      replaceString(debugPluginName, gen_strdup(value));
      privateRouter = true;
      break;
    case RouterOption::StopDebug:
      // StopDebug and Debug share debugPluginName; stopDebug tells which was meant, and a name
      // from either satisfies the debugger checks in checkOptions.
      stopDebug = true;
      replaceString(debugPluginName, gen_strdup(value));
      break;
    case RouterOption::Debugger:
      replaceString(debugger, gen_strdup(value));
      break;
    case RouterOption::DebuggerOpts:
      replaceString(debuggerOpts, gen_strdup(value));
      break;
    case RouterOption::DebugStartup:
      debugStartup = true;
      break;
    case RouterOption::DebugDebugger:
      replaceString(debugDebugger, gen_strdup(value));
      break;
    case RouterOption::DebugDebuggerOpts:
      replaceString(debugDebuggerOpts, gen_strdup(value));
      break;
    case RouterOption::Dir:
      replaceString(zoneDir, gen_fullpath(value));
      break;
    case RouterOption::DebugFormat: {
      char **words = nullptr;
      int32_t count = splitRouterDebugFormat(value, &words);
      debugFormat.assign(words, count);
      // The words and the array holding them are separate allocations, both owned here and both
      // freed once debugFormat has been assigned.
      for (int32_t i = 0; i < count; ++i) gen_free(words[i]);
      gen_free(words);
      break;
    }
  }
}

// Changes argc and argv in place, starting after the program name. Words that are not router
// options keep their order.
void ServiceRouter_Proxy::parseOptions(int32_t *argc, char **argv) {
  if (!argc || !argv) return;
  bool loggingSeen = false;
  int32_t index = 1;
  while (index < *argc) {
    const RouterOptionSpec *option = findRouterOption(*argc, argv, index);
    if (!option) {
      ++index;
      continue;
    }
    // The option is applied before the words are moved, since its value is read from its place in
    // argv.
    applyOption(*option, option->words == 2 ? argv[index + 1] : nullptr, &loggingSeen);
    // The tail moves down over the option. With argc 5 and a two-word option at index 1, words 3
    // and 4 move to 1 and 2, argc becomes 3 and argv[3] becomes null. The index stays at 1,
    // because a new word now stands there.
    for (int32_t i = index; i + option->words < *argc; ++i) argv[i] = argv[i + option->words];
    *argc -= option->words;
    argv[*argc] = nullptr;
  }
  // The result is not used: inconsistent options are warned about but do not stop the program.
  checkOptions();
}

bool ServiceRouter_Proxy::checkOptions() {
  // The conditions are worked out when the table is built, after all options are in, so their
  // order on the command line does not matter. Each failed test gets its own warning: debugStartup
  // with only debugDebugger set fails the third, and debugDebugger without debugStartup fails the
  // fourth.
  struct Test {
    bool failed;
    const char *text;
  } tests[] = {
      {debugger && !debugPluginName, router_option_text::kDebuggerNeedsDebug},
      {debuggerOpts && !debugPluginName, router_option_text::kDebuggerOptsNeedsDebug},
      {debugStartup && (!debugDebugger || !debugDebuggerOpts), router_option_text::kStartupNeedsBoth},
      {!debugStartup && (debugDebugger || debugDebuggerOpts), router_option_text::kBothNeedStartup},
  };
  bool consistent = true;
  for (const Test &test : tests) {
    if (!test.failed) continue;
    gen_warning("%s", test.text);
    consistent = false;
  }
  return consistent;
}

void ServiceRouter_Proxy::startDebuggerIfAsked() {
  // Only the complete set starts a debugger; an incomplete one has already drawn a warning from
  // checkOptions.
  if (debugStartup && debugDebugger && debugDebuggerOpts) routerLaunchDebuggerOnSelf(debugDebugger, debugDebuggerOpts);
}

bool ServiceRouter_Proxy::hasConnectOption(int32_t argc, char **argv) {
  if (!argv) return false;
  // The last word is not tried as an option, since a connect option needs a value after it.
  for (int32_t i = 0; i + 1 < argc; ++i) {
    const RouterOptionSpec *option = findRouterOption(argc, argv, i);
    if (option && option->connects) return true;
  }
  return false;
}

// Only looks: no option is applied and argv stays as it is. On true, words says how many entries
// the option takes with its value, so the caller can step over them; on false, it is left
// untouched.
bool ServiceRouter_Proxy::classifyOption(int32_t argc, char **argv, int32_t index, int32_t *words) {
  if (argc == 0 || !argv || index < 0 || index >= argc) return false;
  const RouterOptionSpec *option = findRouterOption(argc, argv, index);
  if (!option) return false;
  if (words) *words = option->words;
  return true;
}

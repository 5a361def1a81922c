#include "shared/genout.h"

#include <cerrno>
#include <cstring>

#include "shared/gen_format.h"
#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/platform/plat_io.h"

namespace {

constexpr int kLevels = 7;
constexpr const char *kPrefixes[kLevels] = {nullptr, "disaster", "fatal", "error", "warning", "info", nullptr};
constexpr const char *kSorrelPrefixes[kLevels] = {"ERROR", "ERROR: DISASTER", "ERROR: FATAL", "ERROR",
                                                  "WARNING", "INFO", nullptr};
constexpr unsigned kFirstUncounted = GEN_LEVEL_WARNING;  // levels below it count in the total
constexpr char kUnknownLevelEvent[] = "DOMESSAGE Unknown Code";
constexpr size_t kLogLine = 4096;

char *g_progname;
char *g_progpath;

// The copy of a message for the logging client: a fixed area, cut rather
// than grown.
struct LogLine {
  char text[kLogLine];
  size_t used = 0;

  void append(const char *s) {
    size_t n = strnlen(s, sizeof text - 1 - used);
    std::memcpy(text + used, s, n);
    used += n;
    text[used] = '\0';
  }
  void append_format(const char *fmt, va_list args) {
    int n = gen_vsnprintf(text + used, sizeof text - used, fmt, args);
    if (n <= 0) return;
    size_t room = sizeof text - 1 - used;
    used += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
  }
};

void replace_owned(char **slot, const char *value) {
  char *copy = gen_strdup(value);
  gen_free_hook(*slot);
  *slot = copy;
}

}  // namespace

GenMessageHook gen_message_hook = gen_message_sink;
GenMessageHook gen_assert_message_hook = gen_message_sink;
GenPrintHook gen_print_hook = gen_print_stderr;
GenExitHook gen_exit_hook = gen_exit;

uint32_t gen_error_count[7];
uint32_t gen_error_total;
bool gen_use_sorrel_prefixes;
bool gen_exiting;

void gen_message_sink(unsigned level, const char *fmt, va_list args) {
  const int saved_errno = errno;
  bool with_system_error = false;
  if (level > GEN_LEVEL_SYSERR) {
    level -= GEN_LEVEL_SYSERR;
    with_system_error = true;
  }
  const char *word = nullptr;
  if (level < kLevels) {
    word = (gen_use_sorrel_prefixes ? kSorrelPrefixes : kPrefixes)[level];
    ++gen_error_count[level];
    if (level < kFirstUncounted) ++gen_error_total;
  }
  const bool prefixed = g_progname && *g_progname && level != GEN_LEVEL_MESSAGE;
  const bool append_error = with_system_error && saved_errno != 0;
  const char *error_text = append_error ? std::strerror(saved_errno) : nullptr;

  std::fflush(stdout);
  if (prefixed) {
    std::fputs(g_progname, stderr);
    std::fputs(": ", stderr);
  }
  if (word) {
    std::fputs(word, stderr);
    std::fputs(": ", stderr);
  }
  // The same arguments are formatted again for the log line.
  if (fmt) {
    va_list copy;
    va_copy(copy, args);
    gen_vfprintf(stderr, fmt, copy);
    va_end(copy);
  }
  if (append_error) {
    std::fputs(": ", stderr);
    std::fputs(error_text, stderr);
    std::fputc('\n', stderr);
  } else if (fmt && (!*fmt || fmt[std::strlen(fmt) - 1] != '\n')) {
    // The test is on the format: a "%s" whose text ends in a newline still gets one.
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);

  LogLine line;
  if (prefixed) {
    line.append(g_progname);
    line.append(": ");
  }
  if (word) {
    line.append(word);
    line.append(": ");
  }
  if (fmt) {
    va_list copy;
    va_copy(copy, args);
    line.append_format(fmt, copy);
    va_end(copy);
  }
  if (append_error) {
    line.append(": ");
    line.append(error_text);
  }
  gen_log_string(word ? word : kUnknownLevelEvent, line.text);

  // The system error has been reported and is cleared; otherwise the
  // caller's errno survives the stream calls above.
  errno = append_error ? 0 : saved_errno;
}

#define ZOL_LEVEL_FUNCTION(fn, level)     \
  void fn(const char *fmt, ...) {         \
    va_list args;                         \
    va_start(args, fmt);                  \
    gen_message_hook(level, fmt, args);   \
    va_end(args);                         \
  }

ZOL_LEVEL_FUNCTION(gen_error, GEN_LEVEL_ERROR)
ZOL_LEVEL_FUNCTION(gen_warning, GEN_LEVEL_WARNING)
ZOL_LEVEL_FUNCTION(gen_info, GEN_LEVEL_INFO)
ZOL_LEVEL_FUNCTION(gen_message, GEN_LEVEL_MESSAGE)
ZOL_LEVEL_FUNCTION(gen_perror, GEN_LEVEL_SYSERR + GEN_LEVEL_FATAL)
#undef ZOL_LEVEL_FUNCTION

const char *gen_getprogname(void) { return g_progname; }
void gen_setprogname(const char *name) { replace_owned(&g_progname, name); }
const char *gen_getprogpath(void) { return g_progpath; }
void gen_setprogpath(const char *path) { replace_owned(&g_progpath, path); }

void gen_fatal(int status, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_message_hook(status ? GEN_LEVEL_FATAL : GEN_LEVEL_PLAIN, fmt, args);
  va_end(args);
  gen_exit_hook(status);
}

void gen_perror_exit(int status, const char *fmt, ...) {
  gen_diag_hook("PERROR_EXIT", 0);
  va_list args;
  va_start(args, fmt);
  gen_message_hook(GEN_LEVEL_SYSERR + GEN_LEVEL_FATAL, fmt, args);
  va_end(args);
  gen_exit_hook(status);
}

void gen_exit_ok(void) { gen_exit_hook(0); }

// Exit handlers may end the program again (a fatal error while releasing a
// lock file); running the handlers a second time from inside themselves
// would never finish, so the second call ends the process at once.
void gen_exit(int status) {
  if (gen_exiting) plat_exit_now(status);
  gen_exiting = true;
  gen_free_hook = gen_free_nothing;
  plat_exit(status);
}

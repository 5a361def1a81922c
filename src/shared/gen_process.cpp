/*
 * Runs commands, waits, and reports on the host through a thin layer over the platform calls.
 * Apart from the switch HostProcessorsEnvVariable nothing is kept here between calls, so no
 * function depends on another having run first. The work lies around the platform calls: inputs
 * are checked, times converted and clamped, and results turned into the plain answers callers
 * test.
 */
#include "shared/gen_process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_string.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_spawn.h"
#include "shared/platform/plat_time.h"

ZOL_KSWITCH(HostProcessorsEnvVariable, "HostProcessorsEnvVariable", 1);

namespace {

constexpr const char kShell[] = "/bin/sh";
// The limit is read and then set, as a job object's information is.
constexpr const char kCpuLimitQueryFailed[] = "could not query information of job object: %d";
constexpr const char kCpuLimitSetFailed[] = "could not set information of job object: %d";
constexpr const char kProcessorsVariable[] = "ZOL_NUM_HOST_PROCESSORS";
constexpr const char kVersionedFsType[] = "MVFS";
constexpr int kMaxWaitSockets = 64;

}  // namespace

int gen_system_flags(const char *command, const char *flags) {
  if (!command) return -1;
  bool quiet = flags && strchr(flags, 'q');
  // Output still buffered in this process is written first, so that it stands ahead of whatever
  // the command prints to the same place.
  fflush(stdout);
  fflush(stderr);
  const char *argv[] = {kShell, "-c", command, nullptr};
  return plat_spawn_wait(argv, quiet);
}

int gen_system(const char *command) { return gen_system_flags(command, ""); }

char *gen_quote_winarg(const char *s) {
  if (!s) return nullptr;
  size_t len = strlen(s);
  if (len == 0) return gen_strdup("");
  // The worst case is a string in which each character is escaped, 2 * len bytes, plus two
  // surrounding quotes and the terminator: three quotes in a row need 2 * 3 + 3 = 9 bytes.
  char *out = static_cast<char *>(gen_alloc_hook(2 * len + 3, 1));
  char *w = out;
  *w++ = '"';
  for (const char *p = s; *p;) {
    size_t run = strspn(p, "\\");
    if (run && p[run] == '"') {
      // Two backslashes for each one in the run and one more for the quote: \" becomes \\\" and
      // reads back as one backslash and a plain quote.
      for (size_t i = 0; i < 2 * run + 1; ++i) *w++ = '\\';
      *w++ = '"';
      p += run + 1;
    } else if (run && !p[run]) {
      // This run stands before the closing quote added below; undoubled, its last backslash would
      // escape that quote.
      for (size_t i = 0; i < 2 * run; ++i) *w++ = '\\';
      p += run;
    } else if (run) {
      memcpy(w, p, run);
      w += run;
      p += run;
    } else {
      if (*p == '"') *w++ = '\\';
      *w++ = *p++;
    }
  }
  *w++ = '"';
  *w = 0;
  return out;
}

int gen_execv_quoted(const char *path, const char *const *argv) {
  return plat_execv(path, argv);
}

int gen_sleep(int seconds) {
  // One second at a time, so that a large count cannot overflow the
  // millisecond argument.
  for (int i = 0; i < seconds; ++i) gen_sleep_ms(1000);
  return 0;
}

int gen_yield(void) {
  plat_yield();
  return 0;
}

int gen_setlowpriority(int level) { return plat_set_low_priority(level > 0) == 0 ? 1 : 0; }

int gen_waitread(int ms, int count, const int *sockets) {
  PlatPollEntry entries[kMaxWaitSockets];
  uint32_t used = 0;
  for (int i = 0; sockets && i < count && used < kMaxWaitSockets; ++i) {
    if (sockets[i] == -1) continue;
    entries[used++] = PlatPollEntry{sockets[i], PLAT_POLL_IN, 0};
  }
  if (used == 0) {
    gen_sleep_ms(ms);
    return ms;
  }
  int64_t start = plat_monotonic_ms();
  // The product is formed in 64 bits, as a wait of more than 2147483 ms would not fit an int once
  // multiplied by 1000.
  int ready = plat_poll(entries, used, static_cast<int64_t>(ms < 0 ? 0 : ms) * 1000);
  if (ready == 0) return ms;
  int64_t spent = plat_monotonic_ms() - start;
  if (spent > ms) spent = ms;
  // Raised last, so a ready socket answers at least 1 even when ms is 0.
  if (spent < 1) spent = 1;
  return static_cast<int>(spent);
}

void gen_set_cpu_time_limit(int64_t seconds) {
  if (seconds < 0) return;
  if (plat_get_cpu_time_limit(nullptr, nullptr) != 0) gen_fatal(1, kCpuLimitQueryFailed, errno);
  if (plat_set_cpu_time_limit(static_cast<uint64_t>(seconds)) != 0) gen_fatal(1, kCpuLimitSetFailed, errno);
}

int gen_numprocessors(void) {
  if (gen_switch_get(&HostProcessorsEnvVariable)) {
    const char *value = gen_getenv(kProcessorsVariable, nullptr);
    if (value) {
      int64_t n = gen_strtoll(value, nullptr, 0);
      if (n > 0) return n > INT_MAX ? INT_MAX : static_cast<int>(n);
    }
  }
  return plat_num_processors();
}

uint64_t gen_diskfree(const char *path) {
  uint64_t bytes = 0;
  return plat_disk_free(path, &bytes) ? bytes : 0;
}

uint64_t gen_totalmemory(void) { return plat_total_memory(); }

int gen_ismvfs(const char *path) {
  if (!path || !*path) return 0;
  size_t len = strlen(path);
  if (path[len - 1] == '/' || path[len - 1] == '\\') return 0;  // no file part
  const char *slash = strrchr(path, '/');
  // For x the directory is ".", for /x it is "/", and for a/b/x it is "a/b"; the root needs its
  // own case because cutting at its slash would leave an empty name.
  std::string dir = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
  std::string type;
  if (!plat_fs_type(dir.c_str(), type)) return 0;
  return gen_strequal(type.c_str(), kVersionedFsType) ? 1 : 0;
}

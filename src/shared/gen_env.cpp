#include "shared/gen_env.h"

#include "shared/platform/plat_env.h"
#include "shared/platform/plat_process.h"
#include "shared/platform/plat_sysinfo.h"

namespace {

// The first NT version that passes each "at least" test, by GenOsTest.
struct NtMinimum {
  int major;
  int minor;
};
constexpr NtMinimum kNtMinimum[] = {
    {0, 0},  // GEN_OS_IS_98 asks for the 9x family instead
    {5, 1},  // XP
    {6, 0},  // Vista
    {6, 2},  // Windows 8
};

// Each test keeps its own answer; -1 until first asked.
int g_os_answer[4] = {-1, -1, -1, -1};

int cached_os_test(GenOsTest test) {
  int &answer = g_os_answer[test];
  if (answer < 0) {
    PlatOsVersion v;
    plat_os_version(&v);
    answer = gen_os_version_matches(test, v.family, v.major, v.minor);
  }
  return answer;
}

}  // namespace

const char *gen_getenv(const char *name, const char *dflt) {
  const char *value = plat_getenv(name);
  return (value && *value) ? value : dflt;
}

const char *gen_getenv_named(const char *name) {
  if (!name || !*name) return nullptr;
  return gen_getenv(name, nullptr);
}

int gen_setenv(const char *name, const char *value) {
  if (!name || !*name) return 0;
  // The original runtime removes a variable set to the empty text; children
  // started later must see the same environment.
  int rc = (value && *value) ? plat_setenv(name, value) : plat_unsetenv(name);
  return rc == 0 ? 1 : 0;
}

int gen_os_version_matches(GenOsTest test, int family, int major, int minor) {
  if (test == GEN_OS_IS_98)
    return (family == PLAT_OS_FAMILY_9X && major == 4 && minor != 0) ? 1 : 0;
  if (family > PLAT_OS_FAMILY_NT) return 1;
  if (family != PLAT_OS_FAMILY_NT) return 0;
  const NtMinimum &min = kNtMinimum[test];
  return (major > min.major || (major == min.major && minor >= min.minor)) ? 1 : 0;
}

int gen_os_is_98(void) { return cached_os_test(GEN_OS_IS_98); }
int gen_os_at_least_xp(void) { return cached_os_test(GEN_OS_AT_LEAST_XP); }
int gen_os_at_least_vista(void) { return cached_os_test(GEN_OS_AT_LEAST_VISTA); }
int gen_os_at_least_win8(void) { return cached_os_test(GEN_OS_AT_LEAST_WIN8); }

int gen_getpid(void) { return plat_getpid(); }

int gen_isprocessalive(int pid) { return plat_process_alive(pid) ? 1 : 0; }

void gen_sleep_ms(int ms) {
  if (ms > 0) plat_sleep_ms(static_cast<unsigned>(ms));
}

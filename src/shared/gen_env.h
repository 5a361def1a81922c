// Environment variables, the operating-system version tests and the process
// basics (own id, whether another process still runs, sleeping) on which the
// host-facing parts of the support library stand. Nothing here reports a
// message or ends the program.
#pragma once

// The variable's value, or dflt when it is unset or empty. The value is the
// environment's own text, not a copy.
const char *gen_getenv(const char *name, const char *dflt);
// NULL for a NULL or empty name (the environment is not asked), else
// gen_getenv(name, NULL).
const char *gen_getenv_named(const char *name);
// Sets name=value (a NULL value as the empty text; an empty value removes
// the variable, as the original runtime's environment does). 1 on success,
// 0 for a NULL or empty name or when the system refuses the name.
int gen_setenv(const char *name, const char *value);

// Version tests, each asking the system once and keeping its answer.
int gen_os_is_98(void);
int gen_os_at_least_xp(void);
int gen_os_at_least_vista(void);
int gen_os_at_least_win8(void);

enum GenOsTest : int {
  GEN_OS_IS_98,
  GEN_OS_AT_LEAST_XP,
  GEN_OS_AT_LEAST_VISTA,
  GEN_OS_AT_LEAST_WIN8,
};
// The rule behind the version tests for one family/major/minor answer
// (families numbered as in shared/platform/plat_sysinfo.h): 1 or 0.
int gen_os_version_matches(GenOsTest test, int family, int major, int minor);

int gen_getpid(void);
// 1 while the process pid still runs, else 0.
int gen_isprocessalive(int pid);
// Sleeps ms milliseconds; a count of 0 or below returns at once.
void gen_sleep_ms(int ms);

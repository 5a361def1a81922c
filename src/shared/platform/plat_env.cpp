#include "shared/platform/plat_env.h"

#include <cstdlib>

const char *plat_getenv(const char *name) {
  return name ? getenv(name) : nullptr;
}

// The system's own copy is kept for the life of the process (old values are
// never freed), so a value handed out earlier stays readable.
int plat_setenv(const char *name, const char *value) {
  if (!name || !value) return -1;
  return setenv(name, value, 1) == 0 ? 0 : -1;
}

int plat_unsetenv(const char *name) {
  if (!name) return -1;
  return unsetenv(name) == 0 ? 0 : -1;
}

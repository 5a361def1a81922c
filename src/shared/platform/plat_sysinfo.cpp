/*
 * Parses the kernel's release text into a numeric version record.
 */
#include "shared/platform/plat_sysinfo.h"

#include <cstdlib>

#include <sys/utsname.h>

bool plat_os_version(PlatOsVersion *out) {
  out->family = PLAT_OS_FAMILY_OTHER;
  out->major = 0;
  out->minor = 0;
  struct utsname u;
  if (uname(&u) != 0) return false;
  // A release reads like "6.8.0-45-generic": major, '.', minor, the rest.
  char *end = nullptr;
  out->major = static_cast<int>(strtol(u.release, &end, 10));
  // "6.8.0-45-generic" stops the first parse at the dot, giving 6, then 8.
  if (end && *end == '.') out->minor = static_cast<int>(strtol(end + 1, nullptr, 10));
  return true;
}

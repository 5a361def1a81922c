/*
 * Scans the process's own status text for the tracer field and reports whether its number is
 * nonzero; an unreadable file counts as no tracer.
 */
#include "shared/platform/plat_debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool plat_debugger_attached(void) {
  FILE *status = fopen("/proc/self/status", "re");
  if (!status) return false;
  constexpr char kTracer[] = "TracerPid:";
  char line[256];
  bool attached = false;
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, kTracer, sizeof kTracer - 1) == 0) {
      // strtol skips the blank after the colon, so a field of 0 gives false.
      attached = strtol(line + sizeof kTracer - 1, nullptr, 10) != 0;
      break;
    }
  }
  fclose(status);
  return attached;
}

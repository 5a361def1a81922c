/*
 * Tests descriptors with isatty, answering false at once for negative ones.
 */
#include "shared/platform/plat_terminal.h"

#include <unistd.h>

bool plat_is_terminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

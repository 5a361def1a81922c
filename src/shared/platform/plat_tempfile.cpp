/*
 * Creates temporary files through mkostemp; tmpl must be writable memory.
 */
#include "shared/platform/plat_tempfile.h"

#include <fcntl.h>
#include <stdlib.h>

int plat_mkstemp(char *tmpl) { return ::mkostemp(tmpl, O_CLOEXEC); }

// The whole error-checking file layer in one include: I/O and open wrappers,
// status and tests, file access operations and mapping.
#pragma once

#include "shared/gen_fileio.h"
#include "shared/gen_filemap.h"
#include "shared/gen_fileops.h"
#include "shared/gen_filestat.h"

/*
 * Remembers the working directory at construction and returns to it on destruction, whatever
 * changeTo did in between. The directory belongs to the whole process, so nested scopes must end
 * in reverse order.
 */
#include "shared/libcxxutil/process/ut_chdirscope.h"

#include "shared/gen_fileops.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/gen_vpchdir.h"

namespace {
constexpr int kCreateMode = 0777;
}

UTChdirScope::UTChdirScope() : _remembered(gen_strdup(gen_getcwd())) {}

UTChdirScope::UTChdirScope(const char *directory, bool create) : UTChdirScope() { changeTo(directory, create); }

UTChdirScope::~UTChdirScope() {
  if (_remembered) V_chdir(_remembered);
  gen_free_hook(_remembered);
}

void UTChdirScope::changeTo(const char *directory, bool create) {
  if (!directory) return;
  char *path = gen_abspath(directory);
  if (create) gen_mkdirs(path, kCreateMode);
  _failed = V_chdir(path) == -1;
  gen_free_hook(path);
}

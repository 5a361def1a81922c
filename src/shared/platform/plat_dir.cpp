/*
 * Thin wrappers over the directory system calls that leave errno for the caller.
 */
#include "shared/platform/plat_dir.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

int plat_mkdir(const char *path, unsigned mode) { return ::mkdir(path, static_cast<mode_t>(mode & 07777)); }

int plat_rmdir(const char *path) { return ::rmdir(path); }

int plat_chdir(const char *path) { return ::chdir(path); }

bool plat_getcwd(std::string &out) {
  // Given a null buffer, glibc allocates one that fits the path, which must be freed here.
  char *p = ::getcwd(nullptr, 0);
  if (!p) return false;
  out = p;
  std::free(p);
  return true;
}

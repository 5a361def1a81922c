#include "shared/platform/plat_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

bool plat_module_path_of(const void *addr, std::string *path) {
  Dl_info info;
  struct link_map *map = nullptr;
  if (dladdr1(addr, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0) return false;
  // The main program's link-map entry has an empty name, and dladdr reports
  // argv[0] for it, which need not be a path at all.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return plat_executable_path(path);
  // A library opened by a relative path keeps that path in its entry; the
  // file's place must not depend on later changes of directory.
  if (map->l_name[0] != '/') {
    char *real = realpath(map->l_name, nullptr);
    if (real == nullptr) return false;
    *path = real;
    free(real);
    return true;
  }
  *path = map->l_name;
  return true;
}

bool plat_module_pin(const void *addr) {
  Dl_info info;
  struct link_map *map = nullptr;
  if (dladdr1(addr, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) return false;
  if (map->l_name == nullptr || map->l_name[0] == '\0') return true;
  // The loader's own name for the module finds it without loading anything;
  // the reference taken is never given back.
  return dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

bool plat_executable_path(std::string *path) {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1)) return false;
  path->assign(buf, static_cast<size_t>(n));
  return true;
}

void *plat_module_open(const char *path) {
  dlerror();
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int plat_module_close(void *handle) {
  dlerror();
  return dlclose(handle) == 0 ? 0 : -1;
}

void *plat_module_symbol(void *handle, const char *name) {
  dlerror();
  return dlsym(handle, name);
}

std::string plat_module_take_error() {
  const char *text = dlerror();
  return text != nullptr ? std::string(text) : std::string();
}

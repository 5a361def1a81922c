/*
 * If viewpathing is active, V_chdir tries the system call first; on failure it has V_stat_dir
 * search the nodes and V_mkdir_like make the directory, then tries once more. V_setcwd records the
 * new place after each success. Node 0 is the working tree, and V_stat_dir carries a path to the
 * other nodes by the part that follows node 0 in it.
 */
#include "shared/gen_vpchdir.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/gen_viewpath.h"
#include "shared/platform/plat_dir.h"

namespace {

std::string joined(const char *dir, const char *name) {
  std::string out(dir ? dir : "");
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

int V_chdir(const char *path) {
  gen_forgetcwd();
  if (!V_isactive()) return V_plain_chdir(path);
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  char *p = V_expand_root(path);
  int r = plat_chdir(p);
  if (r == 0) {
    V_setcwd(p);
    gen_free_hook(p);
    return 0;
  }
  GenStat st;
  if (V_stat_dir(p, &st) != 0) {
    errno = ENOENT;
  } else if ((st.mode & GEN_S_IFMT) != GEN_S_IFDIR) {
    errno = ENOTDIR;
  } else if (V_mkdir_like(p) != 0) {
    errno = EPERM;
  } else {
    r = plat_chdir(p);
    if (r == 0) V_setcwd(p);
  }
  gen_free_hook(p);
  return r;
}

int V_stat_dir(const char *path, GenStat *st) {
  char *p = V_expand_root(path);
  if (!p) {
    errno = EINVAL;
    return -1;
  }
  int r = gen_stat(p, st);
  const char *first = V_node(0);
  if (r == 0 || !first) {
    gen_free_hook(p);
    return r;
  }
  // Kept because the lookups below may change errno; a place found in no node reports the first
  // failure.
  int saved = errno;
  std::string composed = p[0] == '/' ? std::string(p) : joined(V_current_dir(), p);
  gen_free_hook(p);
  V2_compath(&composed[0]);
  composed = composed.c_str();
  size_t n = std::strlen(first);
  // The byte after the prefix must be a slash or the end: with node 0 at /a/w, /a/w/src passes but
  // /a/work does not.
  if (composed.compare(0, n, first) != 0 || (composed.size() > n && composed[n] != '/')) {
    errno = saved;
    return r;
  }
  const char *rest = composed.c_str() + n;
  while (*rest == '/') ++rest;
  if (!*rest) rest = ".";
  for (int i = 1; i < V_node_count() && r != 0; ++i) {
    std::string cand = std::strcmp(rest, ".") == 0 ? std::string(V_node(i)) : joined(V_node(i), rest);
    r = gen_stat(cand.c_str(), st);
  }
  if (r != 0) errno = saved;
  return r;
}

void V_setcwd(const char *path) {
  if (!path) return;
  if (path[0] == '/') {
    V_set_current_dir(gen_strdup(path));
    return;
  }
  std::string next = joined(V_current_dir(), path);
  V_compath(&next[0]);
  V_set_current_dir(gen_strdup(next.c_str()));
}

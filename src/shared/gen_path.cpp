// Separator, joining, classification and splitting of paths.
#include "shared/gen_path.h"

#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/platform/plat_dir.h"

// One mutable value for the whole process: join here and gen_normpath read it at each call, so a
// change through gen_notesep affects later results but not strings already built.
char gen_path_separator = '/';

namespace {

// The operating system's full-path buffer holds 1024 characters.
constexpr size_t kFullPathMax = 1023;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char *dup_or_null(const char *s) { return s ? gen_strdup(s) : nullptr; }

// dir, the current separator unless dir already ends in one or name is
// empty, and name; normalised, "." when nothing is left.
char *join(const char *dir, const char *name) {
  size_t dl = strlen(dir);
  size_t nl = name ? strlen(name) : 0;
  // dir[dl - 1] needs a non-empty dir, which gen_pathcat has checked. For "a" and "b", sep is 1
  // and 1 + 1 + 1 + 1 = 4 bytes are requested. No terminator is written below, so the block must
  // come zero-filled from gen_alloc_hook.
  size_t sep = (nl > 0 && !gen_is_pathsep(dir[dl - 1])) ? 1 : 0;
  char *r = static_cast<char *>(gen_alloc_hook(1, dl + sep + nl + 1));
  memcpy(r, dir, dl);
  if (sep) r[dl] = gen_path_separator;
  if (nl) memcpy(r + dl + sep, name, nl);
  gen_normpath(r);
  if (!*r) strcpy(r, ".");  // room for two bytes: dir was not empty
  return r;
}

}  // namespace

int gen_notesep(int c) {
  if (gen_is_pathsep(c)) gen_path_separator = static_cast<char>(c);
  return c;
}

char *gen_pathcat(const char *dir, const char *name) {
  // gen_isabspath refuses NULL and "", so name[0] is read only when there is text. With dir "d",
  // "/x" is copied alone, while "~/x" goes on to join and becomes a component below d.
  if (!dir || !*dir || (gen_isabspath(name) && name[0] != '~')) return dup_or_null(name);
  return join(dir, name);
}

char *gen_pathcat2(const char *dir, const char *name, int /*flag*/) { return gen_pathcat(dir, name); }

char *gen_pathcat_free(char *dir, const char *name) {
  // The result is built before dir is released because join still reads it; both branches of
  // gen_pathcat return separate storage, so nothing dangles.
  char *r = gen_pathcat(dir, name);
  gen_free_hook(dir);
  return r;
}

char *gen_pathresolve(const char *dir, const char *name) {
  if (!name || !*name) return dup_or_null(dir);
  // Unlike gen_pathcat, a tilde name replaces dir here: "d" with "~/x" gives "~/x".
  if (!dir || !*dir || gen_isabspath(name)) return gen_strdup(name);
  return gen_pathcat(dir, name);
}

char *gen_pathresolve_free(char *dir, const char *name) {
  char *r = gen_pathresolve(dir, name);
  gen_free_hook(dir);
  return r;
}

char *gen_pathresolve3(const char *a, const char *b, const char *c) {
  // Resolves from left to right, so an absolute c discards both earlier parts: "/usr", "lib",
  // "/etc" gives "/etc". The intermediate string is freed by the outer call.
  return gen_pathresolve_free(gen_pathresolve(a, b), c);
}

char *gen_pathresolve_cat(const char *a, const char *b, const char *c) {
  return gen_pathcat_free(gen_pathresolve(a, b), c);
}

char *gen_pathresolve_cat4(const char *a, const char *b, const char *c, const char *d) {
  return gen_pathcat_free(gen_pathresolve3(a, b, c), d);
}

int gen_isabspath(const char *path) {
  if (!path || !*path) return 0;
  if (gen_is_pathsep(path[0]) || path[1] == ':') return 1;
  // "~" and "~/x" pass, but "~bob" is relative here; gen_isabspath_loose accepts it.
  return (path[0] == '~' && (path[1] == '\0' || gen_is_pathsep(path[1]))) ? 1 : 0;
}

int gen_isabspath_loose(const char *path) {
  if (!path || !*path) return 0;
  return (gen_is_pathsep(path[0]) || path[0] == '~' || path[1] == ':') ? 1 : 0;
}

char *gen_basename(const char *path) {
  if (!path) return nullptr;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (gen_is_pathsep(*p)) base = p + 1;
  // Reached only when no separator moved base, so "C:x" gives "x" while "C:/x" was settled by the
  // scan. The letter test also keeps path[1] from being read on an empty string.
  if (base == path && is_letter(path[0]) && path[1] == ':') base = path + 2;
  return const_cast<char *>(base);
}

char *gen_basename_colon(const char *path) {
  if (!path) return nullptr;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (gen_is_pathsep(*p) || *p == ':') base = p + 1;
  return const_cast<char *>(base);
}

int gen_isbasename(const char *path) {
  // gen_basename returns a pointer into path, so equal pointers mean that no directory or drive
  // was skipped.
  return (path && *path && gen_basename(path) == path) ? 1 : 0;
}

int gen_isbasename_colon(const char *path) {
  return (path && *path && gen_basename_colon(path) == path) ? 1 : 0;
}

int gen_basename_is(const char *path, const char *name) {
  const char *base = gen_basename(path);
  return (base && *base && name && strcmp(base, name) == 0) ? 1 : 0;
}

char *gen_dirname(const char *path) {
  if (!path) return nullptr;
  const char *last = nullptr;
  for (const char *p = path; *p; ++p)
    if (gen_is_pathsep(*p) || *p == ':') last = p;
  if (!last) return nullptr;
  // A root, a drive ("C:") and a drive root ("C:/") keep their last character.
  bool keep = last == path || *last == ':' || last[-1] == ':';
  // For "a/b" last is at 1 and the length is 1; for "C:/x" last is at 2 and keep makes it 3. keep
  // tests last == path first, so last[-1] is never read before the string.
  return gen_strndup(path, (last - path) + (keep ? 1 : 0));
}

const char *gen_path_firstsep(const char *path) {
  if (!path) return nullptr;
  const char *p = path;
  while (gen_is_pathsep(*p)) ++p;
  // "/usr/lib" stops at the second slash, "C:/x" just after the colon. Leading separators were
  // skipped first, so "/x" finds nothing here and falls back to its own leading slash.
  for (const char *q = p; *q; ++q) {
    if (gen_is_pathsep(*q)) return q;
    if (*q == ':') return q + 1;
  }
  return p > path ? p - 1 : nullptr;
}

char *gen_path_firstcomp_dup(const char *path) {
  if (!path) return nullptr;
  const char *p = path;
  while (gen_is_pathsep(*p)) ++p;
  const char *q = p;
  while (*q && !gen_is_pathsep(*q) && *q != ':') ++q;
  if (*q == ':') ++q;
  return gen_strndup(p, q - p);
}

int gen_path_depth(const char *path) {
  if (!path || !*path) return 0;
  // Separators are counted, plus one for a first name without a leading separator. "a/b/" counts 1
  // + 2 = 3 and loses one for its trailing slash; "/" stays at 1 because the correction needs a
  // depth of at least 2.
  int depth = gen_is_pathsep(path[0]) ? 0 : 1;
  const char *p = path;
  for (; *p; ++p)
    if (gen_is_pathsep(*p)) ++depth;
  if (depth >= 2 && gen_is_pathsep(p[-1])) --depth;
  return depth;
}

const char *gen_curdir(void) { return "."; }

// Stands in for the system's full-path resolution, which is lexical there
// too: the current directory joined and folded, no link followed.
char *gen_fullpath(const char *path) {
  if (!path) return nullptr;
  std::string full;
  if (*path != '/') {
    if (!*path || !plat_getcwd(full)) return gen_strdup(path);
    full += '/';
  }
  full += path;
  char *r = gen_strdup(full.c_str());
  gen_normpath_plain(r);
  // The limit is tested after folding, so a long input whose ".." parts shorten it to 1023
  // characters or fewer is still resolved.
  if (strlen(r) > kFullPathMax) {
    gen_free_hook(r);
    return gen_strdup(path);
  }
  if (strlen(r) > 2 && r[1] == ':' && r[0] >= 'a' && r[0] <= 'z')
    r[0] = static_cast<char>(r[0] - 'a' + 'A');
  return r;
}

int gen_isroot(const char *path, int length) {
  if (!path || length <= 0) return 0;
  // n stops at the terminator, so length may exceed the text without a read past its end.
  int n = 0;
  while (n < length && path[n]) ++n;
  if (n >= 2 && is_letter(path[0]) && path[1] == ':') return (length == 2 || length == 3) ? 1 : 0;
  if (n < 2 || !gen_is_pathsep(path[0]) || !gen_is_pathsep(path[1])) return 0;
  // In "//host/share" the only later separator is at 6 and n is 12, so it is a root. A second one
  // must be the last character: "//host/share/" passes, "//host/share/x" does not. "//host/" fails
  // because its first separator ends the text.
  int seps = 0;
  int first = -1;
  for (int i = 2; i < n; ++i) {
    if (!gen_is_pathsep(path[i])) continue;
    ++seps;
    if (seps == 1) first = i;
    else if (seps == 2 && i != n - 1) return 0;
    else if (seps > 2) return 0;
  }
  return (seps >= 1 && first != n - 1) ? 1 : 0;
}

std::string gen_dir_form(const char *path) {
  std::string p(path);
  // A single character is left alone, otherwise "/" would be taken for an ordinary path with a
  // trailing separator and become empty.
  if (p.size() >= 2) {
    if (gen_isroot(p.c_str(), static_cast<int>(p.size()))) {
      if (!gen_is_pathsep(p.back())) p += gen_path_separator;
    } else if (gen_is_pathsep(p.back())) {
      p.pop_back();
    }
  }
  return p;
}

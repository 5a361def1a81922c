// Comparing paths and computing relative paths between them.
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_string.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds letters and makes '\' a '/' so both spellings of a path compare equal.
char fold_sep(char c) { return c == '\\' ? '/' : fold(c); }

// After a case-folded dir prefix of path, the position where the rest of
// path starts, or NULL when path does not begin with dir on a separator
// boundary.
const char *after_dir(const char *dir, const char *path) {
  if (!dir || !path) return nullptr;
  size_t n = strlen(dir);
  if (gen_strnequal(dir, path, static_cast<int64_t>(n)) == 0) return nullptr;
  const char *rest = path + n;
  bool boundary = gen_is_pathsep(*rest) || (n > 0 && gen_is_pathsep(dir[n - 1]));
  return boundary ? rest : nullptr;
}

size_t stem_len(const char *base) {
  const char *dot = strrchr(base, '.');
  return dot ? static_cast<size_t>(dot - base) : strlen(base);
}

// Prepends the current separator, so that a tail "b/c" only matches a
// whole component in "a/b/c".
char *with_leading_sep(char *p) {
  if (*p == gen_path_separator) return p;
  size_t n = strlen(p);
  char *r = static_cast<char *>(gen_alloc_hook(1, n + 2));
  r[0] = gen_path_separator;
  memcpy(r + 1, p, n);
  gen_free_hook(p);
  return r;
}

// Steps 3 to 6 of a relative path on paths as given.
char *relpath_once(const char *from, const char *to, int max_up) {
  if (!gen_path_strip_common(&from, &to)) return nullptr;
  if (!*from) return gen_strdup(*to ? to : ".");
  if (max_up == 0) return nullptr;
  int n = gen_path_depth(from);
  if (n > max_up || gen_isabspath(from)) return nullptr;
  // n ".." components; gen_pathcat turns the slashes into the current separator.
  char *ups = static_cast<char *>(gen_alloc_hook(1, static_cast<size_t>(n) * 3));
  char *w = ups;
  for (int i = 0; i < n; ++i) {
    if (i) *w++ = '/';
    *w++ = '.';
    *w++ = '.';
  }
  char *r = gen_pathcat(ups, to);
  gen_free_hook(ups);
  return r;
}

}  // namespace

int gen_path_same(const char *a, const char *b) {
  return (a && b && gen_strequal(a, b)) ? 1 : 0;
}

int gen_path_equal(const char *a, const char *b) { return gen_strequal(a, b); }

int gen_path_isunder(const char *dir, const char *path) { return after_dir(dir, path) ? 1 : 0; }

int gen_path_ischild(const char *dir, const char *path) {
  const char *rest = after_dir(dir, path);
  if (!rest) return 0;
  while (gen_is_pathsep(*rest)) ++rest;
  return strpbrk(rest, "/\\:") ? 0 : 1;
}

int gen_path_endswith(const char *path, const char *tail, int case_sensitive) {
  if (!path || !tail) return 0;
  char *p = gen_strdup(path);
  char *t = gen_strdup(tail);
  gen_normpath(p);
  gen_normpath(t);
  p = with_leading_sep(p);
  t = with_leading_sep(t);
  const char sep = gen_path_separator;
  const char *tp = t;
  for (;;) {
    if (tp[0] == sep && tp[1] == '.' && tp[2] == sep) tp += 2;
    else if (tp[0] == sep && tp[1] == '.' && tp[2] == '.' && tp[3] == sep) tp += 3;
    else break;
  }
  size_t pl = strlen(p), tl = strlen(tp);
  int r = 0;
  if (tl <= pl) {
    const char *end = p + pl - tl;
    r = case_sensitive ? (strcmp(end, tp) == 0) : gen_strequal(end, tp);
  }
  gen_free_hook(p);
  gen_free_hook(t);
  return r ? 1 : 0;
}

int gen_samestem(const char *a, const char *b) {
  const char *ba = gen_basename(a);
  const char *bb = gen_basename(b);
  if (!ba || !bb) return 0;
  size_t la = stem_len(ba);
  return (la == stem_len(bb) && memcmp(ba, bb, la) == 0) ? 1 : 0;
}

int gen_path_strip_common(const char **a, const char **b) {
  if (!gen_isabspath(*a) || !gen_isabspath(*b)) return 0;
  const char *pa = *a, *pb = *b;
  const char *ma = pa, *mb = pb;
  for (;; ++pa, ++pb) {
    char ca = fold_sep(*pa), cb = fold_sep(*pb);
    if (ca == cb) {
      if (!ca) {
        ma = pa;
        mb = pb;
        break;
      }
      // A leading slash, or the second of two, leaves the marks alone.
      if (ca == '/' && ma != pa) {
        ma = pa + 1;
        mb = pb + 1;
      }
      continue;
    }
    if (!ca && cb == '/') {
      ma = pa;
      mb = pb + 1;
    } else if (ca == '/' && !cb) {
      ma = pa + 1;
      mb = pb;
    }
    break;
  }
  if (ma == *a && mb == *b) return 0;
  *a = ma;
  *b = mb;
  return 1;
}

char *gen_relpath(const char *from, const char *to, int resolve, int max_up) {
  if (!from || !to) return nullptr;
  char *r = relpath_once(from, to, max_up);
  if (r || !resolve) return r;
  char *full_from = gen_fullpath(from);
  char *full_to = gen_fullpath(to);
  r = relpath_once(full_from, full_to, max_up);
  gen_free_hook(full_from);
  gen_free_hook(full_to);
  return r;
}

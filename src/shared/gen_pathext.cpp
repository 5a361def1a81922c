/*
 * Finds the last dot of a base name and tests extensions or builds new names from that position.
 * gen_getext returns a pointer into the caller's path or static text, and gen_hasext compares
 * against it; adding and replacing go through with_ext, while gen_path_newext assembles its parts
 * itself. Versioned libraries are recognised only by the lookup: replacing cuts at the plain last
 * dot, so "lib.so.1" with "sym" becomes "lib.so.sym".
 */
#include "shared/gen_pathext.h"

#include <cstring>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_string.h"

namespace {

constexpr const char *kDefaultSymExt = ".sym";
constexpr const char *kSymExtVariable = "KORALSYM";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_dot(const char *ext) { return (ext && *ext == '.') ? ext + 1 : ext; }

// The last dot of the base name, or NULL.
const char *ext_dot(const char *path) { return strrchr(gen_basename(path), '.'); }

// Steps back from i over digits, never below the fourth character; true
// when a dot is reached.
bool back_over_digits(const char *path, size_t &i) {
  while (i > 3 && is_digit(path[i])) --i;
  // The lower bound of 3 keeps the caller's path + i - 3 inside the string.
  return path[i] == '.';
}

// "lib.so.1" and "lib.so.1.2" are shared libraries; the numbers are
// versions, not extensions.
const char *versioned_library_ext(const char *path, const char *candidate) {
  size_t len = strlen(path);
  // Five characters is the least that fits a one-letter name before ".so.", as in "x.so.1".
  if (!is_digit(*candidate) || candidate - path < 5 || !is_digit(path[len - 1])) return nullptr;
  size_t i = len - 1;
  // In "lib.so.1.2", i goes from 9 to the dot at 8, then over the second number to the dot at 6,
  // and ".so" is found at 3. At most two numbers are stepped over.
  if (!back_over_digits(path, i)) return nullptr;
  if (is_digit(path[i - 1])) {
    --i;
    if (!back_over_digits(path, i)) return nullptr;
  }
  if (strncmp(path + i - 3, ".so", 3) == 0) return "so";
  if (strncmp(path + i - 3, ".sa", 3) == 0) return "sa";
  return nullptr;
}

// head (its first head_len bytes), then "." and ext when ext is given.
char *with_ext(const char *head, size_t head_len, const char *ext) {
  ext = skip_dot(ext);
  size_t el = ext ? strlen(ext) : 0;
  // An empty ext still adds its dot, a NULL one adds nothing. The last byte is the terminator,
  // which is not written here and relies on zero-filled memory.
  char *r = static_cast<char *>(gen_alloc_hook(1, head_len + (ext ? el + 1 : 0) + 1));
  memcpy(r, head, head_len);
  if (ext) {
    r[head_len] = '.';
    memcpy(r + head_len + 1, ext, el);
  }
  return r;
}

}  // namespace

const char *gen_getext(const char *path) {
  if (!path) return nullptr;
  const char *dot = ext_dot(path);
  if (!dot) return nullptr;
  const char *lib = versioned_library_ext(path, dot + 1);
  return lib ? lib : dot + 1;
}

int gen_hasext(const char *path, const char *ext) {
  const char *have = gen_getext(path);
  if (!have) return 0;
  return (!ext || gen_strequal(have, skip_dot(ext))) ? 1 : 0;
}

char *gen_addext(const char *path, const char *ext) {
  if (!path) return ext ? gen_strdup(ext) : nullptr;
  if (!ext) return gen_strdup(path);
  return with_ext(path, strlen(path), ext);
}

char *gen_replace_ext(const char *path, const char *ext) {
  if (!path) return ext ? gen_strdup(ext) : nullptr;
  const char *dot = ext_dot(path);
  return with_ext(path, dot ? static_cast<size_t>(dot - path) : strlen(path), ext);
}

char *gen_replace_ext_base(const char *path, const char *ext) {
  return gen_replace_ext(gen_basename(path), ext);
}

// Searches all of s, not just its base name, so "a.b/c" gives 1.
int gen_stemlen(const char *s) {
  if (!s) return 0;
  const char *dot = strrchr(s, '.');
  return dot ? static_cast<int>(dot - s) : gen_strlen_int(s);
}

char *gen_path_newext(const char *dir, const char *path, const char *suffix, const char *ext) {
  if (!path) return gen_pathcat(dir, ext);
  const char *base = gen_basename(path);
  const char *dot = strrchr(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - base) : strlen(base);
  size_t dl = dir ? strlen(dir) : 0;
  size_t sl = suffix ? strlen(suffix) : 0;
  const char *e = skip_dot(ext);
  size_t el = e ? strlen(e) + 1 : 0;
  // el already counts the dot. "out", "src/a.c", "_d" and ".o" need 3 + 1 + 1 + 2 + 2 + 1 = 10
  // bytes for "out/a_d.o".
  char *r = static_cast<char *>(gen_alloc_hook(1, dl + 1 + stem + sl + el + 1));
  char *w = r;
  if (dl) {
    memcpy(w, dir, dl);
    w += dl;
    *w++ = gen_path_separator;
  }
  memcpy(w, base, stem);
  w += stem;
  if (sl) {
    memcpy(w, suffix, sl);
    w += sl;
  }
  if (e) {
    *w++ = '.';
    memcpy(w, e, el - 1);
  }
  // dir may already end in a separator; the doubled one written above is folded here.
  if (dir) gen_normpath(r);
  return r;
}

char *gen_symfile_name(const char *path) {
  // The variable may hold "dbg" or ".dbg" alike, since with_ext drops a leading dot.
  return gen_replace_ext(path, gen_getenv(kSymExtVariable, kDefaultSymExt));
}

// In-place folding of empty, "." and ".." components. Every step deletes
// text by shifting the rest left, so the path never grows and no memory is
// allocated.
#include <cstring>

#include "shared/gen_path.h"

namespace {

// Removes n bytes at pos (the terminator moves with the rest).
void erase(char *pos, size_t n) { memmove(pos, pos + n, strlen(pos + n) + 1); }

bool ends_component(char c) { return c == '/' || c == '\0'; }
bool is_dot(const char *c) { return c[0] == '.' && ends_component(c[1]); }
bool is_dotdot(const char *c) { return c[0] == '.' && c[1] == '.' && ends_component(c[2]); }

// Only a pair of adjacent slashes or dots can need folding.
bool needs_folding(const char *body) {
  const char *p = (body[0] == '.' && body[1] == '/') ? body + 1 : body;
  for (; p[0] && p[1]; ++p) {
    if ((p[0] == '/' || p[0] == '.') && (p[1] == '/' || p[1] == '.')) return true;
  }
  return false;
}

// Walks the body with a cursor at the start of a component; after a fold
// that may join two components the walk starts again.
void fold_components(char *body) {
  char *cur = body;
  while (*cur) {
    char *slash = strchr(cur, '/');
    if (!slash) break;
    if (cur == slash) {  // an empty component
      erase(cur, 1);
      cur = body;
      continue;
    }
    char *next = slash + 1;
    if (is_dot(next)) {
      erase(slash, 2);
    } else if (is_dotdot(cur) && cur[2] == '/') {
      cur += 3;  // a leading ".." cannot be folded
    } else if (is_dot(cur) && is_dotdot(next)) {
      erase(cur, 2);
      cur = body;
    } else if (is_dotdot(next)) {
      erase(cur, static_cast<size_t>(next + 2 - cur));
      cur = body;
    } else {
      cur = next;
    }
  }
}

// Above the root, ".." leads nowhere: "/../a" is "/a".
void drop_dotdot_after_root(char *body) {
  while (is_dotdot(body)) erase(body, body[2] == '/' ? 3 : 2);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void normalise(char *path, bool native) {
  if (!path) return;
  char *root = path;
  if (native) {
    for (char *p = path; *p; ++p)
      if (*p == '\\') *p = '/';
    if (path[0] == '/' && path[1] == '/') {
      root = path + 2;
      while (*root && *root != '/') ++root;
    } else if (is_letter(path[0]) && path[1] == ':') {
      if (path[0] >= 'a') path[0] = static_cast<char>(path[0] - 'a' + 'A');
      root = path + 2;
    }
  }
  bool rooted = *root == '/';
  char *body = rooted ? root + 1 : root;
  if (needs_folding(body)) {
    size_t len = strlen(body);
    // A trailing separator the caller wrote stays; one that folding leaves
    // behind (as in "a/b/..") goes.
    bool keep_trailing = len > 1 && body[len - 1] == '/';
    fold_components(body);
    if (rooted) drop_dotdot_after_root(body);
    len = strlen(body);
    if (!keep_trailing && len > 1 && body[len - 1] == '/') body[len - 1] = '\0';
  }
  if (native && gen_path_separator != '/') {
    for (char *p = path; *p; ++p)
      if (*p == '/') *p = gen_path_separator;
  }
}

}  // namespace

void gen_normpath(char *path) { normalise(path, true); }

void gen_normpath_plain(char *path) { normalise(path, false); }

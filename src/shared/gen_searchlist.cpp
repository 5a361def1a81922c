/*
 * Keeps one process-wide list of directories, split from a text, and finds the first of them that
 * a path lies under. Both ways of filling it run through parse(), which stores each entry in names
 * and, where an absolute entry changed, its written form at the same index of alternates. The
 * search makes the path absolute unless the list holds entries kept as written, then tries both
 * spellings of each directory in list order. All state sits in g_list without a lock, so threads
 * must take turns.
 */
#include "shared/gen_searchlist.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/gen_strvec.h"
#include "shared/gen_viewpath.h"

namespace {

constexpr int kMaxEntriesPerCall = 128;
// One call adds at most 128 entries, and reserve() wants one slot more than that to be free. From
// an empty list the capacity becomes 138; with 10 entries only 128 slots are free, so the next
// entry grows it to 148.
constexpr int kMinFree = 129;
constexpr int kGrowBy = 138;
constexpr int kMapEmpty = -2;
constexpr int kMapNew = -1;

struct SearchList {
  char **names = nullptr;
  char **alternates = nullptr;
  int count = 0;
  int capacity = 0;
  // One entry added unresolved sets this for the whole list, and the search then compares paths as
  // given; only a clear resets it.
  bool as_written = false;
  bool use_viewpath = false;
};

SearchList g_list;

void release(char *&p) {
  if (p) gen_free_hook(p);
  p = nullptr;
}

void reserve(int start) {
  if (g_list.capacity - start >= kMinFree) return;
  int cap = start + kGrowBy;
  // One more entry than the capacity keeps both arrays NULL-terminated.
  g_list.names = static_cast<char **>(gen_reallocarray(g_list.names, static_cast<size_t>(cap) + 1, sizeof(char *)));
  g_list.alternates =
      static_cast<char **>(gen_reallocarray(g_list.alternates, static_cast<size_t>(cap) + 1, sizeof(char *)));
  for (int i = g_list.capacity; i <= cap; ++i) {
    g_list.names[i] = nullptr;
    g_list.alternates[i] = nullptr;
  }
  g_list.capacity = cap;
}

// The text after dir in path when path lies under dir, "." for dir itself.
const char *under(const char *dir, const char *path) {
  // A null dir is normal, since alternates holds null for an entry without a second spelling.
  // Otherwise "src" with "src/a" gives "a", while "srcx" gives null because no separator follows
  // the match.
  if (!dir || !*dir) return nullptr;
  size_t i = 0;
  for (; dir[i]; ++i) {
    char a = dir[i], b = path[i];
    if (a != b && !(gen_is_pathsep(a) && gen_is_pathsep(b))) return nullptr;
  }
  const char *rest = path + i;
  if (*rest && !gen_is_pathsep(*rest)) return nullptr;
  while (gen_is_pathsep(*rest)) ++rest;
  return *rest ? rest : ".";
}

int parse(const char *text, bool normalise, bool resolve, bool keep, int **map, int *mapcount) {
  // The clear comes before text is read, so text must not point into the list's own strings unless
  // keep is set.
  if (!keep) V_searchlist_clear();
  if (map) *map = nullptr;
  if (mapcount) *mapcount = 0;
  if (!text || !*text) return 0;

  std::vector<std::string> positions;
  const char *p = text;
  for (;;) {
    const char *end = std::strpbrk(p, ";,");
    positions.emplace_back(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    if (!end) break;
    p = end + 1;
  }
  int *m = nullptr;
  if (map) {
    m = static_cast<int *>(gen_alloc_hook(positions.size(), sizeof(int)));
    *map = m;
    if (mapcount) *mapcount = static_cast<int>(positions.size());
  }
  int added = 0;
  int entries = 0;
  for (size_t pos = 0; pos < positions.size(); ++pos) {
    // Trailing separators go because under() expects the separator in the path right after the
    // directory's last character: "src/" is stored as "src".
    std::string entry = positions[pos];
    while (entry.size() > 1 && gen_is_pathsep(entry.back())) entry.pop_back();
    if (entry.empty() || entries == kMaxEntriesPerCall) {
      if (m) m[pos] = kMapEmpty;
      continue;
    }
    ++entries;
    char *stored = resolve ? gen_fullpath(entry.c_str()) : gen_strdup(entry.c_str());
    if (normalise) gen_normpath(stored);
    char *alternate =
        (gen_isabspath(entry.c_str()) && std::strcmp(stored, entry.c_str()) != 0) ? gen_strdup(entry.c_str()) : nullptr;
    if (m) {
      // With a map and an empty list, "src;;lib,src" gives -1, -2, -1 and 0 and answers 2. The
      // last position replaces the first entry in its slot, so the indices of other entries do not
      // shift. Without a map, duplicates are appended.
      int earlier = gen_strvec_index(g_list.names, g_list.count, stored, true);
      m[pos] = earlier >= 0 ? earlier : kMapNew;
      if (earlier >= 0) {
        release(g_list.names[earlier]);
        release(g_list.alternates[earlier]);
        g_list.names[earlier] = stored;
        g_list.alternates[earlier] = alternate;
        continue;
      }
    }
    reserve(g_list.count);
    g_list.names[g_list.count] = stored;
    g_list.alternates[g_list.count] = alternate;
    ++g_list.count;
    ++added;
    if (!resolve) g_list.as_written = true;
  }
  return added;
}

}  // namespace

int V_searchlist_set(const char *text, bool normalise) {
  parse(text, normalise, true, false, nullptr, nullptr);
  return g_list.count;
}

int V_searchlist_add(const char *text, bool normalise, bool keep, int **map, int *mapcount) {
  return parse(text, normalise, false, keep, map, mapcount);
}

// Arrays handed out by V_searchlist_get end here. The viewpath switch keeps its value.
void V_searchlist_clear(void) {
  for (int i = 0; i < g_list.count; ++i) {
    release(g_list.names[i]);
    release(g_list.alternates[i]);
  }
  if (g_list.names) gen_free_hook(g_list.names);
  if (g_list.alternates) gen_free_hook(g_list.alternates);
  g_list.names = nullptr;
  g_list.alternates = nullptr;
  g_list.count = 0;
  g_list.capacity = 0;
  g_list.as_written = false;
}

void V_searchlist_use_viewpath(void) { g_list.use_viewpath = true; }

char *V_searchlist_find(const char *path, int *index) {
  if (g_list.use_viewpath && V_isactive()) {
    if (index) *index = 0;
    return V_relpath(path);
  }
  return V_searchlist_relpath(path, index, g_list.names, g_list.alternates, g_list.count, -1);
}

char *V_searchlist_relpath(const char *path, int *index, char **names, char **alternates, int count,
                           int as_written) {
  if (index) *index = -1;
  if (!path || !names) return nullptr;
  bool written = as_written >= 0 ? as_written != 0 : g_list.as_written;
  char *abs = nullptr;
  if (!written && !gen_isabspath(path)) {
    abs = gen_pathcat(gen_getcwd(), path);
  } else if (!written) {
    abs = gen_strdup(path);
    gen_normpath(abs);
  }
  const char *p = abs ? abs : path;
  char *result = nullptr;
  // List order decides, not the longest match: with /a before /a/b, the path /a/b/c gives "b/c"
  // and index 0. rest points into p, so it is copied before abs is freed.
  for (int i = 0; i < count && !result; ++i) {
    const char *rest = under(names[i], p);
    if (!rest && alternates) rest = under(alternates[i], p);
    if (rest) {
      result = gen_strdup(rest);
      if (index) *index = i;
    }
  }
  if (abs) gen_free_hook(abs);
  return result;
}

int V_searchlist_get(char ***names, char ***alternates) {
  if (names) *names = g_list.names;
  if (alternates) *alternates = g_list.alternates;
  return g_list.count;
}

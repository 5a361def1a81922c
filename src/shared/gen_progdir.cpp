/*
 * Finds where the program, its user and the current directory are, and turns paths into forms that
 * can be compared. Much rests on the program directory: gen_getprogdir finds it through
 * gen_findprogramdir, and the development-tree test and the last choice for application data build
 * on it. Answers are kept in file-level variables filled on first use, so gen_setprogdir has to
 * come before calls that derive something from that directory. After a change of the current
 * directory gen_forgetcwd must be called, since gen_getcwd and gen_abspath go on using the stored
 * one.
 */
#include "shared/gen_progdir.h"

#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_fileops.h"
#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_readers.h"
#include "shared/gen_strcat.h"
#include "shared/gen_string.h"
#include "shared/gen_url.h"
#include "shared/genout.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_user.h"

namespace {

constexpr const char kMsgNoProgDir[] =
    "gen_getprogdir(): for %s returns NULL\n\tmost likely gen_init() was not called with the correct argv[0] value";
constexpr const char kMsgNoCwd[] = "Could not get current working directory.";
constexpr const char kRedirectHost32[] = ".redirect_host32";
constexpr const char kUsersDir[] = "../Users";
constexpr const char kDefaultUser[] = "default";
constexpr int kUserDirMode = 0755;
constexpr int kExecuteAccess = 1;

constexpr size_t kUserNameSize = 257;
constexpr size_t kCwdSize = 4096;
constexpr size_t kRawHostSize = 256;
constexpr size_t kHostSize = 1024;

// A development tree has no "target" or "defaults" of its own and sits
// beside the sources of both.
struct DevTreeTest {
  const char *dir;
  int want;
};
constexpr DevTreeTest kDevTreeTests[] = {
    {"target", 0},
    {"defaults", 0},
    {"../src/target", 1},
    {"../src/configuration", 1},
};

// kNotAsked is apart from kNo so that a negative answer is kept too and the directories are not
// tested again.
enum TriState { kNotAsked, kNo, kYes };

char *prog_dir;
bool prog_dir_warned;
TriState dev_tree = kNotAsked;
char user_name[kUserNameSize];
char *appdata_dir;
const char *home_dir;
char cwd[kCwdSize + 1];
char raw_host[kRawHostSize];
bool raw_host_known;
char host[kHostSize];
char *os_names[2];
// gen_fileid answers from a small ring rather than one record, so two
// answers can be compared directly without the caller copying the first.
constexpr int kFileIdSlots = 8;
GenFileId file_ids[kFileIdSlots];
int file_id_next;

// Cuts src to size - 1 bytes and terminates dst. size must be at least 1, as size - 1 would wrap
// round for 0; gen_realpath, which takes its size from the caller, checks for that first.
void copy_cut(char *dst, size_t size, const char *src) {
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// A copy, normalised, without trailing separators unless it is a root.
char *comparable(const char *path) {
  char *s = gen_strdup(path);
  // The separators go after the normalising, so that "/usr/lib/" and "/usr/lib" compare alike
  // while a root keeps the separator that makes it one.
  gen_normpath(s);
  size_t n = std::strlen(s);
  while (n > 1 && gen_is_pathsep(s[n - 1]) && !gen_isroot(s, static_cast<int>(n))) s[--n] = '\0';
  return s;
}

bool directory_exists(const char *path) { return path != nullptr && path[0] != '\0' && gen_isdir(path) == 1; }

// A program here is a regular file that this process may execute, under the
// very name asked for (no ".exe" is tried): the test the system itself makes
// when it runs the file, so a program found here is one that can be
// started, and the process start finds its programs here too.
bool executable(const char *path) {
  PlatStat st;
  // A directory can pass the access test as well, since execute permission there means search
  // permission, so the file type is asked first.
  return path != nullptr && path[0] != '\0' && plat_stat(path, &st) == 0 && (st.mode & GEN_S_IFMT) == GEN_S_IFREG &&
         plat_access(path, kExecuteAccess) == 0;
}

}  // namespace

const char *gen_getprogdir(void) {
  // in_progdir is false because gen_findprogram would otherwise call back into this function for
  // the very directory being looked for. A failed search is not stored: the next call tries again,
  // but the warning is given once.
  if (prog_dir == nullptr) prog_dir = gen_findprogramdir(gen_getprogpath(), false, true);
  if (prog_dir == nullptr && !prog_dir_warned) {
    const char *path = gen_getprogpath();
    gen_warning(kMsgNoProgDir, path != nullptr ? path : "(null)");
    prog_dir_warned = true;
  }
  return prog_dir;
}

void gen_setprogdir(const char *path) {
  // The new value is built before the old one is freed, so path may be the stored directory
  // itself. Pointers handed out by gen_getprogdir earlier are no longer valid after this call.
  char *full = gen_fullpath(path);
  gen_free_hook(prog_dir);
  prog_dir = full;
}

// A name with a directory part is tested as that one path, without trying PATH. For a bare name
// the first executable candidate wins and rejected ones are freed, so only the answer is left to
// the caller.
char *gen_findprogram(const char *name, bool in_progdir, bool full) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  char *found = nullptr;
  if (!gen_isbasename(name)) {
    found = gen_abspath(name);
    if (!executable(found)) {
      gen_free_hook(found);
      return nullptr;
    }
  } else {
    if (in_progdir) {
      // Without a program directory the name would be looked up relative to
      // the current directory, which is not where the program lives.
      const char *dir = gen_getprogdir();
      if (dir != nullptr) {
        char *candidate = gen_pathcat(dir, name);
        if (executable(candidate)) return candidate;
        gen_free_hook(candidate);
      }
    }
    const char *path = gen_getenv("PATH", nullptr);
    for (const char *p = path; p != nullptr && found == nullptr;) {
      const char *end = std::strchr(p, GEN_PATH_LIST_SEPARATOR);
      size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
      char *entry = gen_strndup(p, static_cast<int64_t>(len));
      // An empty entry stands for the current directory, so the bare name is tried: with PATH
      // "/bin::/opt" the name ls is looked up as /bin/ls, ls and /opt/ls.
      char *candidate = len == 0 ? gen_strdup(name) : gen_pathcat(entry, name);
      gen_free_hook(entry);
      if (executable(candidate)) {
        found = candidate;
      } else {
        gen_free_hook(candidate);
      }
      p = end != nullptr ? end + 1 : nullptr;
    }
  }
  if (found != nullptr && full) {
    // Only the directory goes through gen_fullpath and the last name is put back unchanged, so the
    // program keeps the name it was found under. When gen_dirname gives nothing, the whole of
    // found is made full.
    char *dir = gen_dirname(found);
    if (dir != nullptr) {
      char *full_dir = gen_fullpath(dir);
      char *joined = gen_pathcat(full_dir, gen_basename(found));
      gen_free_hook(dir);
      gen_free_hook(full_dir);
      gen_free_hook(found);
      found = joined;
    } else {
      char *joined = gen_fullpath(found);
      gen_free_hook(found);
      found = joined;
    }
  }
  return found;
}

char *gen_findprogramdir(const char *name, bool in_progdir, bool full) {
  char *path = gen_findprogram(name, in_progdir, full);
  if (path == nullptr) return nullptr;
  char *dir = gen_dirname(path);
  gen_free_hook(path);
  return dir;
}

char *gen_readredirect(const char *dir, const char *name) {
  // A redirect file belongs to a directory; without one there is nothing to read.
  if (dir == nullptr || dir[0] == '\0' || name == nullptr) return nullptr;
  char *file = gen_pathcat(dir, name);
  char *line = gen_read_first_line(file);
  gen_free_hook(file);
  if (line == nullptr) return nullptr;
  char *resolved = gen_resolvepath(dir, line);
  gen_free_hook(line);
  return resolved;
}

int gen_isdevtree_dir(const char *dir) {
  if (dir == nullptr || dir[0] == '\0') return 0;
  // A redirect file moves the test to another root; otherwise dir itself is tested. Each entry
  // must agree with its want, so an existing "target" (is_dir 1, want 0) already ends the loop
  // with 0.
  char *root = gen_readredirect(dir, kRedirectHost32);
  if (root == nullptr) root = gen_strdup(dir);
  int answer = 1;
  for (const DevTreeTest &t : kDevTreeTests) {
    char *sub = gen_pathresolve(root, t.dir);
    int is_dir = gen_isdir(sub) == 1 ? 1 : 0;
    gen_free_hook(sub);
    if (is_dir != t.want) {
      answer = 0;
      break;
    }
  }
  gen_free_hook(root);
  return answer;
}

int gen_isdevtree(void) {
  if (dev_tree == kNotAsked) dev_tree = gen_isdevtree_dir(gen_getprogdir()) ? kYes : kNo;
  return dev_tree == kYes ? 1 : 0;
}

char *gen_getusername(void) {
  if (user_name[0] == '\0') {
    std::string name;
    if (!plat_user_name(&name) || name.empty()) return nullptr;
    copy_cut(user_name, sizeof user_name, name.c_str());
  }
  return gen_strdup(user_name);
}

// The first that works is stored as a copy and stays for the process, even if the environment
// changes: APPDATA, USERPROFILE, then a directory made under ../Users of the program directory.
// When all fail, NULL is returned and the next call starts over.
const char *gen_getappdatadir(void) {
  if (appdata_dir != nullptr) return appdata_dir;
  const char *appdata = gen_os_at_least_xp() ? gen_getenv("APPDATA", nullptr) : nullptr;
  if (directory_exists(appdata)) return appdata_dir = gen_strdup(appdata);
  // The shell's special folders have no counterpart here.
  const char *profile = gen_getenv("USERPROFILE", nullptr);
  if (directory_exists(profile)) return appdata_dir = gen_strdup(profile);
  // A directory of our own beside the installation, which needs a program directory.
  const char *dir = gen_getprogdir();
  if (dir == nullptr) return nullptr;
  char *users = gen_resolvepath(dir, kUsersDir);
  char *user = gen_getusername();
  char *mine = gen_resolvepath(users, user != nullptr ? user : kDefaultUser);
  gen_free_hook(user);
  bool ok = gen_mkdir(users, kUserDirMode) == 0 && gen_mkdir(mine, kUserDirMode) == 0;
  gen_free_hook(users);
  if (!ok) {
    gen_free_hook(mine);
    return nullptr;
  }
  return appdata_dir = mine;
}

const char *gen_gethomedir(void) {
  if (home_dir == nullptr) home_dir = gen_getenv("HOME", nullptr);
  return home_dir;
}

const char *gen_getcwd(void) {
  // An empty cwd means not yet asked, which is how gen_forgetcwd brings about a new query. Callers
  // get the buffer itself, so a later query changes the text they see.
  if (cwd[0] != '\0') return cwd;
  std::string dir;
  if (plat_getcwd(dir) && !dir.empty()) {
    copy_cut(cwd, sizeof cwd, dir.c_str());
    return cwd;
  }
  const char *appdata = gen_getappdatadir();
  if (appdata == nullptr) gen_fatal(1, kMsgNoCwd);
  copy_cut(cwd, sizeof cwd, appdata != nullptr ? appdata : "");
  return cwd;
}

void gen_forgetcwd(void) { cwd[0] = '\0'; }

// Only "~" alone or before a separator is expanded; "~bob/x" is taken as an ordinary relative
// name, and so is "~/x" while HOME is unset. The empty string and URLs come back as plain copies.
char *gen_abspath(const char *path) {
  if (path == nullptr) return nullptr;
  if (path[0] == '\0' || gen_isurl(path)) return gen_strdup(path);
  if (path[0] == '~' && (path[1] == '\0' || gen_is_pathsep(path[1]))) {
    const char *home = gen_getenv("HOME", nullptr);
    if (home != nullptr) {
      const char *rest = path + 1;
      while (gen_is_pathsep(*rest)) ++rest;
      char *joined = rest[0] != '\0' ? gen_pathcat(home, rest) : gen_strdup(home);
      gen_normpath(joined);
      return joined;
    }
  }
  if (!gen_isabspath(path)) return gen_pathcat(gen_getcwd(), path);
  char *copy = gen_strdup(path);
  gen_normpath(copy);
  return copy;
}

// A relative path is joined to dir, so the answer is absolute only if dir is. Absolute paths and
// those under ~ leave dir out of account, and a NULL dir means the current directory.
char *gen_resolvepath(const char *dir, const char *path) {
  if (path == nullptr) return nullptr;
  if (path[0] == '\0') return gen_strdup(path);
  if (dir == nullptr) return gen_abspath(path);
  if (path[0] == '~' && (path[1] == '\0' || gen_is_pathsep(path[1]))) return gen_abspath(path);
  if (!gen_isabspath(path)) return gen_pathcat(dir, path);
  char *copy = gen_strdup(path);
  gen_normpath(copy);
  return copy;
}

int gen_isunder(const char *path, const char *dir) {
  if (path == nullptr || dir == nullptr) return 0;
  if (std::strcmp(path, dir) == 0) return 1;
  char *p = comparable(path);
  char *d = comparable(dir);
  // The character after the shared n has to end a name: for dir /usr/lib (n = 8), /usr/lib/x is
  // accepted as p[8] is '/', while /usr/lib64 has '6' there and is refused.
  size_t n = std::strlen(d);
  // Paths compare case-sensitively on this platform.
  int answer = std::strncmp(p, d, n) == 0 && (n == 1 || p[n] == '\0' || gen_is_pathsep(p[n])) ? 1 : 0;
  gen_free_hook(p);
  gen_free_hook(d);
  return answer;
}

int gen_samefile(const char *a, const char *b) {
  if (a == nullptr && b == nullptr) return 1;
  if (a == nullptr || b == nullptr) return 0;
  if (std::strcmp(a, b) == 0) return 1;
  char *fa = gen_fullpath(a);
  char *fb = gen_fullpath(b);
  int answer = 0;
  if (fa != nullptr && fb != nullptr) {
    size_t na = std::strlen(fa);
    size_t nb = std::strlen(fb);
    if (na > 1 && gen_is_pathsep(fa[na - 1])) fa[--na] = '\0';
    if (nb > 1 && gen_is_pathsep(fb[nb - 1])) fb[--nb] = '\0';
    answer = na == nb && std::strcmp(fa, fb) == 0 ? 1 : 0;
  }
  gen_free_hook(fa);
  gen_free_hook(fb);
  return answer;
}

int gen_samefile_quick(const char *a, const char *b) {
  const char *ba = gen_basename(a);
  const char *bb = gen_basename(b);
  if (ba != nullptr && bb != nullptr && ba[0] != '\0' && bb[0] != '\0' && std::strcmp(ba, bb) != 0) return 0;
  return gen_samefile(a, b);
}

int gen_haslinks(void) { return 1; }

int gen_realpath(const char *path, char *buffer, size_t length) {
  std::string resolved;
  if (path == nullptr || buffer == nullptr || length == 0 || !plat_realpath(path, resolved)) return -1;
  copy_cut(buffer, length, resolved.c_str());
  return 1;
}

const GenFileId *gen_fileid(const char *path) {
  // Links exist here: a path that resolves is identified by the file it
  // reaches, so a link and its target compare equal.
  char *full = nullptr;
  std::string resolved;
  if (path != nullptr && plat_realpath(path, resolved)) full = gen_strdup(resolved.c_str());
  if (full == nullptr) full = gen_fullpath(path);
  if (full == nullptr) return nullptr;
  // Three rolling hashes over the path's bytes, wrapping at 32 bits; h1 covers the first 15 bytes,
  // the other two the whole path. For "/a" (bytes 47 and 97) they are 47 * 47 + 97 = 2306, 47 * 53
  // + 97 = 2588 and 47 * 97 + 97 = 4656.
  uint32_t h1 = 0, h2 = 0, h3 = 0;
  size_t i = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(full); *p != '\0'; ++p, ++i) {
    if (i < 15) h1 = h1 * 47 + *p;
    h2 = h2 * 53 + *p;
    h3 = h3 * 97 + *p;
  }
  gen_free_hook(full);
  GenFileId *id = &file_ids[file_id_next];
  file_id_next = (file_id_next + 1) % kFileIdSlots;
  *id = GenFileId{h1, h2, h3};
  return id;
}

GenFileId *gen_fileid_dup(const GenFileId *id) {
  if (id == nullptr) return nullptr;
  GenFileId *copy = static_cast<GenFileId *>(gen_alloc_hook(1, sizeof(GenFileId)));
  *copy = *id;
  return copy;
}

// NULL on either side gives 0, so two paths that both failed to give an id do not count as the
// same file.
int gen_fileid_equal(const GenFileId *a, const GenFileId *b) {
  return a != nullptr && b != nullptr && a->h1 == b->h1 && a->h2 == b->h2 && a->h3 == b->h3 ? 1 : 0;
}

const char *gen_getrawhostname(void) {
  if (!raw_host_known) {
    std::string name;
    if (plat_host_name(&name)) copy_cut(raw_host, sizeof raw_host, name.c_str());
    raw_host_known = true;
  }
  return raw_host;
}

// With cached false the canonical name is looked up again, though still from the stored raw name.
// A name with a dot needs no lookup, and if the lookup fails the short name is the answer. NULL
// means there is no raw name.
const char *gen_gethostname(bool cached) {
  if (cached && host[0] != '\0') return host;
  copy_cut(host, sizeof host, gen_getrawhostname());
  if (host[0] == '\0') return nullptr;
  if (std::strchr(host, '.') != nullptr) return host;
  std::string official;
  if (plat_canonical_host_name(host, &official)) copy_cut(host, sizeof host, official.c_str());
  return host;
}

const char *gen_getosname(int kind) {
  if (kind != 0 && kind != 1) return nullptr;
  if (os_names[kind] == nullptr) {
    std::string name;
    os_names[kind] = gen_strdup(plat_os_name(&name) ? name.c_str() : "Linux");
  }
  return os_names[kind];
}

// Call it again with the returned pointer until NULL comes back: "/bin::/usr" gives "/bin" and
// returns "::/usr", then gives "/usr" and returns "", which ends the walk. Empty entries are
// passed over, unlike in gen_findprogram.
const char *gen_nextpathentry(const char *list, char *buffer, size_t length) {
  if (list == nullptr || buffer == nullptr) return nullptr;
  while (*list == GEN_PATH_LIST_SEPARATOR) ++list;
  size_t n = 0;
  while (n < length && list[n] != '\0' && list[n] != GEN_PATH_LIST_SEPARATOR) {
    buffer[n] = list[n];
    ++n;
  }
  buffer[n] = '\0';
  if (n == 0) return nullptr;
  const char *end = list + n;
  while (*end != '\0' && *end != GEN_PATH_LIST_SEPARATOR) ++end;
  return end;
}

void gen_addprogdirtopath(void) {
  const char *dir = gen_getprogdir();
  if (dir == nullptr) return;
  const char *old = gen_getenv("PATH", nullptr);
  char sep[2] = {GEN_PATH_LIST_SEPARATOR, '\0'};
  // The separator is added only when PATH is set; after dir alone it would make an empty entry,
  // which gen_findprogram reads as the current directory.
  char *value = old != nullptr ? gen_strcat3_alloc(dir, sep, old) : gen_strdup(dir);
  gen_setenv("PATH", value);
  gen_free_hook(value);
}

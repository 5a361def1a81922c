/*
 * Lets a path that is missing in the first directory tree be served from the trees behind it.
 * gen_viewpathing switches this on: V_get_vpath fills the node list in g_vp from the environment,
 * and the current directory is recorded so that relative paths can be placed in a tree. A wrapper
 * such as V_open then expands a leading "^", lets V_locate choose the real path, copying the file
 * into the first tree when the kind of access asks for it, and passes the result to its plain
 * counterpart. The stat, access and unlink wrappers work through the nodes themselves. All of them
 * share g_vp, which has no locking, so switching modes must not overlap with file calls in other
 * threads.
 */
#include "shared/gen_viewpath.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_fileops.h"
#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/genout.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_file.h"

namespace {

// A missing path or mode is refused with EINVAL before anything is tried.
bool refused(const char *arg) {
  if (arg) return false;
  errno = EINVAL;
  return true;
}

constexpr const char *kEnvPath = "NVPATH";
constexpr const char *kEnvPairedPath = "NVSRPATH";
constexpr const char *kEnvDebug = "ZOL_VP_DEBUG";
constexpr const char *kEnvSlow = "ZOL_VP_SLOW";
constexpr const char *kEnvOff = "ZOL_VP_OFF";
constexpr const char *kEnvSwitches = "ZOL_VP_XSW";

constexpr const char *kMsgOffByEnv = "Disabling viewpathing mode \n\tbecause environment variable (%s) is set.";
constexpr const char *kMsgSlowByEnv = "Disabling FAST viewpathing mode \n\tbecause environment variable (%s) is set.";
constexpr const char *kMsgOnSlow = "Viewpathing support is ON (SLOW).";
constexpr const char *kMsgOnFast = "Viewpathing support is ON (FAST).";
constexpr const char *kMsgOff = "Viewpathing support is OFF.";
constexpr const char *kMsgIllegal = "Illegal viewpath option passed to gen_viewpathing";
constexpr const char *kMsgAddNode = "Adding viewpath node %d: %s";
constexpr const char *kMsgAltRoot = "Using alternate root: %s";
constexpr const char *kMsgIgnoreAltRoot = "Ignoring alternate root: %s";
constexpr const char *kMsgLocated = "Located file: %s";
constexpr const char *kMsgCopied = "Copied file to %s";
constexpr const char *kMsgCopyFailed = "Unable to copy file to %s";
constexpr const char *kMsgNodesNotImplemented = "[gen_getviewpathnodes]: not implemented";
constexpr const char *kMsgCompathTooMany = "[V_compath]: too many directory components for \"%s\"";
constexpr const char *kMsgCompath2TooMany = "[V2_compath]: too many directory components for \"%s\"";
constexpr const char *kMsgCompath2NotAbs = "INTERNAL ERROR: libvp: chdir: compath2: (1) [%s] not absolute path";

// The node array is allocated at this fixed size, and parsing stops when it is full.
constexpr int kMaxNodes = 128;
constexpr int kMaxComponents = 128;
// V_resolve_node writes up to this many bytes, so the buffers its callers pass must be at least
// this large.
constexpr int kPathMax = 1024;
constexpr int kCopyBlock = 8192;
constexpr int kIntrAttempts = 11;
// A read or write refused with EINVAL is tried again, but never for ever.
constexpr int kInvalAttempts = 11;

constexpr uint32_t kSwitchIgnoreAltRoot = 1;
constexpr int64_t kPlainStatLimit = int64_t(1) << 32;

// nodes[0] is the tree that gets written. pending means the environment list has not been read
// yet, while active means lookups use the nodes. The strings and the array belong to this state
// and go back through gen_free_hook.
struct ViewpathState {
  bool active = false;
  bool pending = true;
  bool slow = true;
  bool debug = false;
  bool paired = false;
  uint32_t switches = 0;
  char **nodes = nullptr;
  int count = 0;
  char *alt_root = nullptr;
  char *cwd = nullptr;
};

ViewpathState g_vp;

// Takes the pointer by reference and clears it, so releasing the same field twice does nothing the
// second time.
void vp_free(char *&p) {
  if (p) gen_free_hook(p);
  p = nullptr;
}

// Only these two errors let a search move on to a lower node. Any other, such as EACCES, says
// something about a file that is there.
bool not_found(int err) { return err == ENOENT || err == ENOTDIR; }

bool on(void) { return g_vp.active && g_vp.count > 0; }

char *dup(const std::string &s) { return gen_strdup(s.c_str()); }

// A rel of "." stands for dir itself, as under() reports it. A separator is added only when dir
// lacks one, so "/" and "a" give "/a".
std::string join(const char *dir, const char *rel) {
  std::string out(dir);
  if (std::strcmp(rel, ".") == 0) return out;
  if (out.empty() || !gen_is_pathsep(out.back())) out += '/';
  out += rel;
  return out;
}

// The text after dir in path when path lies under dir ("." for dir itself),
// comparing case-sensitively with '/' and '\' equal; NULL otherwise. A dir
// written with trailing separators ("/work/", the root "/") covers the same
// paths as without them: the separator it ends with is already the boundary.
const char *under(const char *dir, const char *path) {
  if (!dir || !*dir || !path) return nullptr;
  size_t n = std::strlen(dir);
  while (n > 1 && gen_is_pathsep(dir[n - 1])) --n;
  for (size_t i = 0; i < n; ++i) {
    char a = dir[i], b = path[i];
    if (a == b || (gen_is_pathsep(a) && gen_is_pathsep(b))) continue;
    return nullptr;
  }
  const char *rest = path + n;
  // Stops a match in the middle of a name: "/work" does not cover "/workshop/a", because the text
  // left over is "shop/a". For the root "/" the leftover "a" is accepted, since dir itself ends in
  // the separator.
  if (*rest && !gen_is_pathsep(*rest) && !gen_is_pathsep(dir[n - 1])) return nullptr;
  while (gen_is_pathsep(*rest)) ++rest;
  // The answer points into path or at a literal, so callers must copy it before their path string
  // goes away.
  return *rest ? rest : ".";
}

// Without a recorded current directory a relative path stays relative, and so does not match an
// absolute node.
std::string absolute(const char *path) {
  std::string out;
  if (gen_isabspath(path) || !g_vp.cwd) {
    out = path;
  } else {
    out = join(g_vp.cwd, path);
  }
  std::string work = out;
  V_compath(&work[0]);
  // V_compath shortens the text in place but leaves the string's length alone. Copying up to the
  // NUL drops the stale tail.
  return std::string(work.c_str());
}

std::string expand(const char *path) {
  // Only "^" alone or before a separator means the first node. With "/work" first, "^/src" becomes
  // "/work/src", while "^src" remains an ordinary name.
  if (on() && path[0] == '^' && (path[1] == 0 || gen_is_pathsep(path[1]))) {
    const char *rest = path + 1;
    while (gen_is_pathsep(*rest)) ++rest;
    return join(g_vp.nodes[0], *rest ? rest : ".");
  }
  return path;
}

void debug_info(const char *fmt, const char *arg) {
  if (g_vp.debug) gen_info(fmt, arg);
}

int plain_access(const char *path, int mode) {
  // Asking for execute is turned into asking for read: mode 1 becomes 4, and 3 becomes 6.
  if (mode & 1) mode = (mode & ~1) | 4;
  return plat_access(path, mode);
}

// Interrupted calls are made again, at most kIntrAttempts times in all.
template <typename Fn, typename Ok>
auto retry_intr(Fn fn, Ok ok) -> decltype(fn()) {
  decltype(fn()) r{};
  for (int attempt = 0; attempt < kIntrAttempts; ++attempt) {
    // Cleared before each attempt, so an EINTR left by an earlier call cannot cause a needless
    // retry.
    errno = 0;
    r = fn();
    if (ok(r) || errno != EINTR) break;
  }
  return r;
}

bool fd_ok(int fd) { return fd >= 0; }
bool fp_ok(FILE *fp) { return fp != nullptr; }

// Kind 1 for any mode letter but 'b', 'c', 'n', 'r', 't' and 'w'; writing
// copies up only in SLOW mode.
int fopen_kind(const char *mode) {
  bool writing = false;
  for (const char *p = mode; *p; ++p) {
    switch (*p) {
      case 'b': case 'c': case 'n': case 'r': case 't': break;
      case 'w': writing = true; break;
      default: return 1;
    }
  }
  // "rb" ends as kind 0 and "wb" as 1 or 2 by mode, whereas "a" and "r+" have already returned 1
  // because they need the existing contents.
  if (writing) return g_vp.slow ? 1 : 2;
  return 0;
}

int open_kind(int flags) {
  int acc = flags & PLAT_O_ACCMODE;
  // Appending and read-write access build on the old contents, so the file has to be copied up
  // even in FAST mode.
  if (acc == PLAT_O_RDWR || (flags & PLAT_O_APPEND)) return 1;
  if (acc == PLAT_O_WRONLY) return g_vp.slow ? 1 : 2;
  return 0;
}

// Reading is granted whatever pmode says, and the owner write bit grants writing to all: 0600
// gives 0666, and 0400 gives 0444.
int creat_mode(int pmode) { return 0444 | ((pmode & 0200) ? 0222 : 0); }

int stat_located(const char *path, GenStat *st, bool limit) {
  auto one = [&](const char *p) {
    PlatStat ps;
    if (plat_stat(p, &ps) != 0) return -1;
    gen_stat_from_plat(ps, st);
    // The result is already filled in when the size is refused, so st holds data even though the
    // call answers -1.
    if (limit && ps.size >= kPlainStatLimit) {
      errno = ERANGE;
      return -1;
    }
    return 0;
  };
  if (refused(path)) return -1;
  if (!on()) return one(path);
  std::string p = expand(path);
  int r = one(p.c_str());
  if (r == 0 || !not_found(errno)) return r;
  // Each lower stat overwrites errno. The caller is to see the error from the working tree when
  // the search finds nothing.
  int saved = errno;
  char *rel = V_relpath(p.c_str());
  if (rel) {
    for (int i = 1; i < g_vp.count && r != 0; ++i) r = one(join(g_vp.nodes[i], rel).c_str());
    gen_free_hook(rel);
  }
  if (r != 0) errno = saved;
  return r;
}

bool read_retry(int fd, char *buf, int64_t &n) {
  for (int i = 0; i < kInvalAttempts; ++i) {
    n = plat_read(fd, buf, kCopyBlock);
    if (n >= 0 || (errno != EINVAL && errno != EINTR)) break;
  }
  return n >= 0;
}

bool write_all(int fd, const char *buf, int64_t n) {
  int64_t w = -1;
  for (int i = 0; i < kInvalAttempts; ++i) {
    w = plat_write(fd, buf, static_cast<uint64_t>(n));
    if (w >= 0 || (errno != EINVAL && errno != EINTR)) break;
  }
  // A short write is not continued but counts as failure, which makes V_copyup discard the copy.
  return w == n;
}

// The components kept so far while a path is normalised.
struct Components {
  std::string items[kMaxComponents];
  int count = 0;
};

}  // namespace

void gen_viewpathing(int mode) {
  // The switches and the debug flag must be set before V_get_vpath runs, because it consults both
  // while adding nodes.
  if (const char *x = gen_getenv(kEnvSwitches, nullptr))
    g_vp.switches = static_cast<uint32_t>(std::strtoul(x, nullptr, 10));
  if (gen_getenv(kEnvDebug, nullptr)) g_vp.debug = true;
  if (mode != 0 && gen_getenv(kEnvOff, nullptr)) {
    debug_info(kMsgOffByEnv, kEnvOff);
    mode = 0;
  }
  if (mode == 2 && gen_getenv(kEnvSlow, nullptr)) {
    debug_info(kMsgSlowByEnv, kEnvSlow);
    mode = 1;
  }
  if (mode == 1 || mode == 2) {
    if (g_vp.debug) gen_info(mode == 1 ? kMsgOnSlow : kMsgOnFast);
    g_vp.slow = (mode == 1);
    // Already active: only the choice between SLOW and FAST changes, and the nodes and current
    // directory are kept.
    if (g_vp.active) return;
    int saved = errno;
    V_get_vpath();
    if (g_vp.count > 0) {
      std::string cwd;
      if (plat_getcwd(cwd) && cwd.size() < static_cast<size_t>(kPathMax)) {
        vp_free(g_vp.cwd);
        g_vp.cwd = dup(cwd);
      }
      // Set only after the list has been read, because V_resolve_node looks up real paths only
      // while the state is inactive. An empty list leaves viewpathing off.
      g_vp.active = true;
    }
    errno = saved;
    return;
  }
  // Any other mode is reported and then treated like 0.
  if (mode != 0) gen_error(kMsgIllegal);
  if (g_vp.debug) gen_info(kMsgOff);
  V_release();
}

void V_get_vpath(void) {
  if (!g_vp.pending) return;
  // Cleared before anything is read, so the environment is consulted once even when neither
  // variable is set.
  g_vp.pending = false;
  g_vp.count = 0;
  vp_free(g_vp.alt_root);
  const char *value = gen_getenv(kEnvPath, nullptr);
  if (!value) {
    // The second variable counts only when the first is absent. Its nodes are taken as pairs,
    // which V_locate hands to V_locate_paired.
    value = gen_getenv(kEnvPairedPath, nullptr);
    if (!value) return;
    g_vp.paired = true;
  }
  std::string text(value);
  g_vp.nodes = static_cast<char **>(gen_alloc_hook(kMaxNodes, sizeof(char *)));
  size_t pos = 0;
  while (pos < text.size() && g_vp.count < kMaxNodes) {
    size_t start = pos;
    // The search for the end may start past a drive colon. In "C:/a;/b" it starts at index 2 and
    // stops at the ";" at 4, giving "C:/a" and then "/b".
    size_t scan = start;
    // A drive prefix such as "C:/" keeps its colon.
    if (start + 2 < text.size() && std::isalnum(static_cast<unsigned char>(text[start])) &&
        text[start + 1] == ':' && (text[start + 2] == '/' || text[start + 2] == '\\'))
      scan = start + 2;
    size_t end = text.find_first_of(":;", scan);
    if (end == std::string::npos) end = text.size();
    pos = end + 1;
    std::string node = text.substr(start, end - start);
    // Empty entries take no slot, so "/a::/b" in a paired list still pairs "/a" with "/b".
    if (node.empty()) continue;
    char buffer[kPathMax];
    const char *resolved = V_resolve_node(node.c_str(), buffer);
    g_vp.nodes[g_vp.count++] = gen_strdup(resolved);
    if (g_vp.debug) gen_info(kMsgAddNode, g_vp.count, resolved);
    // When the first node was written through a link, programs may go on using that spelling. If
    // "/link" resolves to "/real/work", keeping "/link" as well lets V_relpath turn "/link/a" into
    // "a".
    if (g_vp.count == 1 && gen_isabspath(node.c_str()) && node != resolved) {
      if (g_vp.switches & kSwitchIgnoreAltRoot) {
        debug_info(kMsgIgnoreAltRoot, node.c_str());
      } else {
        g_vp.alt_root = dup(node);
        debug_info(kMsgAltRoot, node.c_str());
      }
    }
  }
}

void V_reset_state(void) {
  V_release();
  // The release has to come first, as this assignment overwrites the pointers without freeing what
  // they hold.
  g_vp = ViewpathState{};
}

// Leaves pending, paired, debug and the switches alone. Once the list has been read and released,
// a later gen_viewpathing(1) therefore finds no nodes and stays off until V_reset_state.
void V_release(void) {
  if (g_vp.nodes) {
    for (int i = 0; i < g_vp.count; ++i) vp_free(g_vp.nodes[i]);
    gen_free_hook(g_vp.nodes);
    g_vp.nodes = nullptr;
  }
  g_vp.count = 0;
  vp_free(g_vp.cwd);
  vp_free(g_vp.alt_root);
  g_vp.active = false;
}

bool V_isactive(void) { return on(); }

// Asks for the first variable only, so a list that came from the paired variable is not reported
// here.
const char *V_vpath_env(void) { return gen_getenv(kEnvPath, nullptr); }

char **gen_getviewpathnodes(int *count) {
  gen_error(kMsgNodesNotImplemented);
  if (count) *count = 0;
  return nullptr;
}

const char *V_resolve_node(const char *text, char *buffer) {
  std::string full;
  if (!g_vp.active) {
    if (!plat_realpath(text, full) && !gen_isabspath(text)) {
      // A working tree that does not exist yet is still placed absolutely.
      std::string cwd;
      if (plat_getcwd(cwd)) {
        full = join(cwd.c_str(), text);
        V_compath(&full[0]);
        // Cuts the string at the NUL written by V_compath, so that the length test below sees the
        // real size.
        full = full.c_str();
      }
    }
  }
  // A path that could not be resolved or would not fit is used as it was given, and the copy below
  // cuts it to the buffer.
  if (full.empty() || full.size() >= static_cast<size_t>(kPathMax)) full = text;
  std::snprintf(buffer, kPathMax, "%s", full.c_str());
  return buffer;
}

char *V_relpath(const char *path) {
  if (!path || g_vp.count == 0) return nullptr;
  std::string abs = absolute(path);
  const char *rest = under(g_vp.nodes[0], abs.c_str());
  // Tried second, for paths spelled with the unresolved name of the first node.
  if (!rest && g_vp.alt_root) rest = under(g_vp.alt_root, abs.c_str());
  return rest ? gen_strdup(rest) : nullptr;
}

char *V_locate(const char *path, int kind) {
  if (!path) return nullptr;
  if (!on()) return gen_strdup(path);
  // The kind is not passed on, so locating in a paired list does not copy anything up.
  if (g_vp.paired) return V_locate_paired(path);
  std::string p = expand(path);
  // A file present in the working tree wins over those below, and kind 2 does not look further
  // even when it is absent.
  if (kind == 2 || plain_access(p.c_str(), 0) == 0) return dup(p);
  if (kind == 1) {
    // The result is ignored on purpose: a file that exists in no node has nothing to copy, and the
    // caller's open then creates it or reports the error.
    V_copyup(p.c_str());
    return dup(p);
  }
  char *rel = V_relpath(p.c_str());
  if (rel) {
    for (int i = 1; i < g_vp.count; ++i) {
      std::string cand = join(g_vp.nodes[i], rel);
      // An error other than "not found" also ends the search, so the caller's open meets that same
      // file and reports its real error.
      if (plain_access(cand.c_str(), 0) == 0 || !not_found(errno)) {
        debug_info(kMsgLocated, cand.c_str());
        gen_free_hook(rel);
        return dup(cand);
      }
    }
    gen_free_hook(rel);
  }
  // Found nowhere: the working-tree path is answered, so a new file is created there and a failed
  // open names it.
  return dup(p);
}

char *V_locate_paired(const char *path) {
  if (!path) return nullptr;
  std::string abs = absolute(path);
  // Steps through the pairs (0,1), (2,3) and so on. With "/src:/obj", the path "/src/x" is looked
  // for as "/obj/x". A last node without a partner is ignored.
  for (int i = 0; i + 1 < g_vp.count; i += 2) {
    const char *rest = under(g_vp.nodes[i], abs.c_str());
    if (!rest) continue;
    std::string cand = join(g_vp.nodes[i + 1], rest);
    if (plain_access(cand.c_str(), 0) == 0 || !not_found(errno)) {
      debug_info(kMsgLocated, cand.c_str());
      return dup(cand);
    }
  }
  return dup(abs);
}

int V_mkdir_like(const char *path) {
  GenStat st;
  // The new directory takes the permissions of its counterpart in whichever node has it.
  int mode = V_stat64(path, &st) == 0 ? static_cast<int>(st.mode & 07777) : 0777;
  int r = gen_mkdir(path, mode);
  if (r != 0 && errno == ENOENT && on()) {
    // The parent may exist only in a lower node as well.
    char *parent = gen_dirname(path);
    // Climbs until a parent exists. For "/work/a/b" with only "/base/a/b" present, the first mkdir
    // fails, the call for "/work/a" succeeds, and "b" is tried again. Comparing parent with path
    // ends the climb at the root.
    if (parent && std::strcmp(parent, path) != 0 && plain_access(parent, 0) != 0 &&
        V_access(parent, 0) == 0 && V_mkdir_like(parent) == 0)
      r = gen_mkdir(path, mode);
    if (parent) gen_free_hook(parent);
  }
  return r;
}

int V_copyup(const char *path) {
  if (!path) return -1;
  char *dir = gen_dirname(path);
  if (dir) {
    bool ok = true;
    if (plain_access(dir, 0) != 0) {
      // A directory that no node has means there is no file to copy either.
      if (V_access(dir, 0) != 0)
        ok = false;
      else
        V_mkdir_like(dir);
    }
    gen_free_hook(dir);
    if (!ok) return -1;
  }
  // A read-only open is located with kind 0, which finds the lower file and does not copy, so this
  // cannot lead back into V_copyup.
  int in = V_open(path, PLAT_O_RDONLY, 0);
  if (in < 0) return -1;
  GenStat st;
  int mode = V_plain_fstat(in, &st) == 0 ? static_cast<int>(st.mode & 07777) : 0644;
  // Write permission is added because the copy is made to be written: a lower file with 0444 is
  // created with 0666, less the process's mask.
  int out = V_plain_open(path, PLAT_O_WRONLY | PLAT_O_CREAT, mode | 0222);
  if (out < 0) {
    plat_close(in);
    return -1;
  }
  char buf[kCopyBlock];
  bool ok = true;
  for (;;) {
    int64_t n = 0;
    if (!read_retry(in, buf, n)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, buf, n)) {
      ok = false;
      break;
    }
  }
  if (ok) {
    debug_info(kMsgCopied, path);
    plat_close(in);
    // The close of the output counts, since some systems report a failed write only then.
    return plat_close(out) == 0 ? 0 : -1;
  }
  if (g_vp.debug) gen_perror(kMsgCopyFailed, path);
  int saved = errno;
  plat_close(in);
  plat_close(out);
  // An incomplete copy must not stay: it would hide the whole file in the lower node from every
  // later lookup.
  plat_unlink(path);
  errno = saved;
  return -1;
}

int V_access(const char *path, int mode) {
  if (refused(path)) return -1;
  if (!on()) return plain_access(path, mode);
  std::string p = expand(path);
  int r = plain_access(p.c_str(), mode);
  if (r == 0 || !not_found(errno)) return r;
  int saved = errno;
  if (mode & 2) {
    // Writing is allowed when the file exists below: it would be copied up.
    if (V_access(p.c_str(), 0) == 0) return 0;
    errno = saved;
    return r;
  }
  char *rel = V_relpath(p.c_str());
  if (!rel) {
    errno = saved;
    return r;
  }
  for (int i = 1; i < g_vp.count; ++i) {
    r = plain_access(join(g_vp.nodes[i], rel).c_str(), mode);
    // Ends at the first node that has the file, even when access to it is denied, so an upper file
    // hides those below it.
    if (r != -1 || !not_found(errno)) break;
  }
  gen_free_hook(rel);
  return r;
}

int V_access_nowrite(const char *path, int mode) { return V_access(path, mode & ~2); }

FILE *V_fopen(const char *path, const char *mode) {
  if (refused(path) || refused(mode)) return nullptr;
  if (!on()) return V_plain_fopen(path, mode);
  char *located = V_locate(path, fopen_kind(mode));
  FILE *fp = V_plain_fopen(located, mode);
  gen_free_hook(located);
  return fp;
}

FILE *V_freopen(const char *path, const char *mode, FILE *stream) {
  if (refused(path) || refused(mode)) return nullptr;
  if (!on()) return V_plain_freopen(path, mode, stream);
  char *located = V_locate(path, fopen_kind(mode));
  FILE *fp = V_plain_freopen(located, mode, stream);
  gen_free_hook(located);
  return fp;
}

int V_open(const char *path, int flags, int pmode) {
  if (refused(path)) return -1;
  if (!on()) return V_plain_open(path, flags, pmode);
  char *located = V_locate(path, open_kind(flags));
  int fd = V_plain_open(located, flags, pmode);
  gen_free_hook(located);
  return fd;
}

int V_creat(const char *path, int pmode) {
  if (refused(path)) return -1;
  if (!on()) return V_plain_creat(path, pmode);
  std::string p = expand(path);
  // Creating discards the old contents, so nothing is copied up. The only help a lower node gives
  // is its directory, which is rebuilt in the working tree below.
  int fd = V_plain_creat(p.c_str(), pmode);
  if (fd >= 0) return fd;
  int saved = errno;
  char *dir = gen_dirname(p.c_str());
  if (dir && plain_access(dir, 0) != 0 && V_access(dir, 0) == 0 && V_mkdir_like(dir) == 0)
    fd = V_plain_creat(p.c_str(), pmode);
  else
    errno = saved;
  if (dir) gen_free_hook(dir);
  return fd;
}

int V_stat(const char *path, GenStat *st) { return stat_located(path, st, true); }

int V_stat64(const char *path, GenStat *st) { return stat_located(path, st, false); }

int V_unlink(const char *path) {
  if (refused(path)) return -1;
  if (!on()) return V_plain_unlink(path);
  std::string p = expand(path);
  // Only the working tree is touched. Lower nodes are shared and stay as they are.
  int r = plat_unlink(p.c_str());
  if (r != 0) {
    int saved = errno;
    GenStat st;
    PlatStat ps;
    // The first stat looks through all nodes and the second only at the working tree. Together
    // they show that the file is visible solely from below.
    if (V_stat64(p.c_str(), &st) == 0 && plat_stat(p.c_str(), &ps) != 0)
      errno = EPERM;
    else
      errno = saved;
  }
  return r;
}

int V_fclose(FILE *stream) {
  // Streams stay open while the program exits: exit handlers may still write.
  if (!stream || gen_exiting) return 0;
  return std::fclose(stream);
}

int V_plain_access(const char *path, int mode) {
  if (refused(path)) return -1;
  return plain_access(path, mode);
}

int V_plain_chdir(const char *path) {
  if (refused(path)) return -1;
  return plat_chdir(path);
}

int V_plain_creat(const char *path, int pmode) {
  if (refused(path)) return -1;
  return plat_open(path, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC, creat_mode(pmode));
}

int V_plain_open(const char *path, int flags, int pmode) {
  if (refused(path)) return -1;
  return retry_intr([&] { return plat_open(path, flags, pmode); }, fd_ok);
}

FILE *V_plain_fopen(const char *path, const char *mode) {
  if (refused(path) || refused(mode)) return nullptr;
  // Opened close-on-exec, so child processes never inherit it.
  return retry_intr([&] { return plat_fopen(path, mode); }, fp_ok);
}

FILE *V_plain_freopen(const char *path, const char *mode, FILE *stream) {
  if (refused(path) || refused(mode)) return nullptr;
  // Made once only: a failed reopen has already closed the stream here.
  return plat_freopen(path, mode, stream);
}

int V_plain_stat(const char *path, GenStat *st) {
  if (refused(path)) return -1;
  PlatStat ps;
  if (plat_stat(path, &ps) != 0) return -1;
  gen_stat_from_plat(ps, st);
  if (ps.size >= kPlainStatLimit) {
    errno = ERANGE;
    return -1;
  }
  return 0;
}

int V_plain_fstat(int fd, GenStat *st) {
  PlatStat ps;
  if (plat_fstat(fd, &ps) != 0) return -1;
  gen_stat_from_plat(ps, st);
  if (ps.size >= kPlainStatLimit) {
    errno = ERANGE;
    return -1;
  }
  return 0;
}

int V_plain_unlink(const char *path) {
  if (refused(path)) return -1;
  return plat_unlink(path);
}

int V_plain_stub(void) { return -1; }

void gen_set_inheritable(FILE *stream, bool inherit) {
  if (!stream) return;
  int fd = plat_fileno(stream);
  if (fd < 0) return;
  plat_set_inherit(fd, inherit);
}

char *V_compath(char *path) {
  if (!path) return path;
  // Only '/' separates components here; a backslash is part of a name.
  bool rooted = path[0] == '/';
  Components c;
  const char *p = path;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char *s = p;
    while (*p && *p != '/') ++p;
    std::string comp(s, static_cast<size_t>(p - s));
    if (comp == ".") continue;
    // A ".." removes the component before it, if there is one to remove. "/a/./b/../c" becomes
    // "/a/c", while the leading ".." of "../x" is kept.
    if (comp == ".." && c.count > 0 && c.items[c.count - 1] != "..") {
      --c.count;
      continue;
    }
    if (c.count == kMaxComponents) {
      gen_error(kMsgCompathTooMany, path);
      // Nothing has been written yet, so the caller gets the path back unchanged.
      return path;
    }
    c.items[c.count++] = comp;
  }
  std::string out = rooted ? "/" : "";
  for (int i = 0; i < c.count; ++i) {
    if (i) out += '/';
    out += c.items[i];
  }
  if (out.empty()) out = ".";
  std::memcpy(path, out.c_str(), out.size() + 1);  // never longer than the input
  return path;
}

// Stops normalising at the first ordinary component after a removal. "/a/../b/./c//d" becomes
// "/b/./c/d": "a" is dropped, and from "b" on only the doubled slash goes.
char *V2_compath(char *path) {
  if (!path) return path;
  if (path[0] != '/') {
    gen_error(kMsgCompath2NotAbs, path);
    return path;
  }
  Components c;
  bool removed = false;  // a "." or ".." was dropped
  std::string verbatim;  // the rest, once a normal component follows a removal
  const char *p = path;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char *s = p;
    while (*p && *p != '/') ++p;
    std::string comp(s, static_cast<size_t>(p - s));
    if (comp == ".") {
      removed = true;
      continue;
    }
    if (comp == "..") {
      if (c.count > 0 && c.items[c.count - 1] != "..") --c.count;
      removed = true;  // ".." directly under the root goes as well
      continue;
    }
    if (removed) {
      // Copied as it stands, with only repeated '/' collapsed.
      verbatim = comp;
      while (*p) {
        while (*p == '/') ++p;
        if (!*p) break;
        const char *t = p;
        while (*p && *p != '/') ++p;
        verbatim += '/';
        verbatim.append(t, static_cast<size_t>(p - t));
      }
      break;
    }
    if (c.count == kMaxComponents) {
      gen_error(kMsgCompath2TooMany, path);
      return path;
    }
    c.items[c.count++] = comp;
  }
  std::string out;
  for (int i = 0; i < c.count; ++i) {
    out += '/';
    out += c.items[i];
  }
  if (!verbatim.empty()) {
    out += '/';
    out += verbatim;
  }
  // Everything was removed, as in "/a/..", which leaves the root.
  if (out.empty()) out = "/";
  std::memcpy(path, out.c_str(), out.size() + 1);
  return path;
}

// Maps a path in a lower node to its place in the first: with "/work" and "/base", "/base/src/a"
// gives "/work/src/a". Existence is not checked, and NULL means the path lies in no node.
char *V_to_first_node(const char *path) {
  if (!path || g_vp.count == 0) return nullptr;
  std::string abs = absolute(path);
  if (under(g_vp.nodes[0], abs.c_str())) return dup(abs);
  for (int i = 1; i < g_vp.count; ++i) {
    const char *rest = under(g_vp.nodes[i], abs.c_str());
    if (rest) return dup(join(g_vp.nodes[0], rest));
  }
  return nullptr;
}

char *V_next_node_file(const char *path) {
  if (!path || g_vp.count == 0) return nullptr;
  std::string abs = absolute(path);
  for (int i = 0; i + 1 < g_vp.count; ++i) {
    const char *rest = under(g_vp.nodes[i], abs.c_str());
    if (!rest) continue;
    // Only the node right after the one containing path is tried, not those further down.
    std::string cand = join(g_vp.nodes[i + 1], rest);
    if (plain_access(cand.c_str(), 0) == 0) return dup(cand);
  }
  return nullptr;
}

int V_node_count(void) { return g_vp.count; }

const char *V_node(int index) {
  // The string still belongs to the state and lasts until V_release.
  return (index >= 0 && index < g_vp.count) ? g_vp.nodes[index] : nullptr;
}

// While viewpathing is off, "^/x" comes back unexpanded.
char *V_expand_root(const char *path) { return path ? dup(expand(path)) : nullptr; }

const char *V_current_dir(void) { return g_vp.cwd; }

// Takes over the string, which must suit gen_free_hook. Do not pass the pointer from V_current_dir
// back in, because the old string is freed before the new one is stored.
void V_set_current_dir(char *owned) {
  vp_free(g_vp.cwd);
  g_vp.cwd = owned;
}

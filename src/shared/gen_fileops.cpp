/*
 * Changes, copies, compares, moves and removes files by path, with the mode, time and directory
 * work this takes. The mode-changing functions share change_mode, and the copy functions share
 * copy, after which all but the raw one carry over the mode. gen_move tries gen_rename first and
 * falls back on copying; gen_remove then takes away the source, and copy uses it on a target that
 * is in the way or half written. Failures mostly come back as results with errno, which several
 * functions save across their cleanup calls.
 */
#include "shared/gen_fileops.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/gen_fileio.h"
#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_file.h"

namespace {

constexpr const char *kCouldNotOpen = "Could not open file: %s";

constexpr int kBlock = 8192;
constexpr int kDefaultMissingMode = 0664;
// A read refused with EINVAL is tried again, but never for ever.
constexpr int kInvalAttempts = 11;
constexpr uint32_t kLinkType = 0xA000;

typedef int (*ModeChange)(int m);

// A mode of 0 means the file's present mode, which gen_getmode puts into m; any other value is
// used in its place. The answer is the mode before the change, or 0 when the file could not be
// examined, so that callers can restore it. The result of the change itself is not passed on.
int change_mode(const char *path, int mode, ModeChange change) {
  int m = mode;
  int old = gen_getmode(path, &m);
  plat_chmod(path, static_cast<unsigned>(change(m)));
  return old;
}

void set_mode(const char *path, int mode) { plat_chmod(path, static_cast<unsigned>(mode)); }

// Reads up to n bytes, as many as the file still holds.
int64_t read_full(int fd, char *buf, int64_t n) {
  int64_t got = 0;
  int inval = 0;
  while (got < n) {
    int r = gen_read(fd, buf + got, static_cast<uint64_t>(n - got));
    if (r < 0) {
      // Ten refusals with EINVAL are retried and the eleventh ends the read; interruptions by a
      // signal are retried without limit.
      if ((errno == EINVAL && ++inval < kInvalAttempts) || errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool write_full(int fd, const char *buf, int64_t n) {
  int64_t put = 0;
  while (put < n) {
    int w = gen_write(fd, buf + put, static_cast<uint64_t>(n - put));
    if (w <= 0) return false;
    put += w;
  }
  return true;
}

// True when dst names the very file that the open descriptor src reads, so
// that creating dst would empty the source.
bool same_file(int src, const char *dst) {
  PlatStat a, b;
  if (plat_fstat(src, &a) != 0) return false;
  char *where = V_expand_root(dst);
  // Device and inode together identify a file, so this also catches hard links and different
  // spellings of one path. A dst that does not exist yet gives false.
  bool same = where && plat_stat(where, &b) == 0 && a.dev == b.dev && a.ino == b.ino;
  if (where) gen_free_hook(where);
  return same;
}

int copy(const char *src, const char *dst, bool force) {
  if (!src || !dst) {
    errno = EINVAL;
    return -1;
  }
  // Cleared so that an open that fails without setting errno can be recognised and given a reason
  // when force is set.
  errno = 0;
  int in = V_open(src, GEN_O_RDONLY | GEN_O_BINARY, 0);
  if (in < 0) {
    if (force && errno == 0) errno = ENOENT;
    return -1;
  }
  if (same_file(in, dst)) {
    plat_close(in);
    errno = EINVAL;
    return -1;
  }
  int out = V_creat(dst, 0666);
  // With force, a target that cannot be opened for writing is removed and created anew.
  if (out < 0 && force) {
    gen_remove(dst);
    errno = 0;
    out = V_creat(dst, 0666);
    if (out < 0 && errno == 0) errno = EPERM;
  }
  if (out < 0) {
    int saved = errno;
    plat_close(in);
    errno = saved;
    return -1;
  }
  char buf[kBlock];
  bool ok = true;
  for (;;) {
    int64_t n = read_full(in, buf, kBlock);
    if (n < 0 || (n > 0 && !write_full(out, buf, n))) {
      ok = false;
      break;
    }
    // A block that is not full marks the end: 20000 bytes go as 8192, 8192 and 3616, and a file of
    // exactly 16384 bytes ends on a read of 0.
    if (n < kBlock) break;
  }
  int saved = errno;
  plat_close(in);
  // A write error may surface only at close, so a failing close fails the whole copy and the
  // target is removed below.
  if (plat_close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    gen_remove(dst);
    errno = saved;
    return -1;
  }
  return 0;
}

struct OpenedForCompare {
  int fd = -1;
  ~OpenedForCompare() {
    if (fd >= 0) plat_close(fd);
  }
};

bool open_for_compare(const char *path, GenStat *st, OpenedForCompare &f) {
  if (path && gen_stat(path, st) == 0) f.fd = V_open(path, GEN_O_RDONLY | GEN_O_BINARY, 0);
  if (f.fd >= 0) return true;
  gen_error(kCouldNotOpen, path ? path : "");
  return false;
}

bool is_link(const char *path) {
  PlatStat st;
  return path && plat_lstat(path, &st) == 0 && (st.mode & GEN_S_IFMT) == kLinkType;
}

}  // namespace

int gen_settimes(const char *path, int64_t atime, int64_t mtime, bool now) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return plat_utimes(path, atime, mtime, now);
}

int gen_copytimes(const char *src, const char *dst) {
  int saved = errno;
  GenStat st;
  int r = -1;
  if (gen_stat(src, &st) == 0) r = gen_settimes(dst, st.access_time, st.modification_time, false);
  errno = saved;
  return r;
}

int gen_touch(const char *path) {
  // Exclusive creation leaves an existing file unopened: EEXIST leads on to the time change, while
  // a new file has the current time already.
  int fd = gen_open(path, GEN_O_CREAT | GEN_O_EXCL, 0666);
  if (fd >= 0) {
    plat_close(fd);
    return 0;
  }
  if (errno != EEXIST) return -1;
  errno = 0;
  int r = gen_settimes(path, 0, 0, true);
  if (r != 0 && errno == EACCES) {
    int old = gen_chmod_addrw(path, 0);
    r = gen_settimes(path, 0, 0, true);
    set_mode(path, old);
  }
  return r;
}

// The mode argument works both ways: 0 asks for the file's mode, any other value is left alone.
// For a missing file a 0 becomes 0664, while the answer is still 0.
int gen_getmode(const char *path, int *mode) {
  GenStat st;
  if (!path || gen_stat(path, &st) != 0) {
    if (mode && *mode == 0) *mode = kDefaultMissingMode;
    return 0;
  }
  if (mode && *mode == 0) *mode = static_cast<int>(st.mode);
  return static_cast<int>(st.mode);
}

// The target comes first here, the reverse of the copy functions.
int gen_copymode(const char *dst, const char *src) {
  GenStat st;
  if (!src || gen_stat(src, &st) != 0) return 0;
  set_mode(dst, static_cast<int>(st.mode));
  return static_cast<int>(st.mode);
}

// Takes reading from everyone: 0644 becomes 0200.
int gen_chmod_noread(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return m & 0333; });
}
// "Read-only" keeps the owner's read bit, which the 0155 mask of systems
// where only the owner-write bit counts would take away here.
int gen_chmod_readonly(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return m & 0555; });
}
int gen_chmod_addread(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return m | 0440; });
}
int gen_chmod_addwrite(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return m | 0220; });
}
int gen_chmod_exec(const char *path) {
  return change_mode(path, 0, [](int m) { return m | 0110; });
}
// Owner and group gain reading and writing, others keep what they had: 0444 becomes 0664.
int gen_chmod_addrw(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return m | 0660; });
}
int gen_chmod_writeonly(const char *path, int mode) {
  return change_mode(path, mode, [](int m) { return (m & 0155) | 0200; });
}

int gen_mkdir(const char *path, int mode) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  std::string p = gen_dir_form(path);
  // Callers written for systems that ignore the mode may pass 0.
  unsigned m = (mode & 07777) ? static_cast<unsigned>(mode & 07777) : 0777u;
  if (plat_mkdir(p.c_str(), m) == 0) return 0;
  // A directory that already exists, perhaps made by another process in the meantime, counts as
  // success; another kind of file under that name does not.
  if (errno == EEXIST) return gen_isdir(p.c_str()) == 1 ? 0 : -1;
  return -1;
}

// Makes missing parents first: for a/b/c with only a present, a/b and then a/b/c. A parent's
// failure is not checked, since the last gen_mkdir then fails as well. Comparing with path ends
// the recursion at a name that is its own parent, such as the root.
int gen_mkdirs(const char *path, int mode) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  char *dir = gen_dirname(path);
  if (dir && std::strcmp(dir, path) != 0 && gen_isdir(dir) != 1) gen_mkdirs(dir, mode);
  if (dir) gen_free_hook(dir);
  return gen_mkdir(path, mode);
}

// Climbs like gen_mkdirs but answers 1 or 0 and tries nothing below a parent that failed. A NULL
// or empty path counts as success here.
int gen_mkdirs_ok(const char *path, int mode) {
  if (!path || !*path || gen_isdir(path) != 0) return 1;
  char *dir = gen_dirname(path);
  int parent_ok = 1;
  if (dir && std::strcmp(dir, path) != 0) parent_ok = gen_mkdirs_ok(dir, mode);
  if (dir) gen_free_hook(dir);
  return (parent_ok && gen_mkdir(path, mode) == 0) ? 1 : 0;
}

int gen_remove(const char *path) {
  // A link is a file of its own here, even when it points at a directory.
  if (is_link(path)) return V_unlink(path);
  if (gen_isdir(path) != 0) return -1;
  if (V_unlink(path) == 0) return 0;
  // The second attempt runs with wider permissions. If it fails too, the old mode is put back, and
  // errno still tells why the unlink failed.
  int old = gen_chmod_addrw(path, 0);
  int r = V_unlink(path);
  if (r != 0) {
    int saved = errno;
    if (old) set_mode(path, old);
    errno = saved;
  }
  return r;
}

// The system's rename replaces an existing target in one step, so neither
// the remove-and-retry of other systems nor a transaction is needed.
int gen_rename(const char *src, const char *dst) {
  if (!dst || gen_isdir(dst) == 1 || gen_isdir(src) != 0) return -1;
  return plat_rename(src, dst);
}

int gen_rename_transacted(const char *src, const char *dst) { return gen_rename(src, dst); }

int gen_move(const char *src, const char *dst) {
  if (gen_rename(src, dst) == 0) return 0;
  // A rename cannot cross file systems, a copy can. The source goes only after a complete copy,
  // and the result of removing it is not returned, so 0 promises a complete dst and no more.
  int r = gen_copyfile(src, dst);
  if (r == 0) gen_remove(src);
  return r;
}

int gen_copyfile_raw(const char *src, const char *dst) { return copy(src, dst, false); }

int gen_copyfile(const char *src, const char *dst) {
  int r = copy(src, dst, false);
  if (r == 0) gen_copymode(dst, src);
  return r;
}

int gen_copyfile_force(const char *src, const char *dst) {
  int r = copy(src, dst, true);
  if (r == 0) gen_copymode(dst, src);
  return r;
}

// Answers 0 for equal contents, 1 for different ones and -1 when a file cannot be opened or read.
int gen_cmpfiles(const char *a, const char *b) {
  GenStat sa, sb;
  OpenedForCompare fa, fb;
  if (!open_for_compare(a, &sa, fa) || !open_for_compare(b, &sb, fb)) return -1;
  if (sa.size64 != sb.size64) return 1;
  char ba[kBlock], bb[kBlock];
  for (;;) {
    int64_t n = read_full(fa.fd, ba, kBlock);
    if (n < 0) return -1;
    if (n == 0) return 0;
    // The sizes were equal, so fewer than n bytes means a failed read or a file that changed
    // meanwhile, which is an error and not a difference.
    if (read_full(fb.fd, bb, n) != n) return -1;
    if (std::memcmp(ba, bb, static_cast<size_t>(n)) != 0) return 1;
  }
}

int gen_truncate(const char *path, int64_t size) {
  // Opened without the create flag and without viewpathing, so the file must exist under exactly
  // this path.
  int fd = V_plain_open(path, GEN_O_RDWR, 0);
  if (fd < 0) return -1;
  int r = plat_ftruncate(fd, size);
  int saved = errno;
  plat_close(fd);
  errno = saved;
  return r;
}

int gen_ftruncate(int fd, int64_t size) { return plat_ftruncate(fd, size); }

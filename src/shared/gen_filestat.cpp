/*
 * Answers questions about files: their status record, size, kind, existence and relative age.
 * gen_stat is the centre: it asks V_stat64, and gen_isdir, gen_filesize64, gen_isnewer and
 * gen_modifiedafter judge the record it fills. gen_fstat instead starts from an open descriptor
 * and converts the system's record with gen_stat_from_plat, while exec_probe asks plat_stat
 * directly. The functions share no state of their own, and a record is worth reading only after a
 * result of 0.
 */
#include "shared/gen_filestat.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_pathext.h"
#include "shared/gen_viewpath.h"
#include "shared/platform/plat_file.h"

namespace {

// -1 missing, 0 a directory, 1 anything else.
int exec_probe(const char *path) {
  PlatStat st;
  if (plat_stat(path, &st) != 0) return -1;
  return (st.mode & GEN_S_IFMT) == GEN_S_IFDIR ? 0 : 1;
}

}  // namespace

void gen_stat_from_plat(const PlatStat &in, GenStat *st) {
  std::memset(st, 0, sizeof *st);
  st->device = in.dev;
  st->mode = in.mode;
  st->links = in.nlink;
  st->user = in.uid;
  st->group = in.gid;
  st->special_device = in.rdev;
  // Only the low 32 bits are kept, so a size of 4294967301 becomes 5; size64 below holds the whole
  // value.
  st->size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(in.size)));
  st->access_time = in.atime;
  st->modification_time = in.mtime;
  st->status_change_time = in.ctime;
  st->file_number = in.ino;
  st->size64 = in.size;
}

// The system's size of a file is always current here, so there is no need to
// open the file and measure it as on systems whose directory entries lag.
int gen_stat(const char *path, GenStat *st) {
  GenStat tmp;
  std::memset(&tmp, 0, sizeof tmp);
  // The call fills a zeroed local record, so the caller's one is replaced in a single step, on
  // failure too.
  int r = V_stat64(path, &tmp);
  *st = tmp;
  return r;
}

int gen_fstat(int fd, GenStat *st) {
  std::memset(st, 0, sizeof *st);
  PlatStat ps;
  if (plat_fstat(fd, &ps) != 0) return -1;
  gen_stat_from_plat(ps, st);
  return 0;
}

int gen_filesize(const char *path) {
  GenStat st;
  if (V_stat(path, &st) != 0) return -1;
  return st.size;
}

int64_t gen_filesize64(const char *path) {
  GenStat st;
  if (gen_stat(path, &st) != 0) return -1;
  return st.size64;
}

int gen_isdir(const char *path) {
  if (!path || !*path) return -1;
  std::string p = gen_dir_form(path);
  GenStat st;
  if (gen_stat(p.c_str(), &st) != 0) return 0;
  return (st.mode & GEN_S_IFMT) == GEN_S_IFDIR ? 1 : 0;
}

int gen_isdir_in(const char *dir, const char *name) {
  char *p = gen_pathresolve(dir, name);
  int r = gen_isdir(p);
  if (p) gen_free_hook(p);
  return r;
}

int gen_isexecutable(const char *path) {
  if (!path || !*path) return -1;
  if (gen_getext(path)) return exec_probe(path);
  // Programs here carry no extension; one named for another system may.
  int r = exec_probe(path);
  // A directory answers 0 and ends the search here, so only a missing name goes on to the ".exe"
  // attempt.
  if (r >= 0) return r;
  std::string exe = std::string(path) + ".exe";
  return exec_probe(exe.c_str());
}

int gen_exists(const char *path) {
  int saved = errno;
  int r = V_access(path, 0) == 0 ? 1 : 0;
  errno = saved;
  return r;
}

int gen_isnewer(const char *a, const char *b) {
  GenStat sa, sb;
  // a is looked up first, so -1 is the answer when both are missing; equal times give 0.
  if (gen_stat(a, &sa) != 0) return -1;
  if (gen_stat(b, &sb) != 0) return 1;
  return sa.modification_time > sb.modification_time ? 1 : 0;
}

int gen_modifiedafter(const char *path, int64_t time) {
  GenStat st;
  if (gen_stat(path, &st) != 0) return -1;
  return st.modification_time > time ? 1 : 0;
}

int64_t gen_time(int64_t *out) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (out) *out = now;
  return now;
}

int64_t gen_time64(int64_t *out) { return gen_time(out); }

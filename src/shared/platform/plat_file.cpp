/*
 * Translates the portable file interface into system calls and C library streams. Open flags and
 * stream modes are rewritten on the way in, and stat results are copied into a fixed-width
 * structure on the way out. Failures keep the system's convention of -1 or null with errno set,
 * while calls that produce text return false and leave the output string untouched.
 */
#include "shared/platform/plat_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct FlagMap {
  int ours;
  int system;
};

// Holds only the independent one-bit options; the access mode is a field of values and is compared
// as a whole in system_flags.
constexpr FlagMap kFlagMap[] = {
    {PLAT_O_APPEND, O_APPEND},
    {PLAT_O_CREAT, O_CREAT},
    {PLAT_O_TRUNC, O_TRUNC},
    {PLAT_O_EXCL, O_EXCL},
};

// For example, PLAT_O_WRONLY with PLAT_O_CREAT gives O_WRONLY, O_CREAT and O_CLOEXEC.
int system_flags(int flags) {
  int out = 0;
  switch (flags & PLAT_O_ACCMODE) {
    case PLAT_O_WRONLY: out = O_WRONLY; break;
    case PLAT_O_RDWR: out = O_RDWR; break;
    default: out = O_RDONLY; break;
  }
  for (const FlagMap &m : kFlagMap)
    if (flags & m.ours) out |= m.system;
  // Descriptors are close-on-exec unless the caller asks for inheritance, so a program started
  // later does not receive them by accident.
  if (!(flags & PLAT_O_INHERIT)) out |= O_CLOEXEC;
  return out;
}

// Shared by the three stat calls, which reach it only after success; on failure the caller's
// structure stays unchanged. Times are whole seconds.
void fill(const struct stat &s, PlatStat *st) {
  st->dev = static_cast<uint64_t>(s.st_dev);
  st->ino = static_cast<uint64_t>(s.st_ino);
  st->mode = static_cast<uint32_t>(s.st_mode);
  st->nlink = static_cast<int32_t>(s.st_nlink);
  st->uid = static_cast<int32_t>(s.st_uid);
  st->gid = static_cast<int32_t>(s.st_gid);
  st->rdev = static_cast<uint64_t>(s.st_rdev);
  st->size = static_cast<int64_t>(s.st_size);
  st->atime = static_cast<int64_t>(s.st_atime);
  st->mtime = static_cast<int64_t>(s.st_mtime);
  st->ctime = static_cast<int64_t>(s.st_ctime);
}

// Keeps the letters a C library of this platform understands and adds
// close-on-exec; anything else of the mode is a choice of other systems.
std::string stream_mode(const char *mode) {
  std::string out;
  for (const char *p = mode; *p; ++p) {
    if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'x') out += *p;
  }
  // The letter e makes the C library open with close-on-exec: "rb" becomes "re" and "w+b" becomes
  // "w+e".
  out += 'e';
  return out;
}

}  // namespace

int plat_open(const char *path, int flags, int mode) {
  return ::open(path, system_flags(flags), static_cast<mode_t>(mode));
}

int plat_close(int fd) { return ::close(fd); }

// A result may be smaller than count, and an interrupted call is not retried; callers that need
// every byte must loop.
int64_t plat_read(int fd, void *buf, uint64_t count) {
  return static_cast<int64_t>(::read(fd, buf, static_cast<size_t>(count)));
}

int64_t plat_write(int fd, const void *data, uint64_t count) {
  return static_cast<int64_t>(::write(fd, data, static_cast<size_t>(count)));
}

int64_t plat_lseek(int fd, int64_t offset, int whence) {
  return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}

int plat_fsync(int fd) { return ::fsync(fd); }

int plat_ftruncate(int fd, int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

int plat_stat(const char *path, PlatStat *st) {
  struct stat s;
  if (::stat(path, &s) != 0) return -1;
  fill(s, st);
  return 0;
}

int plat_lstat(const char *path, PlatStat *st) {
  struct stat s;
  if (::lstat(path, &s) != 0) return -1;
  fill(s, st);
  return 0;
}

int plat_fstat(int fd, PlatStat *st) {
  struct stat s;
  if (::fstat(fd, &s) != 0) return -1;
  fill(s, st);
  return 0;
}

int plat_access(const char *path, int mode) { return ::access(path, mode); }

int plat_unlink(const char *path) { return ::unlink(path); }

int plat_rename(const char *src, const char *dst) { return ::rename(src, dst); }

int plat_chmod(const char *path, unsigned mode) { return ::chmod(path, static_cast<mode_t>(mode & 07777)); }

// With now set, both given times are ignored and the system applies its current time. Otherwise
// the array order matters: access time first, then modification time, each with zero microseconds.
int plat_utimes(const char *path, int64_t atime, int64_t mtime, bool now) {
  if (now) return ::utimes(path, nullptr);
  struct timeval tv[2];
  tv[0].tv_sec = static_cast<time_t>(atime);
  tv[0].tv_usec = 0;
  tv[1].tv_sec = static_cast<time_t>(mtime);
  tv[1].tv_usec = 0;
  return ::utimes(path, tv);
}

bool plat_realpath(const char *path, std::string &out) {
  // A null second argument makes realpath allocate the result, which is freed after the copy.
  // Every component of the path must exist.
  char *r = ::realpath(path, nullptr);
  if (!r) return false;
  out = r;
  std::free(r);
  return true;
}

bool plat_readlink(const char *path, std::string &out) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path, buf, sizeof buf);
  if (n < 0) return false;
  // readlink cuts a long target without an error and adds no terminator. A completely filled
  // buffer may therefore be a cut one and is refused, and the length is passed explicitly below.
  if (static_cast<size_t>(n) >= sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  out.assign(buf, static_cast<size_t>(n));
  return true;
}

FILE *plat_fopen(const char *path, const char *mode) {
  return std::fopen(path, stream_mode(mode).c_str());
}

FILE *plat_freopen(const char *path, const char *mode, FILE *stream) {
  return std::freopen(path, stream_mode(mode).c_str(), stream);
}

FILE *plat_fdopen(int fd, const char *mode) { return ::fdopen(fd, stream_mode(mode).c_str()); }

int plat_fileno(FILE *stream) { return ::fileno(stream); }

// ftello and fseeko work with off_t, where ftell and fseek are limited to the range of long.
int64_t plat_ftell(FILE *stream) { return static_cast<int64_t>(::ftello(stream)); }

int plat_fseek(FILE *stream, int64_t offset, int whence) {
  return ::fseeko(stream, static_cast<off_t>(offset), whence);
}

int plat_set_inherit(int fd, bool inherit) {
  int fl = ::fcntl(fd, F_GETFD);
  if (fl < 0) return -1;
  // Only the close-on-exec bit changes; the other descriptor flags are read first and written
  // back.
  fl = inherit ? (fl & ~FD_CLOEXEC) : (fl | FD_CLOEXEC);
  return ::fcntl(fd, F_SETFD, fl);
}

uint64_t plat_map_granularity(void) {
  long n = ::sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<uint64_t>(n) : 4096u;
}

// offset must be a multiple of the page size, and a size of 0 fails. With copy_on_write, changes
// stay private to this process and never reach the file; otherwise they are shared with it.
void *plat_map(int fd, uint64_t size, uint64_t offset, bool read_only, bool copy_on_write) {
  int prot = read_only ? PROT_READ : (PROT_READ | PROT_WRITE);
  int flags = copy_on_write ? MAP_PRIVATE : MAP_SHARED;
  void *p = ::mmap(nullptr, static_cast<size_t>(size), prot, flags, fd, static_cast<off_t>(offset));
  // mmap reports failure with MAP_FAILED, which is not null, so it is converted for callers that
  // test the pointer.
  return p == MAP_FAILED ? nullptr : p;
}

int plat_unmap(void *base, uint64_t size) { return ::munmap(base, static_cast<size_t>(size)); }

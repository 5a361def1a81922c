/*
 * Lists one directory through a heap-allocated stream that owns the system's DIR handle. Opening
 * creates the stream, each step fills an entry supplied by the caller, and closing releases both,
 * so the stream must not be used afterwards.
 */
#include "shared/platform/plat_dirent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct PlatDirStream {
  DIR *dir;
};

PlatDirStream *plat_dir_open(const char *path) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = ::open(*path ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR *dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // close may overwrite errno, so the error from fdopendir is kept across it.
    int err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  return new PlatDirStream{dir};
}

int plat_dir_next(PlatDirStream *stream, PlatDirEntry *entry) {
  if (stream == nullptr || entry == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  struct dirent *d = ::readdir(stream->dir);
  if (d == nullptr) return errno == 0 ? 0 : -1;
  size_t length = ::strnlen(d->d_name, sizeof entry->name - 1);
  std::memcpy(entry->name, d->d_name, length);
  entry->name[length] = '\0';
  entry->is_link = d->d_type == DT_LNK;
  entry->is_dir = d->d_type == DT_DIR;
  // Links, and entries of file systems that do not tell the type, are asked.
  if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
    int fd = ::dirfd(stream->dir);
    struct stat st;
    if (d->d_type == DT_UNKNOWN && ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      entry->is_link = S_ISLNK(st.st_mode);
    // This call follows links: a link to a directory sets both flags, a dangling link only
    // is_link.
    entry->is_dir = ::fstatat(fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
  return 1;
}

int plat_dir_close(PlatDirStream *stream) {
  if (stream == nullptr) return 0;
  int r = ::closedir(stream->dir);
  delete stream;
  return r;
}

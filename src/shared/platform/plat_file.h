// Files of the operating system for the support library's file layer:
// descriptors and streams (always close-on-exec unless asked otherwise),
// status, permissions, times, links, renames, truncation and mapping.
// Every call answers -1 (or null) with errno set on failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Open flags of the library, in the values its callers have always used; the
// text and binary bits only select a line-end mode that this platform does
// not have, and are never handed to the system.
enum : int {
  PLAT_O_RDONLY = 0x0000,
  PLAT_O_WRONLY = 0x0001,
  PLAT_O_RDWR = 0x0002,
  PLAT_O_ACCMODE = 0x0003,
  PLAT_O_APPEND = 0x0008,
  PLAT_O_CREAT = 0x0100,
  PLAT_O_TRUNC = 0x0200,
  PLAT_O_EXCL = 0x0400,
  PLAT_O_TEXT = 0x4000,
  PLAT_O_BINARY = 0x8000,
  PLAT_O_INHERIT = 0x10000,  // the descriptor stays open in child processes
};

// Status of a file as the system reports it (mode bits: type mask 0xF000,
// directory 0x4000, regular file 0x8000, permissions in octal).
struct PlatStat {
  uint64_t dev;
  uint64_t ino;
  uint32_t mode;
  int32_t nlink;
  int32_t uid;
  int32_t gid;
  uint64_t rdev;
  int64_t size;
  int64_t atime;
  int64_t mtime;
  int64_t ctime;
};

int plat_open(const char *path, int flags, int mode);
int plat_close(int fd);
int64_t plat_read(int fd, void *buf, uint64_t count);
int64_t plat_write(int fd, const void *data, uint64_t count);
int64_t plat_lseek(int fd, int64_t offset, int whence);
int plat_fsync(int fd);
int plat_ftruncate(int fd, int64_t size);

int plat_stat(const char *path, PlatStat *st);   // follows symbolic links
int plat_lstat(const char *path, PlatStat *st);  // the link itself
int plat_fstat(int fd, PlatStat *st);
// Mode bits: 0 existence, 1 execute, 2 write, 4 read.
int plat_access(const char *path, int mode);

int plat_unlink(const char *path);
// Replaces an existing target in one step.
int plat_rename(const char *src, const char *dst);
int plat_chmod(const char *path, unsigned mode);
// Sets access and modification times in seconds, or both to now.
int plat_utimes(const char *path, int64_t atime, int64_t mtime, bool now);

// Canonical absolute path with every link resolved; false when it cannot be formed.
bool plat_realpath(const char *path, std::string &out);
bool plat_readlink(const char *path, std::string &out);

// Streams: the mode is a C mode where 't', 'b', 'c' and 'n' (line-end and
// commit choices of other systems) are dropped; the stream is close-on-exec.
FILE *plat_fopen(const char *path, const char *mode);
FILE *plat_freopen(const char *path, const char *mode, FILE *stream);
FILE *plat_fdopen(int fd, const char *mode);
int plat_fileno(FILE *stream);
int64_t plat_ftell(FILE *stream);
int plat_fseek(FILE *stream, int64_t offset, int whence);
// Stands in for the handle inherit flag: clears or sets close-on-exec.
int plat_set_inherit(int fd, bool inherit);

// Mapping: views must start at a multiple of the granularity.
uint64_t plat_map_granularity(void);
void *plat_map(int fd, uint64_t size, uint64_t offset, bool read_only, bool copy_on_write);
int plat_unmap(void *base, uint64_t size);

// The library's status record of a file and the queries built on it:
// status through viewpathing, sizes, directory, executable and existence
// tests, modification-time comparisons and the current time.
#pragma once

#include <cstdint>

struct PlatStat;

constexpr uint32_t GEN_S_IFMT = 0xF000;
constexpr uint32_t GEN_S_IFDIR = 0x4000;
constexpr uint32_t GEN_S_IFREG = 0x8000;

struct GenStat {
  uint64_t device;
  uint32_t mode;  // type 0xF000, permissions octal
  int32_t links;
  int32_t user;
  int32_t group;
  uint64_t special_device;
  int32_t size;  // low 32 bits of size64
  int32_t reserved1;
  int32_t reserved2;
  int64_t access_time;
  int64_t modification_time;
  int64_t status_change_time;
  uint64_t file_number;
  int64_t size64;
  uint64_t reserved3;
};

// Fills st from the system's record; the reserved fields become 0.
void gen_stat_from_plat(const PlatStat &in, GenStat *st);

// Status through viewpathing (a file missing here is looked for in the lower
// trees); 0 or -1 with errno. Sizes of any length are reported.
int gen_stat(const char *path, GenStat *st);
int gen_fstat(int fd, GenStat *st);

int gen_filesize(const char *path);        // -1 also for files of 4 GiB or more
int64_t gen_filesize64(const char *path);  // -1 when there is no status

// 1 directory, 0 not a directory or missing, -1 for NULL or empty.
int gen_isdir(const char *path);
int gen_isdir_in(const char *dir, const char *name);
// -1 for NULL, empty or missing, 0 for a directory, 1 otherwise; a name
// without extension that does not exist is tried with ".exe" as well.
int gen_isexecutable(const char *path);
// 1 when the file exists in any tree; errno is left as it was.
int gen_exists(const char *path);
// -1 when a has no status, 1 when b has none or a is newer, else 0.
int gen_isnewer(const char *a, const char *b);
int gen_modifiedafter(const char *path, int64_t time);

// Seconds since the epoch, also stored at out when it is not NULL.
int64_t gen_time(int64_t *out);
int64_t gen_time64(int64_t *out);

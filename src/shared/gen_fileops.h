// File access beyond reading and writing: times, touching, permission
// changes, directory creation, removal, renaming, moving, copying,
// comparing and truncating. 0 is success and -1 failure unless stated.
#pragma once

#include <cstdint>

int gen_settimes(const char *path, int64_t atime, int64_t mtime, bool now);
int gen_copytimes(const char *src, const char *dst);  // errno is left as it was
int gen_touch(const char *path);

// Answers the file's mode (0 when it has no status); a mode pointer whose
// target is 0 receives that mode, or 0664 for a missing file.
int gen_getmode(const char *path, int *mode);
int gen_copymode(const char *dst, const char *src);
// Each sets a changed mode and answers the old one; a mode of 0 stands for
// the file's current mode.
int gen_chmod_noread(const char *path, int mode);     // m & 0333
int gen_chmod_readonly(const char *path, int mode);   // m & 0555
int gen_chmod_addread(const char *path, int mode);    // m | 0440
int gen_chmod_addwrite(const char *path, int mode);   // m | 0220
int gen_chmod_exec(const char *path);                 // current | 0110
int gen_chmod_addrw(const char *path, int mode);      // m | 0660
int gen_chmod_writeonly(const char *path, int mode);  // (m & 0155) | 0200

int gen_mkdir(const char *path, int mode);     // 0 also when already a directory
int gen_mkdirs(const char *path, int mode);    // creates missing parents first
int gen_mkdirs_ok(const char *path, int mode); // 1 when the directory exists afterwards
int gen_remove(const char *path);              // files only; makes them writable when needed
int gen_rename(const char *src, const char *dst);
int gen_rename_transacted(const char *src, const char *dst);
int gen_move(const char *src, const char *dst);
int gen_copyfile_raw(const char *src, const char *dst);
int gen_copyfile(const char *src, const char *dst);
int gen_copyfile_force(const char *src, const char *dst);
int gen_cmpfiles(const char *a, const char *b);  // 0 same, 1 different, -1 error
int gen_truncate(const char *path, int64_t size);
int gen_ftruncate(int fd, int64_t size);

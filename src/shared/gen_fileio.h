// Error-checking file I/O: the open wrappers (straight to the system or
// through viewpathing), the safe stream family that reports failures in
// fixed words, and descriptor reads and writes that accept 64-bit counts.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shared/platform/plat_file.h"

// Open flags; GEN_O_TEXT and GEN_O_BINARY read the same bytes on this platform.
constexpr int GEN_O_RDONLY = PLAT_O_RDONLY;
constexpr int GEN_O_WRONLY = PLAT_O_WRONLY;
constexpr int GEN_O_RDWR = PLAT_O_RDWR;
constexpr int GEN_O_ACCMODE = PLAT_O_ACCMODE;
constexpr int GEN_O_APPEND = PLAT_O_APPEND;
constexpr int GEN_O_CREAT = PLAT_O_CREAT;
constexpr int GEN_O_TRUNC = PLAT_O_TRUNC;
constexpr int GEN_O_EXCL = PLAT_O_EXCL;
constexpr int GEN_O_TEXT = PLAT_O_TEXT;
constexpr int GEN_O_BINARY = PLAT_O_BINARY;
constexpr int GEN_O_INHERIT = PLAT_O_INHERIT;  // keep open in child processes

int gen_raw_creat(const char *path, int pmode);
int gen_creat(const char *path, int pmode);
int gen_raw_open(const char *path, int flags, int pmode);
int gen_open(const char *path, int flags, int pmode);
FILE *gen_raw_fopen(const char *path, const char *mode);
FILE *gen_fopen(const char *path, const char *mode);
FILE *gen_raw_freopen(const char *path, const char *mode, FILE *stream);
FILE *gen_freopen(const char *path, const char *mode, FILE *stream);
int gen_close(int fd);

// Ends the program (status 1) when the file cannot be opened; what may be NULL.
FILE *gen_safe_fopen(const char *path, const char *what, const char *mode);
int gen_safe_fread(const char *label, void *buf, int size, int count, FILE *fp);
int64_t gen_safe_fread64(const char *label, void *buf, uint64_t size, uint64_t count, FILE *fp);
// Reads one block of size bytes; a NULL buf gets a new zero-filled buffer.
void *gen_safe_fread_block(const char *label, FILE *fp, void *buf, uint64_t size);
int gen_safe_fwrite(const char *label, const void *data, int size, int count, FILE *fp);
int64_t gen_safe_fwrite64(const char *label, const void *data, uint64_t size, uint64_t count, FILE *fp);
int gen_safe_fclose(const char *path, const char *what, FILE *fp);
// End the program (status 1) when the seek fails.
int gen_safe_fseek(const char *label, FILE *fp, int32_t offset, int whence);
int gen_safe_fseek64(const char *label, FILE *fp, int64_t offset, int whence);

// Counts above 32 bits are reported and cut to their low 32 bits.
int gen_read(int fd, void *buf, uint64_t count);
int gen_write(int fd, const void *data, uint64_t count);
int64_t gen_lseek64(int fd, int64_t offset, int whence);
int64_t gen_ftell64(FILE *fp);
int gen_fseek64(FILE *fp, int64_t offset, int whence);

/*
 * Wraps streams and descriptors so that failures are reported in fixed words in one place. The
 * open functions pass to the V_ layer, the raw ones to its plain variants. The safe stream
 * functions go through read_items, write_items or gen_fseek64, where a NULL stream becomes an
 * EBADF failure, and word their message by the optional label. Failed reads, writes and closes are
 * reported and returned, while a failed open or seek ends the program. Descriptor reads and writes
 * pass through cut_count, which bounds each request, so callers must expect short counts and loop.
 */
#include "shared/gen_fileio.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"

namespace {

constexpr const char *kOpenWhat = "Unable to open %s '%s' for %s";
constexpr const char *kOpen = "Unable to open %s for %s";
constexpr const char *kOutput = "output";
constexpr const char *kInput = "input";
constexpr const char *kNullRead = "internal: null buffer passed to gen_safe_fread";
constexpr const char *kNullRead64 = "internal: null buffer passed to gen_safe_fread64";
constexpr const char *kReadLabel = "Error reading from '%s'";
constexpr const char *kRead = "Error reading from file";
constexpr const char *kWriteLabel = "Error writing to '%s'";
constexpr const char *kWrite = "Error writing to file";
constexpr const char *kClose = "Error closing %s";
constexpr const char *kCloseNull = "Attempt to close NULL file %s";
constexpr const char *kSeekLabel = "seek failed to %d in '%s'";
constexpr const char *kSeek = "seek failed to %d in file";
constexpr const char *kSeek64Label = "seek failed to 0x%I64x in '%s'";
constexpr const char *kSeek64 = "seek failed to 0x%I64x in file";
constexpr const char *kReadTooBig = "gen_read(): count exceeds unsigned 32-bit range";
constexpr const char *kWriteTooBig = "gen_write(): count exceeds unsigned 32-bit range";

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// One call of the system moves at most this much; larger counts are
// handed over in several calls so that the int result stays true.
constexpr uint64_t kMaxChunk = 0x7FFFF000u;

void report_read(const char *label) {
  if (label)
    gen_perror(kReadLabel, label);
  else
    gen_perror(kRead);
}

void report_write(const char *label) {
  if (label)
    gen_perror(kWriteLabel, label);
  else
    gen_perror(kWrite);
}

// Reports a count above 32 bits and keeps its low 32 bits, then applies the chunk limit:
// 0x100000005 is reported and becomes 5, while 0xC0000000 passes without a message and becomes
// 0x7FFFF000. The result fits a positive int, which the casts in gen_read and gen_write rely on.
uint64_t cut_count(uint64_t count, const char *message) {
  if (count > kMax32) {
    gen_error(message);
    count &= kMax32;
  }
  return count < kMaxChunk ? count : kMaxChunk;
}

// A missing stream reads and writes nothing, like a failing one.
size_t read_items(void *buf, uint64_t size, uint64_t count, FILE *fp) {
  if (!fp) {
    // fread must not be given a NULL stream; errno is set so that the report that follows has a
    // reason to show.
    errno = EBADF;
    return 0;
  }
  return std::fread(buf, static_cast<size_t>(size), static_cast<size_t>(count), fp);
}

size_t write_items(const void *data, uint64_t size, uint64_t count, FILE *fp) {
  if (!fp) {
    errno = EBADF;
    return 0;
  }
  return std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), fp);
}

}  // namespace

int gen_raw_creat(const char *path, int pmode) { return V_plain_creat(path, pmode); }
int gen_creat(const char *path, int pmode) { return V_creat(path, pmode); }
int gen_raw_open(const char *path, int flags, int pmode) { return V_plain_open(path, flags, pmode); }
int gen_open(const char *path, int flags, int pmode) { return V_open(path, flags, pmode); }
FILE *gen_raw_fopen(const char *path, const char *mode) { return V_plain_fopen(path, mode); }
FILE *gen_fopen(const char *path, const char *mode) { return V_fopen(path, mode); }
FILE *gen_raw_freopen(const char *path, const char *mode, FILE *stream) {
  return V_plain_freopen(path, mode, stream);
}
FILE *gen_freopen(const char *path, const char *mode, FILE *stream) {
  return V_freopen(path, mode, stream);
}
int gen_close(int fd) { return plat_close(fd); }

FILE *gen_safe_fopen(const char *path, const char *what, const char *mode) {
  // The first of these letters decides the word in the message, so "r+" counts as input although
  // it can also write.
  const char *found = mode ? std::strpbrk(mode, "wra") : nullptr;
  bool output = found && (*found == 'w' || *found == 'a');
  bool append = found && *found == 'a';
  const char *direction = output ? kOutput : kInput;
  FILE *fp = nullptr;
  // On POSIX systems fopen can open a directory for reading and only the first read fails, so
  // directories are refused here.
  if (gen_isdir(path) == 1) {
    errno = EISDIR;
  } else {
    fp = gen_fopen(path, mode);
    // Puts the position at the end at once, so that gen_ftell64 tells the end of the file even
    // before the first write.
    if (fp && append) gen_fseek64(fp, 0, SEEK_END);
  }
  if (!fp) {
    const char *shown = path ? path : "";
    if (what)
      gen_perror_exit(1, kOpenWhat, what, shown, direction);
    else
      gen_perror_exit(1, kOpen, shown, direction);
  }
  return fp;
}

// Answers the number of complete items. Only zero is reported, so 3 items out of 10 come back as 3
// without a message, and an end of file with nothing read is reported like an error.
int gen_safe_fread(const char *label, void *buf, int size, int count, FILE *fp) {
  if (!buf) {
    gen_error(kNullRead);
    return -1;
  }
  if (size <= 0 || count <= 0) {
    report_read(label);
    return 0;
  }
  int n = static_cast<int>(read_items(buf, static_cast<uint64_t>(size), static_cast<uint64_t>(count), fp));
  if (n <= 0) report_read(label);
  return n;
}

int64_t gen_safe_fread64(const char *label, void *buf, uint64_t size, uint64_t count, FILE *fp) {
  if (!buf) {
    gen_error(kNullRead64);
    return -1;
  }
  int64_t n = static_cast<int64_t>(read_items(buf, size, count, fp));
  if (n <= 0) report_read(label);
  return n;
}

void *gen_safe_fread_block(const char *label, FILE *fp, void *buf, uint64_t size) {
  if (!buf) buf = gen_alloc_hook(1, static_cast<size_t>(size));
  // The block is asked for as one item, so a file with fewer than size bytes left counts as 0 and
  // is reported. The buffer is returned even then; one allocated here passes to the caller.
  size_t n = buf ? read_items(buf, size, 1, fp) : 0;
  if (n == 0) report_read(label);
  return buf;
}

int gen_safe_fwrite(const char *label, const void *data, int size, int count, FILE *fp) {
  if (size <= 0 || count <= 0) return 0;
  int n = static_cast<int>(write_items(data, static_cast<uint64_t>(size), static_cast<uint64_t>(count), fp));
  // Unlike reading, any shortfall is reported: 9 of 10 items written gives a message and the
  // result 9.
  if (n < count) report_write(label);
  return n;
}

int64_t gen_safe_fwrite64(const char *label, const void *data, uint64_t size, uint64_t count, FILE *fp) {
  size_t n = write_items(data, size, count, fp);
  if (n < count) report_write(label);
  return static_cast<int64_t>(n);
}

int gen_safe_fclose(const char *path, const char *what, FILE *fp) {
  // Stays -1 for a NULL stream, which is reported without a system error because no call was made.
  int r = -1;
  if (fp) {
    r = V_fclose(fp);
    if (r == 0) return 0;
  }
  std::string label = path ? path : "";
  // With what "log" and path "a.txt" the message names log 'a.txt'; without what it names the bare
  // path.
  if (what) label = std::string(what) + " '" + label + "'";
  if (fp)
    gen_perror(kClose, label.c_str());
  else
    gen_error(kCloseNull, label.c_str());
  return r;
}

int gen_safe_fseek(const char *label, FILE *fp, int32_t offset, int whence) {
  int r = gen_fseek64(fp, offset, whence);
  if (r < 0) {
    if (label)
      gen_perror_exit(1, kSeekLabel, offset, label);
    else
      gen_perror_exit(1, kSeek, offset);
  }
  return r;
}

int gen_safe_fseek64(const char *label, FILE *fp, int64_t offset, int whence) {
  int r = gen_fseek64(fp, offset, whence);
  if (r < 0) {
    if (label)
      gen_perror_exit(1, kSeek64Label, offset, label);
    else
      gen_perror_exit(1, kSeek64, offset);
  }
  return r;
}

int gen_read(int fd, void *buf, uint64_t count) {
  return static_cast<int>(plat_read(fd, buf, cut_count(count, kReadTooBig)));
}

int gen_write(int fd, const void *data, uint64_t count) {
  return static_cast<int>(plat_write(fd, data, cut_count(count, kWriteTooBig)));
}

int64_t gen_lseek64(int fd, int64_t offset, int whence) { return plat_lseek(fd, offset, whence); }

int64_t gen_ftell64(FILE *fp) {
  if (!fp) {
    errno = EBADF;
    return -1;
  }
  return plat_ftell(fp);
}

int gen_fseek64(FILE *fp, int64_t offset, int whence) {
  if (!fp) {
    errno = EBADF;
    return -1;
  }
  return plat_fseek(fp, offset, whence);
}

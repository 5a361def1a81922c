#include "cli/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/platform/plat_file.h"

namespace strcli {

namespace {

struct FileCloser {
  FILE *file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

bool failed(std::string *why, const char *text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool readImageFile(const std::string &path, uint64_t max_bytes, std::vector<uint8_t> *bytes, bool *too_large,
                   std::string *why) {
  *too_large = false;
  FileCloser in{plat_fopen(path.c_str(), "rb")};
  if (!in.file) return failed(why, std::strerror(errno));
  // Read in pieces rather than trusting a size asked beforehand: the path may
  // name a pipe, or a file that grows while it is read. A directory opens,
  // and its first read fails.
  std::vector<uint8_t> data;
  uint8_t piece[64 * 1024];
  for (;;) {
    errno = 0;
    const size_t n = std::fread(piece, 1, sizeof piece, in.file);
    if (std::ferror(in.file)) return failed(why, std::strerror(errno ? errno : EIO));
    if (data.size() + n > max_bytes) {
      *too_large = true;
      return false;
    }
    data.insert(data.end(), piece, piece + n);
    if (n < sizeof piece) break;
  }
  bytes->swap(data);
  return true;
}

bool writeImageFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string *why) {
  FILE *out = plat_fopen(path.c_str(), "wb");
  if (!out) return failed(why, std::strerror(errno));
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int write_error = written ? 0 : (errno ? errno : EIO);
  if (std::fclose(out) != 0 && written) return failed(why, std::strerror(errno));
  if (!written) return failed(why, std::strerror(write_error));
  return true;
}

}  // namespace strcli

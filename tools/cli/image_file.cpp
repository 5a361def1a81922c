#include "cli/image_file.h"

#include <cstdio>

#include "shared/platform/plat_file.h"

namespace strcli {

namespace {

struct FileCloser {
  FILE *file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

bool readImageFile(const std::string &path, uint64_t max_bytes, std::vector<uint8_t> *bytes, bool *too_large) {
  *too_large = false;
  FileCloser in{plat_fopen(path.c_str(), "rb")};
  if (!in.file) return false;
  // Read in pieces rather than trusting a size asked beforehand: the path may
  // name a pipe, or a file that grows while it is read.
  std::vector<uint8_t> data;
  uint8_t piece[64 * 1024];
  for (;;) {
    const size_t n = std::fread(piece, 1, sizeof piece, in.file);
    if (data.size() + n > max_bytes) {
      *too_large = true;
      return false;
    }
    data.insert(data.end(), piece, piece + n);
    if (n < sizeof piece) break;
  }
  if (std::ferror(in.file)) return false;
  bytes->swap(data);
  return true;
}

bool writeImageFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *out = plat_fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace strcli

/*
 * Gets version texts from two banners: the one built into this program and the one found by a byte
 * search in a library file, read as plain data. Both lose trailing blanks and tabs.
 */
#include "cli/version_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/image_file.h"
#include "shared/gen_version.h"
#include "shared/gen_version_build.h"

namespace strcli {

namespace {

// Far above any build of the library; a larger file is not it.
constexpr uint64_t kMaxLibraryBytes = 256ull * 1024 * 1024;
constexpr char kBannerStart[] = "@(#)" ZOL_MAKER_NAME ", ";

std::string trimmed(std::string text) {
  const size_t end = text.find_last_not_of(" \t");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

std::string toolVersion() {
  const char *text = gen_version_string(GEN_STAMP_VERSION);
  return trimmed(text ? text : "");
}

bool libraryVersion(const std::string &path, std::string *version, std::string *why) {
  std::vector<uint8_t> bytes;
  bool too_large = false;
  if (!readImageFile(path, kMaxLibraryBytes, &bytes, &too_large, why)) {
    // Other read failures keep the reason readImageFile left in *why.
    if (too_large) *why = CLI_TEXT_NO_BANNER;
    return false;
  }
  const char *start = kBannerStart;
  const auto found = std::search(bytes.begin(), bytes.end(), start, start + std::strlen(start));
  if (found == bytes.end()) {
    *why = CLI_TEXT_NO_BANNER;
    return false;
  }
  const auto text = found + std::ptrdiff_t(std::strlen(start));
  // The text ends at a zero byte, after GEN_STAMP_SIZE bytes or at the end of the file, whichever
  // comes first, so a banner without a terminator cannot lead the search past the buffer.
  const auto limit = text + std::min<std::ptrdiff_t>(bytes.end() - text, GEN_STAMP_SIZE);
  const auto end = std::find(text, limit, uint8_t(0));
  *version = trimmed(std::string(text, end));
  return true;
}

}  // namespace strcli

// Helpers of the command-line host's tests: scratch file paths of their own
// per test process, and the check that this build's library carries the
// flash service at all (tests of the whole road skip without it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/flash_session.h"
#include "host/service_library.h"
#include "shared/platform/plat_process.h"

namespace strcli {

inline std::string testPath(const std::string &name) {
  return ::testing::TempDir() + "strflash_cli_" + std::to_string(plat_getpid()) + "_" + name;
}

inline bool serviceAvailable(std::string *why) {
  const std::string path = defaultLibraryPath();
  if (path.empty()) {
    *why = "this build has no service library";
    return false;
  }
  return strhost::ServiceLibrary::open(path, why) != nullptr;
}

#define NEED_SERVICE()                                           \
  do {                                                           \
    std::string why_;                                            \
    if (!serviceAvailable(&why_)) GTEST_SKIP() << why_;          \
  } while (0)

}  // namespace strcli

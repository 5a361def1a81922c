// Helpers of the command-line host's tests: scratch file paths of their own
// per test process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shared/platform/plat_process.h"

namespace strcli {

inline std::string testPath(const std::string &name) {
  return ::testing::TempDir() + "strflash_cli_" + std::to_string(plat_getpid()) + "_" + name;
}

}  // namespace strcli

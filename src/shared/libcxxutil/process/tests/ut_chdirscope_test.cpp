/*
 * Checks that a UTChdirScope puts the process back in the directory it was created in, whether it
 * changed directory, failed to, or was given none.
 */
#include "shared/libcxxutil/process/ut_chdirscope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/tests/test_tempdir.h"

namespace {

std::string here() { return std::filesystem::current_path().string(); }

TEST(ChdirScope, ChangesForItsLifeAndBack) {
  std::string start = here();
  TestTempDir dir;
  // The current directory is reported with links resolved, so the expected path must be resolved
  // too.
  std::string real = std::filesystem::canonical(dir.path()).string();
  {
    UTChdirScope scope(dir.path().c_str(), false);
    EXPECT_FALSE(scope.failed());
    EXPECT_EQ(here(), real);
    scope.changeTo(nullptr, false);
    EXPECT_EQ(here(), real);
  }
  EXPECT_EQ(here(), start);
  { UTChdirScope only_remembers; }
  EXPECT_EQ(here(), start);
}

TEST(ChdirScope, MissingDirectoryFailsOrIsMade) {
  std::string start = here();
  TestTempDir dir;
  std::string missing = dir / "a/b";
  {
    UTChdirScope scope(missing.c_str(), false);
    EXPECT_TRUE(scope.failed());
    EXPECT_EQ(here(), start);
    // A failed scope can be used again: success clears the failure, and it still returns to the
    // start directory.
    scope.changeTo(missing.c_str(), true);
    EXPECT_FALSE(scope.failed());
    EXPECT_EQ(here(), std::filesystem::canonical(missing).string());
  }
  EXPECT_EQ(here(), start);
}

}  // namespace

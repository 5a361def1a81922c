/*
 * Checks changing directory through a viewpath, where the target may exist only in a lower tree.
 * The fixture puts an empty working tree over a base with directories, enters the working tree and
 * switches viewpathing on. Tests then compare the system's current directory with the one the
 * library records.
 */
#include "shared/gen_vpchdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "shared/gen_file.h"
#include "shared/gen_viewpath.h"
#include "test_tempdir.h"
#include "viewpath_reset.h"

namespace {

// Asks the system itself, as a check on the library's own record from V_current_dir.
std::string cwd_now() { return std::filesystem::current_path().string(); }

class VpChdir : public testing::Test {
 protected:
  void SetUp() override {
    w = t / "W";
    b = t / "B";
    std::filesystem::create_directories(w);
    std::filesystem::create_directories(b + "/sub/deeper");
    std::filesystem::create_directories(b + "/only");
    // A plain file, there to provoke ENOTDIR.
    write_file(b + "/file", "x");
    std::filesystem::current_path(w);
    setenv("NVPATH", (w + ":" + b).c_str(), 1);
    gen_viewpathing(2);
    ASSERT_TRUE(V_isactive());
  }
  ViewpathReset reset_;
  TestTempDir t;
  std::string w, b;
};

}  // namespace

TEST_F(VpChdir, EntersDirectoriesThatExistOnlyBelow) {
  ASSERT_EQ(V_chdir("sub"), 0);
  // Entering a directory known only from B creates it in W, since the process needs a real
  // directory to stand in.
  EXPECT_EQ(gen_isdir((w + "/sub").c_str()), 1);
  EXPECT_EQ(cwd_now(), w + "/sub");
  EXPECT_EQ(std::string(V_current_dir()), w + "/sub");
  ASSERT_EQ(V_chdir("deeper"), 0);
  EXPECT_EQ(std::string(V_current_dir()), w + "/sub/deeper");
  ASSERT_EQ(V_chdir("../.."), 0);
  EXPECT_EQ(std::string(V_current_dir()), w);
  // "^/" counts from the top of the viewpath, whatever the current directory is.
  ASSERT_EQ(V_chdir("^/only"), 0);
  EXPECT_EQ(std::string(V_current_dir()), w + "/only");
  EXPECT_EQ(cwd_now(), w + "/only");
}

TEST_F(VpChdir, ReportsWhyItCannotEnter) {
  EXPECT_EQ(V_chdir("nowhere"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(V_chdir("file"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(V_chdir(""), -1);
  // After three failed attempts neither the real directory nor the record has moved.
  EXPECT_EQ(cwd_now(), w);
  EXPECT_EQ(std::string(V_current_dir()), w);

  GenStat st;
  EXPECT_EQ(V_stat_dir("sub", &st), 0);
  // The mask leaves only the file type bits, so permissions do not matter.
  EXPECT_EQ(st.mode & GEN_S_IFMT, GEN_S_IFDIR);
  EXPECT_EQ(V_stat_dir((w + "/only").c_str(), &st), 0);
  EXPECT_EQ(V_stat_dir("nowhere", &st), -1);
}

TEST(VpChdirOff, IsAPlainChange) {
  ViewpathReset reset;
  TestTempDir t;
  std::filesystem::create_directory(t / "d");
  std::filesystem::current_path(t.path());
  EXPECT_EQ(V_chdir("d"), 0);
  EXPECT_EQ(cwd_now(), t / "d");
  EXPECT_EQ(V_chdir("missing"), -1);
  // With viewpathing off no directory is recorded, even after the successful change above.
  EXPECT_EQ(V_current_dir(), nullptr);
}

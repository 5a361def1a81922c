/*
 * Checks how a URL or a file reaches an outside program, with the helper child standing in for the
 * browser. BROWSER supplies the command line, and PATH holds just the test's own directory, so no
 * installed opener is found by accident. The child writes the words it got to a mark file, which
 * the tests poll before comparing.
 */
#include "shared/libcxxutil/process/ut_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/platform/plat_process.h"
#include "shared/tests/test_tempdir.h"

namespace {

// What the stand-in browser recorded, once it has written it.
std::string recorded(const std::string &path) {
  // The child may still be starting when the open call returns, so the file is polled: 2500 rounds
  // of 2 ms give it about 5 s.
  for (int i = 0; i < 2500 && read_file(path).empty(); ++i) plat_sleep_ms(2);
  return read_file(path);
}

class BrowserTest : public ::testing::Test {
 protected:
  TestTempDir dir;
  std::string mark = dir / "seen";
  std::string stand_in = child_path() + " record=" + mark + " --";
  ScopedEnvValue empty_path{"PATH", dir.path().c_str()};  // nothing to find there
};

TEST_F(BrowserTest, UrlReachesTheBrowserAsOneArgument) {
  ScopedEnvValue browser("BROWSER", stand_in.c_str());
  const char *url = "http://host/a b?x=1&y='2' ;rm -rf";
  EXPECT_TRUE(ut_open_url_in_browser(url, nullptr));
  EXPECT_EQ(recorded(mark), std::string(url) + "\n");
}

// Of two %1 the first is replaced, inside its word, and the URL is not appended as well: pre%1post
// %1 with U gives preUpost %1.
TEST_F(BrowserTest, PlaceholderTakesTheUrlOnce) {
  std::string with_placeholder = stand_in + " pre%1post %1";
  ScopedEnvValue browser("BROWSER", with_placeholder.c_str());
  EXPECT_EQ(owned(ut_browser_command_for("U", nullptr)), stand_in + " preUpost %1");
  EXPECT_TRUE(ut_open_url_in_browser("U", nullptr));
  EXPECT_EQ(recorded(mark), "preUpost\n%1\n");
}

TEST_F(BrowserTest, CommandForAUrl) {
  ScopedEnvValue browser("BROWSER", "viewer -new");
  EXPECT_EQ(owned(ut_browser_command_for("http://x", nullptr)), "viewer -new http://x");
  EXPECT_EQ(owned(ut_browser_command_for("", nullptr)), "viewer -new");
  EXPECT_EQ(owned(ut_find_html_browser(nullptr)), "viewer -new");
}

TEST_F(BrowserTest, NoBrowserGivesTheErrorText) {
  ScopedEnvValue browser("BROWSER", nullptr);
  const char *error = nullptr;
  EXPECT_EQ(ut_find_html_browser(&error), nullptr);
  EXPECT_STREQ(error, "Error: Could not read Windows registry to find the default HTML browser.");
  error = nullptr;
  EXPECT_FALSE(ut_open_url_in_browser("http://x", &error));
  // Compares addresses, not text: the error must be the constant itself.
  EXPECT_EQ(error, UT_BROWSER_NOT_FOUND);
  EXPECT_FALSE(ut_shell_open("file.txt"));
}

TEST_F(BrowserTest, ShellOpenHandsTheFileToTheDesktopOpener) {
  ScopedEnvValue browser("BROWSER", nullptr);
  // The script needs nothing from PATH: /bin/sh is named in full and printf is built into the
  // shell.
  write_file(dir / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + mark + "'\n");
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  EXPECT_EQ(owned(ut_find_html_browser(nullptr)), "xdg-open");
  EXPECT_TRUE(ut_shell_open("my file.txt"));
  EXPECT_EQ(recorded(mark), "my file.txt\n");
}

}  // namespace

/*
 * Checks how a command is wrapped for a command interpreter, when it counts as too long, and how a
 * script file is made for it. The interpreter comes from the environment, so the tests set
 * COMSPEC, SYSTEMROOT and WINDIR themselves; with none of them set the wrapper uses /bin/sh, which
 * lets a test really run its script.
 */
#include "shared/libcxxutil/process/ut_cmdinterp.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_tempname.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/libcxxutil/process/ut_process.h"
#include "shared/tests/test_tempdir.h"

namespace {

TEST(CmdInterp, TooLongFrom32000Characters) {
  EXPECT_FALSE(ut_cmd_too_long(std::string(31999, 'x').c_str()));
  EXPECT_TRUE(ut_cmd_too_long(std::string(32000, 'x').c_str()));
  EXPECT_FALSE(ut_cmd_too_long(nullptr));
}

// COMSPEC wins over SYSTEMROOT, that over WINDIR, and /bin/sh comes last. In the first row the
// slash in the program word becomes two backslashes, while x/y, an argument, keeps its own.
TEST(CmdInterp, WrapPicksTheInterpreterInOrder) {
  struct Case {
    const char *comspec, *systemroot, *windir, *command, *wrapped;
  } cases[] = {
      {nullptr, "C:\\W", "C:\\X", "a/b.cmd x/y", "C:\\W\\system32\\cmd.exe /c 'a\\\\b.cmd x/y'"},
      {nullptr, nullptr, "C:\\X", "run", "C:\\X\\system32\\cmd.exe /c 'run'"},
      {"C:\\cmd.exe", "C:\\W", nullptr, "say \"x\"", "C:\\cmd.exe /c say \"x\""},
      {nullptr, nullptr, nullptr, "a/b it's", "/bin/sh -c 'a/b it\\'s'"},
  };
  for (const Case &c : cases) {
    ScopedEnvValue comspec("COMSPEC", c.comspec);
    ScopedEnvValue systemroot("SYSTEMROOT", c.systemroot);
    ScopedEnvValue windir("WINDIR", c.windir);
    EXPECT_EQ(owned(ut_wrap_in_cmd(c.command)), c.wrapped);
  }
}

const char *g_script_dir = nullptr;
const char *script_dir(const char *) { return g_script_dir; }

// gen_tmpdir_hook is global, so it is saved and put back; otherwise later tests would be sent to
// this test's directory.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gen_tmpdir_hook;
    g_script_dir = dir.path().c_str();
    gen_tmpdir_hook = script_dir;
  }
  void TearDown() override { gen_tmpdir_hook = saved_; }

  TestTempDir dir;
  ScopedEnvValue comspec{"COMSPEC", nullptr};
  ScopedEnvValue systemroot{"SYSTEMROOT", nullptr};
  ScopedEnvValue windir{"WINDIR", nullptr};

 private:
  GenTmpDirHook saved_ = nullptr;
};

TEST_F(ScriptTest, ScriptHoldsTheTextAndRunsThroughTheInterpreter) {
  // The %s shows that the text is written as it stands and not used as a format.
  const char *text = "echo 100%s done > out.txt\n";
  char *line = nullptr;
  std::string name = owned(ut_make_cmd_script(text, &line));
  std::string interpreter_line = owned(line);
  EXPECT_EQ(name.rfind(dir.path() + "/zl_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".cmd");
  EXPECT_EQ(read_file(name), text);
  EXPECT_EQ(file_perms(name), 0700u);
  EXPECT_EQ(interpreter_line, "/bin/sh -c '" + name + "'");
  std::string run = "cd " + dir.path() + " ; " + interpreter_line;
  EXPECT_EQ(ut_run_and_wait(run.c_str(), nullptr), 0);
  EXPECT_EQ(read_file(dir / "out.txt"), "100%s done\n");
}

TEST_F(ScriptTest, UnwritableDirectoryGivesNothing) {
  g_script_dir = "/no/such/dir";
  // Starts as a non-null value so that the null afterwards proves the failing call wrote it.
  char *line = reinterpret_cast<char *>(1);
  EXPECT_EQ(ut_make_cmd_script("x", &line), nullptr);
  EXPECT_EQ(line, nullptr);
}

}  // namespace

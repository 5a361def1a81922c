/*
 * Checks starting child processes, from a command line or an argument vector, and waiting for
 * them. Most tests run a helper program at child_path(), whose arguments tell it what to print and
 * how to exit, and run() collects its status and output through a file. Others look at the
 * prepared command line itself or drive start, wait and close separately; a started child has to
 * be waited for before its id is closed.
 */
#include "shared/libcxxutil/ut_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_cmdline.h"
#include "shared/libcxxutil/tests/ut_child_support.h"
#include "shared/tests/test_tempdir.h"

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  // Runs line with its output going to a file; answers the exit status and
  // leaves the output in out.
  int run(const std::string &line) {
    int status = ut_run_and_wait(line.c_str(), output.c_str());
    out = read_file(output);
    return status;
  }

  // Members are built in this order and destroyed in reverse: no_leaks outlives the others, and
  // dir must exist before output is formed from it.
  NoLeaks no_leaks;
  TestTempDir dir;
  std::string output = dir / "out.txt";
  std::string out;
  // Batch files find no interpreter unless a test sets COMSPEC itself.
  ScopedEnvValue no_comspec{"COMSPEC", nullptr};
};

TEST_F(ProcessTest, RunAndWaitGivesStatusAndEmptiesTheFileFirst) {
  // Longer than the new output, so that leftovers would show behind "short" if the file were not
  // emptied.
  write_file(output, std::string(200, 'x'));
  EXPECT_EQ(run(child_path() + " out=short exit=7"), 7);
  EXPECT_EQ(out, "short");
  EXPECT_EQ(ut_run_and_wait("/no/such/program", output.c_str()), -1);
  EXPECT_EQ(ut_run_and_wait(child_path().c_str(), (dir / "no/such/dir/file").c_str()), -1);
}

TEST_F(ProcessTest, CdPrefixSetsTheChildsDirectory) {
  std::string blank = dir / "with blank";
  std::filesystem::create_directory(blank);
  EXPECT_EQ(run("  cd " + dir.path() + "   ;  " + child_path() + " cwd"), 0);
  EXPECT_EQ(out, "cwd:" + dir.path() + "\n");
  EXPECT_EQ(run("cd '" + blank + "' ; " + child_path() + " cwd"), 0);
  EXPECT_EQ(out, "cwd:" + blank + "\n");
}

TEST_F(ProcessTest, MalformedCommandLinesFail) {
  // In turn: no command, a cd without its semicolon, a cd with nothing after it, and a quote that
  // is never closed.
  const std::string bad[] = {"", "cd /tmp " + child_path(), "cd /tmp ;   ", "\"" + child_path() + " args"};
  for (const std::string &line : bad) {
    // Starts nonzero to prove that a failed call resets the id to 0.
    UTChildId child = 5;
    EXPECT_FALSE(ut_run_command_line(line.c_str(), &child, -1, -1, -1, 0)) << line;
    EXPECT_EQ(child, 0);
  }
}

TEST_F(ProcessTest, PreparedLineAndDirectory) {
  ScopedEnvValue comspec("COMSPEC", "/i/cmd");
  struct Case {
    const char *line, *dir, *prepared;
  } cases[] = {
      {"  prog a b", nullptr, "prog a b"},
      {"cd /x ;  prog 'a b'", "/x", "prog 'a b'"},  // the command stays as written
      {"cd '/x y'  ; p", "/x y", "p"},
      {"cd \"/q r\";p", "/q r", "p"},
      {"'p q' 'r s'", nullptr, "\"p q\" \"r s\""},
      {"run.BAT x", nullptr, "/i/cmd /c run.BAT x"},
  };
  for (const Case &c : cases) {
    char *dir = nullptr, *line = nullptr;
    ASSERT_TRUE(ut_prepare_command_line(c.line, &dir, &line)) << c.line;
    EXPECT_STREQ(dir, c.dir) << c.line;
    EXPECT_STREQ(line, c.prepared) << c.line;
    gen_free_hook(dir);
    gen_free_hook(line);
  }
}

TEST_F(ProcessTest, ProgramWithoutExtensionFindsTheExeName) {
  std::filesystem::copy_file(child_path(), dir / "tool.exe");
  // No file is called plain "tool", so the start succeeds only by trying the name with .exe added.
  EXPECT_EQ(run(dir / "tool" + " exit=3"), 3);
  EXPECT_EQ(run("\"" + dir / "tool" + "\" out=quoted"), 0);
  EXPECT_EQ(out, "quoted");
  char *name = ut_program_with_exe((dir / "tool").c_str());
  EXPECT_EQ(std::string(name), dir / "tool.exe");
  gen_free_hook(name);
  EXPECT_EQ(run(dir / "tool.sh"), -1);  // any other extension is left alone
}

TEST_F(ProcessTest, BatchFilesRunThroughComspec) {
  EXPECT_EQ(run("run.bat args -- x"), -1);
  ScopedEnvValue comspec("COMSPEC", child_path().c_str());
  // The interpreter gets "/c", the batch name and the rest as words.
  EXPECT_EQ(run("run.bat args -- x"), 0);
  EXPECT_EQ(out, "arg:" + hex_of("x") + "\n");
}

TEST_F(ProcessTest, QuotedLineOfAVectorSplitsBackIntoItsWords) {
  // The blank forces quotes around "dir x\", which puts its last backslash right before the
  // closing quote; unless escaped, it would swallow that quote and join the next word.
  Words words{child_path(), "args", "--", "a b", "say \"x\"", "dir x\\", "plain"};
  char *line = ut_argv_command_line(words.argv(), true);
  EXPECT_EQ(run(line), 0);
  gen_free_hook(line);
  EXPECT_EQ(out, "arg:" + hex_of("a b") + "\narg:" + hex_of("say \"x\"") + "\narg:" + hex_of("dir x\\") +
                     "\narg:" + hex_of("plain") + "\n");
}

TEST_F(ProcessTest, WaitProcessesTimesOutThenReportsTheExit) {
  Words words{child_path(), "sleep=200", "exit=4"};
  UTChildId child = 0;
  ASSERT_TRUE(ut_start_argv(words.argv()[0], words.argv(), &child, -1, -1, -1, 0));
  int code = 99;
  // The child sleeps longer than the timeout, so the wait answers 0 and leaves code as it was. A
  // timeout of -1 waits until the child exits, and the result is then its id.
  EXPECT_EQ(ut_wait_processes(&code, false, 10, &child, 1), 0);
  EXPECT_EQ(code, 99);
  EXPECT_EQ(ut_wait_processes(&code, true, -1, &child, 1), child);
  EXPECT_EQ(code, 4);
  ut_close_child(child);
  EXPECT_EQ(ut_wait_processes(&code, false, 0, &child, 1), -1);  // no longer a child
}

TEST_F(ProcessTest, StartProgramAndMissingPrograms) {
  UTChildId child = 0;
  ASSERT_TRUE(ut_start_program(child_path().c_str(), &child, -1, -1, -1, UT_DETACHED_PROCESS));
  // The exit status may be left out by passing null.
  EXPECT_EQ(ut_wait_processes(nullptr, false, -1, &child, 1), child);
  ut_close_child(child);
  // child still holds the id of the closed process, so the failed start has to overwrite it with
  // 0.
  EXPECT_FALSE(ut_start_program("/no/such/program", &child, -1, -1, -1, 0));
  EXPECT_EQ(child, 0);
}

TEST(HideConsole, SetAnswersThePreviousValue) {
  bool old = ut_set_hide_console(true);
  EXPECT_TRUE(ut_get_hide_console());
  // Puts the process-wide setting back and, in the same call, checks that the true set above is
  // reported as the previous value.
  EXPECT_TRUE(ut_set_hide_console(old));
  EXPECT_EQ(ut_get_hide_console(), old);
}

}  // namespace

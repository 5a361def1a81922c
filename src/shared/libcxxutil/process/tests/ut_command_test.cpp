/*
 * Runs UTCommand, the capture helpers and the IDE launcher against a real helper child, whose
 * steps (such as out=, err=, sleep= and exit=) are given as its arguments. A test sets up pipes
 * and collection before start(), then writes, reads or waits, and compares output and exit status.
 * The fixture installs the real clock for the time-outs and checks at the end that no descriptor
 * or child record is left, so a command made with new must be deleted within its test.
 */
#include "shared/libcxxutil/process/ut_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/platform/plat_process.h"
#include "shared/tests/test_tempdir.h"

namespace {

// A command on the helper child with the given steps.
UTCommand *helper(std::vector<std::string> steps) {
  steps.insert(steps.begin(), child_path());
  // words is gone when this returns, so the tests depend on the command keeping its own copy of
  // the strings.
  Words words(steps);
  return new UTCommand(words.argv(), words.count());
}

std::string stdout_of(UTCommand &c) { return owned(c.getStdoutText(nullptr)); }

// An ended child keeps its /proc entry until it has been waited for, so a missing entry shows that
// it was reaped too. This needs the system's process id, from getChildPid(true).
bool process_gone(int pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

class CommandTest : public ::testing::Test {
 protected:
  RealClock real_clock;
  NoLeaks no_leaks;
};

TEST_F(CommandTest, AwkwardArgumentsArriveUnchanged) {
  const std::vector<std::string> awkward = {"",        " ",      "a b",      "\"",          "a\"b",
                                            "a\\\"b",  "back\\", "back\\\\", "'single'",    "x&y",
                                            "tab\tin", "\\\\srv\\share", "trail \\\\", "%1 $HOME `id`"};
  std::vector<std::string> steps = {"args", "--"};
  steps.insert(steps.end(), awkward.begin(), awkward.end());
  UTCommand *c = helper(steps);
  c->setCollectStdout(true);
  ASSERT_TRUE(c->start());
  EXPECT_TRUE(c->wait(-1));
  std::string expected;
  for (const std::string &a : awkward) expected += "arg:" + hex_of(a) + "\n";
  EXPECT_EQ(stdout_of(*c), expected);
  EXPECT_EQ(c->getExitStatus(), 0);
  delete c;
}

TEST_F(CommandTest, PipesAllThreeStreams) {
  UTCommand *c = helper({"stdin-line", "err=oops\\n", "exit=5"});
  c->setPipeStdin(true);
  c->setCollectStdout(true);
  c->setCollectStderr(true);
  ASSERT_TRUE(c->start());
  EXPECT_NE(c->getStdinPipe(), nullptr);
  EXPECT_TRUE(c->writeStdinString("hello\n"));
  EXPECT_EQ(owned(c->readStdoutLine(-1)), "line:hello");
  EXPECT_TRUE(c->wait(-1));
  EXPECT_EQ(owned(c->getStderrText(nullptr)), "oops\n");
  EXPECT_EQ(c->getExitCode(), 5);
  // Once wait() has seen the end, the object has no child, and waiting or writing again is
  // refused.
  EXPECT_EQ(c->getChildPid(true), UT_NO_CHILD);
  EXPECT_FALSE(c->isExecuting());
  EXPECT_FALSE(c->wait(10));  // already finished
  EXPECT_FALSE(c->writeStdinString("late"));
  delete c;
}

TEST_F(CommandTest, StdinLinesGoOutWithCarriageReturns) {
  UTCommand *c = helper({"stdin-count"});
  c->setPipeStdin(true);
  c->setCollectStdout(true);
  ASSERT_TRUE(c->start());
  // Three bytes go in and four arrive: a\nb is sent as a\r\nb.
  EXPECT_TRUE(c->writeStdin("a\nb", 3));
  c->closeStdin();
  EXPECT_TRUE(c->wait(-1));
  EXPECT_EQ(stdout_of(*c), "stdin:4\n");
  delete c;

  UTCommand plain(child_path().c_str());
  EXPECT_FALSE(plain.writeStdinString("not piped"));
}

TEST_F(CommandTest, LargeInputAndOutputDoNotDeadlock) {
  // More than a pipe holds each way: the writer must read output meanwhile.
  UTCommand *c = helper({"stdin"});
  c->setPipeStdin(true);
  c->setCollectStdout(true);
  ASSERT_TRUE(c->start());
  // It holds no newline, so no carriage return is added and the length read back equals the length
  // written.
  std::string big(300000, 'z');
  EXPECT_TRUE(c->writeStdinString(big.c_str()));
  c->closeStdin();
  EXPECT_TRUE(c->wait(-1));
  int length = 0;
  c->getStdoutData(&length);
  EXPECT_EQ(length, 300000);
  delete c;
}

TEST_F(CommandTest, LinesAndTheTail) {
  UTCommand *c = helper({"out=a\\r\\nb"});
  c->setCollectStdout(true);
  ASSERT_TRUE(c->start());
  // The line comes back without its \r\n. b has no line end, so the tail call delivers it, and a
  // second tail call finds nothing.
  EXPECT_EQ(owned(c->readStdoutLine(-1)), "a");
  EXPECT_EQ(owned(c->readStdoutTail(-1)), "b");
  EXPECT_EQ(c->readStdoutTail(0), nullptr);
  c->discardConsumedOutput();
  c->wait(-1);  // may have finished already while the tail was read
  delete c;
}

// The later setter wins: joining after collecting leaves no stderr pipe and gives ABC in the order
// written, while collecting after joining keeps A and B apart.
TEST_F(CommandTest, StderrJoinAndCollectionTurnEachOtherOff) {
  UTCommand *joined = helper({"out=A", "err=B", "out=C"});
  joined->setCollectStderr(true);
  joined->setStderrToStdout(true);
  joined->setCollectStdout(true);
  ASSERT_TRUE(joined->start());
  EXPECT_EQ(joined->getStderrPipe(), nullptr);
  EXPECT_TRUE(joined->wait(-1));
  EXPECT_EQ(stdout_of(*joined), "ABC");
  delete joined;

  UTCommand *apart = helper({"out=A", "err=B"});
  apart->setStderrToStdout(true);
  apart->setCollectStderr(true);
  apart->setCollectStdout(true);
  ASSERT_TRUE(apart->start());
  EXPECT_TRUE(apart->wait(-1));
  EXPECT_EQ(stdout_of(*apart), "A");
  EXPECT_EQ(owned(apart->getStderrText(nullptr)), "B");
  delete apart;
}

TEST_F(CommandTest, EnvironmentAndLibraryPath) {
  std::string dir = std::filesystem::path(child_path()).parent_path().string();
  // The program's directory goes after an existing value. With the variable unset it stands alone,
  // as a leading colon would add an empty entry, which the loader reads as the current directory.
  struct Case {
    const char *before;
    std::string seen;
  } cases[] = {{"/first", "/first:" + dir}, {nullptr, dir}};
  for (const Case &k : cases) {
    ScopedEnvValue lib("LD_LIBRARY_PATH", k.before);
    UTCommand *c = helper({"env=LD_LIBRARY_PATH", "env=ZOL_CMD_ADDED"});
    c->addEnvironment("ZOL_CMD_ADDED", "yes");
    c->addProgramDirToLibraryPath();
    c->setCollectStdout(true);
    ASSERT_TRUE(c->start());
    EXPECT_TRUE(c->wait(-1));
    EXPECT_EQ(stdout_of(*c), "env:LD_LIBRARY_PATH=" + k.seen + "\nenv:ZOL_CMD_ADDED=yes\n");
    delete c;
  }
}

TEST_F(CommandTest, ChildSeesOnlyItsStandardStreams) {
  TestTempDir keep_open;  // a descriptor of ours the child must not get
  // Opened without close-on-exec, so the start of the child must keep it out: fds:3 counts just
  // stdin, stdout and stderr.
  FILE *mine = fopen((keep_open / "f").c_str(), "w");
  UTCommand *c = helper({"fds", "cwd"});
  c->setCollectStdout(true);
  c->setWorkingDirectory(keep_open.path().c_str());
  ASSERT_TRUE(c->start());
  EXPECT_TRUE(c->wait(-1));
  EXPECT_EQ(stdout_of(*c), "fds:3\ncwd:" + keep_open.path() + "\n");
  delete c;
  fclose(mine);
}

TEST_F(CommandTest, KillOnDestroyEndsAndReapsTheChild) {
  UTCommand *c = helper({"sleep=10000"});
  ASSERT_TRUE(c->start());
  int pid = c->getChildPid(true);
  EXPECT_GT(pid, 0);
  EXPECT_NE(pid, c->getChildPid(false));
  delete c;
  EXPECT_TRUE(process_gone(pid));  // neither running nor a zombie
}

TEST_F(CommandTest, KillGivesExitStatusZero) {
  UTCommand c(nullptr);
  // The count of -1 leaves the length to the null that ends the vector.
  c.setArgv(Words{child_path(), "sleep=10000", "exit=3"}.argv(), -1);
  EXPECT_FALSE(c.kill());  // not started
  ASSERT_TRUE(c.start());
  EXPECT_TRUE(c.kill());
  EXPECT_TRUE(c.wait(-1));
  // The child is killed before it reaches exit=3, so the 0 is not a status of its own.
  EXPECT_EQ(c.getExitStatus(), 0);
}

TEST_F(CommandTest, WaitOnDestroyLetsTheChildFinish) {
  TestTempDir dir;
  std::string mark = dir / "mark";
  UTCommand *c = helper({"sleep=50", "record=" + mark, "--", "done"});
  c->setKillOnDestroy(false);
  c->setWaitOnDestroy(true);
  ASSERT_TRUE(c->start());
  int pid = c->getChildPid(true);
  // With killing off and waiting on, the destructor returns after the child has ended, so the mark
  // file can be read without polling.
  delete c;
  EXPECT_EQ(read_file(mark), "done\n");
  EXPECT_TRUE(process_gone(pid));
}

TEST_F(CommandTest, MissingProgramLeavesTheObjectIdle) {
  UTCommand c("/no/such/program arg");
  c.setPipeStdin(true);
  c.setCollectStdout(true);
  c.setCollectStderr(true);
  // Three pipes were asked for, so a failed start has to close them again; the fixture counts the
  // descriptors.
  EXPECT_FALSE(c.start());
  EXPECT_EQ(c.getChildPid(false), UT_NO_CHILD);
  EXPECT_FALSE(c.isExecuting());
  EXPECT_EQ(c.getStdinPipe(), nullptr);
  EXPECT_EQ(c.getStdoutPipe(), nullptr);
  EXPECT_EQ(c.getStderrPipe(), nullptr);
  EXPECT_FALSE(c.wait(-1));
  UTCommand empty(nullptr);
  EXPECT_FALSE(empty.start());
}

TEST_F(CommandTest, TimeOutsReturnWhileTheChildRuns) {
  UTCommand *c = helper({"sleep=10000"});
  c->setCollectStdout(true);
  ASSERT_TRUE(c->start());
  EXPECT_FALSE(c->wait(30));
  // A null line here means that the time ran out, not that the output ended: the child runs on
  // until the delete kills it.
  EXPECT_EQ(c->readStdoutLine(20), nullptr);
  EXPECT_EQ(c->readStdoutLine(0), nullptr);
  EXPECT_TRUE(c->isExecuting());
  delete c;
}

TEST_F(CommandTest, ArgumentEditing) {
  UTCommand c(nullptr);
  EXPECT_EQ(c.getProgram(), nullptr);
  int count = 0;
  EXPECT_EQ(c.getArgv(&count), nullptr);
  EXPECT_EQ(count, -1);
  c.addArg("b");
  c.insertArg("a", 0);
  c.addArg(nullptr);
  // The vector is now a, b, as the null added nothing; index 1 is the last one, so the call after
  // this changes nothing.
  c.setArg("B", 1);
  c.setArg("x", 2);  // no such index
  char **argv = c.getArgv(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(argv[0], "a");
  EXPECT_STREQ(argv[1], "B");
  c.setCommandLine("p 'q r'");
  EXPECT_STREQ(c.getProgram(), "p");
  EXPECT_STREQ(c.getArgv(&count)[1], "q r");
}

TEST_F(CommandTest, ArgvZeroFindsTheExeName) {
  TestTempDir dir;
  std::filesystem::copy_file(child_path(), dir / "tool.exe");
  // The directory holds tool.exe but no tool, so the start must find the name with .exe added.
  UTCommand c((dir / "tool" + " exit=9").c_str());
  ASSERT_TRUE(c.start());
  EXPECT_TRUE(c.wait(-1));
  EXPECT_EQ(c.getExitStatus(), 9);
}

TEST_F(CommandTest, RunCapture) {
  std::string line = child_path() + " out=O err=E exit=2";
  char *out = nullptr, *err = nullptr;
  int out_len = 0, err_len = 0, status = -1;
  ASSERT_TRUE(ut_run_capture(line.c_str(), &out, &err, &out_len, &err_len, &status));
  EXPECT_EQ(owned(out), "O");
  EXPECT_EQ(owned(err), "E");
  EXPECT_EQ(out_len + err_len + status, 4);

  UTString text;
  bool had_stderr = false;
  ASSERT_TRUE(ut_run_capture_string(text, line.c_str(), true, true, &had_stderr, &status));
  // The child writes O before E, yet the error text comes first in the string.
  EXPECT_STREQ(text, "EO");
  EXPECT_TRUE(had_stderr);
  ASSERT_TRUE(ut_run_capture_string(text, (child_path() + " exit=0").c_str(), true, true, &had_stderr, nullptr));
  EXPECT_TRUE(text.isNull());
  EXPECT_FALSE(had_stderr);
  EXPECT_FALSE(ut_run_capture("/no/such/program", &out, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CommandTest, LaunchIdeKeepsAProgramPathWithBlanksWhole) {
  TestTempDir dir;
  std::string ide = dir / "my ide/ide";
  std::filesystem::create_directories(dir / "my ide");
  std::filesystem::copy_file(child_path(), ide);
  std::string mark = dir / "args";
  // The program is passed apart from its options, so its blank does not split it. The process id
  // follows the options, behind --, which is why the mark file holds 1234 alone.
  ASSERT_TRUE(ut_launch_ide(1234, ide.c_str(), ("sleep=1 record=" + mark + " --").c_str()));
  EXPECT_FALSE(ut_launch_ide(1234, (dir / "missing").c_str(), nullptr));

  // On this process's own id the launcher waits for a debugger, within a bound.
  int saved = ut_ide_attach_wait_ms;
  // Shortened because no debugger will attach here, and the call would otherwise use up the full
  // bound.
  ut_ide_attach_wait_ms = 20;
  EXPECT_TRUE(ut_launch_ide_on_self(ide.c_str(), "exit=0"));
  ut_ide_attach_wait_ms = saved;
  for (int i = 0; i < 2500 && read_file(mark).empty(); ++i) plat_sleep_ms(2);
  EXPECT_EQ(read_file(mark), "1234\n");
}

}  // namespace

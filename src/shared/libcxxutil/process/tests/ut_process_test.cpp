/*
 * Runs a small helper child through the library's ways of starting a program and checks the exit
 * status, the words the child received, its directory and what is left after it ends. The fixture
 * gives each test a temporary directory with one output file, which run() passes to the library
 * and then reads back into out. Children started by id follow a fixed order: start, wait, then
 * close, because an id is no longer waitable once closed. Two tests close the id of a running
 * child on purpose and watch /proc to see that it is still reaped.
 */
#include "shared/libcxxutil/process/ut_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/libcxxutil/process/ut_command.h"
#include "shared/libcxxutil/process/ut_spawn.h"
#include "shared/platform/plat_module.h"
#include "shared/platform/plat_process.h"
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

  // The output of a child started by ut_create_process with its standard
  // output going to the file.
  std::string create_process(const std::string &line) {
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    UTChildId child = 0;
    // The three descriptors are standard input, output and error in that order, so the child's
    // errors go to this process's own descriptor 2 and stay out of the file.
    bool ok = ut_create_process(nullptr, line.c_str(), nullptr, &child, -1, fd, 2, 0, nullptr);
    ::close(fd);
    if (!ok) return "not started";
    // The wait comes before the read, since the file is complete only when the child has ended,
    // and before the close, after which the id can't be waited for.
    ut_wait_processes(nullptr, true, -1, &child, 1);
    ut_close_child(child);
    return read_file(output);
  }
  std::string run_capture(const std::string &line) {
    char *text = nullptr;
    if (!ut_run_capture(line.c_str(), &text, nullptr, nullptr, nullptr, nullptr)) return "not started";
    return owned(text);
  }
  std::string spawn_command_line(const std::string &line) {
    UTChildId child = UT_NO_CHILD;
    UTPipeEnd *end = nullptr;
    if (!ut_spawn_command_line(line.c_str(), &child, nullptr, &end, nullptr, false, nullptr)) return "not started";
    std::string text;
    char buf[256];
    int n = 0;
    while (end->read(n, buf, sizeof buf)) text.append(buf, static_cast<size_t>(n));
    // The pipe has been read to its end before the wait below; waiting first could hang for good
    // on a child blocked by a full pipe.
    delete end;
    ut_wait_processes(nullptr, true, -1, &child, 1);
    ut_close_child(child);
    return text;
  }

  // Members are destroyed in reverse order, so this first one outlives the rest. The output path
  // is built from dir and must stay below it.
  NoLeaks no_leaks;
  TestTempDir dir;
  std::string output = dir / "out.txt";
  std::string out;
  // Keeps a COMSPEC of the outer environment from deciding how batch files run; a test that needs
  // a value sets its own on top of this one.
  ScopedEnvValue no_comspec{"COMSPEC", nullptr};
};

TEST_F(ProcessTest, RunAndWaitGivesStatusAndEmptiesTheFileFirst) {
  // The old content is longer than the five bytes the child writes, so a file that was not emptied
  // would read "short" followed by 195 x's.
  write_file(output, std::string(200, 'x'));
  EXPECT_EQ(run(child_path() + " out=short exit=7"), 7);
  EXPECT_EQ(out, "short");
  // Both failures answer -1: a program that can't be started, and an output file whose directory
  // does not exist.
  EXPECT_EQ(ut_run_and_wait("/no/such/program", output.c_str()), -1);
  EXPECT_EQ(ut_run_and_wait(child_path().c_str(), (dir / "no/such/dir/file").c_str()), -1);
}

// Blanks around the prefix, the directory and the semicolon are not part of the directory; a
// directory that contains a blank has to be quoted.
TEST_F(ProcessTest, CdPrefixSetsTheChildsDirectory) {
  std::string blank = dir / "with blank";
  std::filesystem::create_directory(blank);
  EXPECT_EQ(run("  cd " + dir.path() + "   ;  " + child_path() + " cwd"), 0);
  EXPECT_EQ(out, "cwd:" + dir.path() + "\n");
  EXPECT_EQ(run("cd '" + blank + "' ; " + child_path() + " cwd"), 0);
  EXPECT_EQ(out, "cwd:" + blank + "\n");
}

TEST_F(ProcessTest, EveryStartOfACommandLineGivesTheWordsTheChildWouldRead) {
  // Pairs each way of starting a line with a function that returns the child's output, so that one
  // table of cases covers them all. The first entry uses the comma operator to run the line and
  // then answer the out it filled.
  const struct Starter {
    const char *name;
    std::function<std::string(const std::string &)> output;
  } starters[] = {
      {"ut_run_and_wait", [this](const std::string &line) { return run(line), out; }},
      {"ut_create_process", [this](const std::string &line) { return create_process(line); }},
      {"ut_run_capture", [this](const std::string &line) { return run_capture(line); }},
      {"ut_spawn_command_line", [this](const std::string &line) { return spawn_command_line(line); }},
  };
  const struct Case {
    const char *payload;
    std::vector<std::string> words;
  } cases[] = {
      {"C:\\temp\\new a\\\\b x\\ y", {"C:\\temp\\new", "a\\\\b", "x\\", "y"}},
      {"\"x\\\"y\" a\\\\\\\"b \"a b\\\\\" c", {"x\"y", "a\\\"b", "a b\\", "c"}},
      {"\"ab\"\"c\" \"\" a\tb", {"ab\"c", "", "a", "b"}},
  };
  for (const Case &c : cases)
    for (const Starter &starter : starters)
      EXPECT_EQ(reported_words(starter.output(child_path() + " args -- " + c.payload)), c.words)
          << starter.name << ": " << c.payload;

  // Single quoting is made double quoting by the functions that run a line
  // as a person writes it; process creation takes its line as it is.
  const std::string quoted = child_path() + " args -- 'a b' 'say \"hi\"'";
  const std::vector<std::string> converted{"a b", "say \"hi\""};
  // Without the conversion a single quote is an ordinary character, so 'a b' splits at its blank;
  // the double quotes around hi still quote and vanish, which leaves hi'.
  const std::vector<std::string> as_written{"'a", "b'", "'say", "hi'"};
  for (const Starter &starter : starters) {
    bool raw = std::string(starter.name) == "ut_create_process";
    EXPECT_EQ(reported_words(starter.output(quoted)), raw ? as_written : converted) << starter.name;
  }
}

// A cd prefix turns off the single-quote conversion that the same function applies to a line
// without one, so 'a b' arrives as two words with their quotes.
TEST_F(ProcessTest, TheCommandAfterACdPrefixIsTakenAsWritten) {
  EXPECT_EQ(run("cd " + dir.path() + " ; " + child_path() + " args -- 'a b' C:\\temp"), 0);
  EXPECT_EQ(reported_words(out), (std::vector<std::string>{"'a", "b'", "C:\\temp"}));
}

TEST_F(ProcessTest, TheProgramIsLookedUpOnceFromThisProcess) {
  // "." on PATH is this process's directory, not the one the child starts
  // in, which holds a program of the same name.
  write_file(dir / "tool", "#!/bin/sh\necho here\n");
  write_file(dir / "sub/tool", "#!/bin/sh\necho there\n");
  for (const char *name : {"tool", "sub/tool"}) std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
  ScopedCwd cwd;
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const char *system_path = getenv("PATH");
  // The dot goes first so that the local tool wins over a system program of that name.
  std::string path = std::string(".:") + (system_path ? system_path : "");
  ScopedEnvValue search("PATH", path.c_str());
  // The child starts in sub, where a lookup made after the directory change would find the other
  // script and print "there".
  EXPECT_EQ(run("cd sub ; tool"), 0);
  EXPECT_EQ(out, "here\n");
  EXPECT_EQ(run("cd sub ; missing-tool"), -1);
}

TEST_F(ProcessTest, AReleasedChildIsReapedOnceItEnds) {
  Words words{child_path(), "sleep=50"};
  UTChildId child = 0;
  ASSERT_TRUE(ut_start_argv(words.argv()[0], words.argv(), &child, -1, -1, -1, UT_DETACHED_PROCESS));
  std::string entry = "/proc/" + std::to_string(ut_get_process_id(child));
  ut_close_child(child);  // while it runs; no later call of this layer follows
  // A child that has ended but is not reaped keeps its /proc entry, so the entry's disappearance
  // proves the reaping. The loop allows about five seconds, 1000 times 5 ms.
  for (int i = 0; i < 1000 && file_exists(entry); ++i) plat_sleep_ms(5);
  EXPECT_FALSE(file_exists(entry)) << "the child stays behind as a zombie";
}

// The code that waits for a released child belongs to the copy of this
// layer that released it; a host may unload that copy (a service library)
// while the child still runs. The child's end must neither bring the
// process down nor leave a zombie. Run in a process of its own, which a
// fault would end.
void release_a_running_child_and_unload_its_module() {
  // Each exit status names the step that failed: 2 for opening the module, 3 for the symbol or the
  // start, 4 for a child still present at the end.
  void *module = plat_module_open((std::string(ZOL_TEST_CHILD_DIR) + "/ut_child_guest.so").c_str());
  if (!module) exit(2);
  auto release = reinterpret_cast<int (*)(const char *, const char *)>(
      plat_module_symbol(module, "zol_child_guest_release_running"));
  const int pid = release ? release(child_path().c_str(), "sleep=100") : -1;
  // The child sleeps 100 ms, so it normally ends only after the module is closed, which is the
  // case under test.
  plat_module_close(module);
  if (pid <= 0) exit(3);
  const std::string entry = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 1000 && file_exists(entry); ++i) plat_sleep_ms(5);
  exit(file_exists(entry) ? 4 : 0);
}

TEST(ReleasedChild, EndsSafelyAfterTheModuleThatReleasedItIsUnloaded) {
  EXPECT_EXIT(release_a_running_child_and_unload_its_module(), testing::ExitedWithCode(0), "");
}

TEST_F(ProcessTest, MalformedCommandLinesFail) {
  // In order: an empty line, a cd without its semicolon, a cd with no command after it, and a
  // double quote that is never closed.
  const std::string bad[] = {"", "cd /tmp " + child_path(), "cd /tmp ;   ", "\"" + child_path() + " args"};
  for (const std::string &line : bad) {
    // Starts at a value other than 0 to show that a failed start writes 0 into it.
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
    // Both strings belong to the caller and are released with gen_free_hook. The directory stays
    // null when the line has no cd prefix.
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
  // The helper child stands in for the interpreter: it ignores "/c" and "run.bat", which are no
  // steps of its own, and then obeys args.
  ScopedEnvValue comspec("COMSPEC", child_path().c_str());
  // The interpreter gets "/c", the batch name and the rest as words.
  EXPECT_EQ(run("run.bat args -- x"), 0);
  EXPECT_EQ(out, "arg:" + hex_of("x") + "\n");
}

TEST_F(ProcessTest, QuotedLineOfAVectorSplitsBackIntoItsWords) {
  // Each word is a quoting hazard, such as a blank, an inner quote, or a final backslash that must
  // not escape the closing quote.
  const std::vector<std::string> payload{"a b", "say \"x\"", "dir x\\", "plain", "C:\\temp\\new", "a\\\\b", "x&y"};
  std::vector<std::string> vector{child_path(), "args", "--"};
  vector.insert(vector.end(), payload.begin(), payload.end());
  Words words(vector);
  char *line = ut_argv_command_line(words.argv(), true);
  EXPECT_EQ(run(line), 0);
  gen_free_hook(line);
  EXPECT_EQ(reported_words(out), payload);
}

TEST_F(ProcessTest, WaitProcessesTimesOutThenReportsTheExit) {
  Words words{child_path(), "sleep=200", "exit=4"};
  UTChildId child = 0;
  ASSERT_TRUE(ut_start_argv(words.argv()[0], words.argv(), &child, -1, -1, -1, 0));
  // No child here exits with 99, so finding it after the time-out shows that the status is written
  // only for a child that has ended.
  int code = 99;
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
  EXPECT_EQ(ut_wait_processes(nullptr, false, -1, &child, 1), child);
  ut_close_child(child);
  EXPECT_FALSE(ut_start_program("/no/such/program", &child, -1, -1, -1, 0));
  EXPECT_EQ(child, 0);
}

TEST(HideConsole, SetAnswersThePreviousValue) {
  bool old = ut_set_hide_console(true);
  EXPECT_TRUE(ut_get_hide_console());
  // Puts the old setting back for later tests, and the answer true confirms the value set just
  // before.
  EXPECT_TRUE(ut_set_hide_console(old));
  EXPECT_EQ(ut_get_hide_console(), old);
}

}  // namespace

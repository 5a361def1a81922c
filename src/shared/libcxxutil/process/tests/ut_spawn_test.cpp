/*
 * Checks the layer that connects children to this process by pipes: pipe names, the behaviour of a
 * single pipe end, redirected starts and logged shell runs. A successful start fills in a child id
 * and the requested pipe ends, and the caller owns both. The tests read an output end until it
 * finishes, then wait for the child, close its id and delete the ends. A failed start has to leave
 * the id at UT_NO_CHILD and the ends null.
 */
#include "shared/libcxxutil/process/ut_spawn.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/tests/test_tempdir.h"

namespace {

// Collects output until every holder of the write end has closed it. Each read delivers at most
// 255 bytes, as one byte of the buffer is kept for the terminator.
std::string read_all(UTPipeEnd *end) {
  std::string text;
  char buf[256];
  int n = 0;
  while (end->read(n, buf, sizeof buf)) text.append(buf, static_cast<size_t>(n));
  return text;
}

// Reaps the child before releasing its id and answers the exit status as text.
std::string wait_and_close(UTChildId child) {
  int code = -1;
  EXPECT_EQ(ut_wait_processes(&code, true, -1, &child, 1), child);
  ut_close_child(child);
  return std::to_string(code);
}

// A constant clock, which makes the last part of a pipe name predictable.
int64_t fixed_tick() { return 5000; }

TEST(PipeName, CarriesProcessCounterAndTick) {
  UTTickSource saved = ut_tick_source;
  ut_tick_source = fixed_tick;
  char *first = ut_next_pipe_name();
  char *second = ut_next_pipe_name();
  // The real clock is restored before any check, because a failing ASSERT leaves the test at once.
  // The names are copied and freed early for the same reason.
  ut_tick_source = saved;
  std::string prefix = "\\\\.\\pipe\\ZOLproc_" + std::to_string(gen_getpid()) + "_";
  std::string a = first, b = second;
  gen_free_hook(first);
  gen_free_hook(second);
  ASSERT_EQ(a.compare(0, prefix.size(), prefix), 0) << a;
  // The counter is shared by the whole process, so its start is read from the first name instead
  // of assumed; stoi stops at the underscore. If the first name ends in 3_5000, the second must
  // end in 4_5000.
  int counter = std::stoi(a.substr(prefix.size()));
  EXPECT_EQ(a, prefix + std::to_string(counter) + "_5000");
  EXPECT_EQ(b, prefix + std::to_string(counter + 1) + "_5000");
}

TEST(PipeEnd, ReadsWritesAndEndsWithoutSignals) {
  NoLeaks no_leaks;
  UTOSHandle w, r;
  ut_make_pipe(&w, &r);
  ASSERT_NE(w, UTOSHandle::Invalid);
  // Lives on the heap so that the test can close the write end at a chosen moment.
  UTPipeEnd *writer = new UTPipeEnd(w, false);
  UTPipeEnd reader(static_cast<int>(r), false);
  int n = 0;
  EXPECT_FALSE(reader.hasInput());
  EXPECT_TRUE(writer->write(n, "abc", 3));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(reader.hasInput());
  // Room for two bytes and the terminator: "abc" arrives as "ab" and then "c".
  char buf[3];
  EXPECT_TRUE(reader.read(n, buf, sizeof buf));  // at most size - 1 bytes
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(buf, "ab");
  delete writer;
  // Bytes written before the writer closed are still delivered; only the read after them reports
  // the end.
  EXPECT_TRUE(reader.read(n, buf, sizeof buf));
  EXPECT_FALSE(reader.read(n, buf, sizeof buf));  // the writer has gone
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(reader.hasInput());  // a read would end at once, not block

  // Writing into a pipe nobody reads: a failure, never SIGPIPE.
  ut_make_pipe(&w, &r);
  UTPipeEnd lone_writer(w, false);
  { UTPipeEnd gone(r, false); }
  EXPECT_FALSE(lone_writer.write(n, "x", 1));
  EXPECT_FALSE(lone_writer.isOpen());
  EXPECT_FALSE(lone_writer.write(n, "x", 1));
  UTPipeEnd borrowed(1, true);  // closes nothing when it goes
}

TEST(SpawnRedirected, PipesStdinThroughToStdout) {
  NoLeaks no_leaks;
  Words words{child_path(), "stdin", "err=E"};
  UTChildId child = UT_NO_CHILD;
  UTPipeEnd *in = nullptr, *out = nullptr, *err = nullptr;
  ASSERT_TRUE(ut_spawn_redirected(words.argv(), nullptr, &child, &in, &out, &err, false, false, nullptr, nullptr));
  int n = 0;
  EXPECT_TRUE(in->write(n, "hello\n", 6));
  // Closes the child's standard input. Without this the child's stdin step never sees an end, and
  // reading its output below would block for good.
  delete in;
  EXPECT_EQ(read_all(out), "hello\n");
  // Reading the two pipes one after the other works because the child writes a single byte to
  // standard error; a child that filled that pipe would block before ending its output.
  EXPECT_EQ(read_all(err), "E");
  EXPECT_EQ(wait_and_close(child), "0");
  delete out;
  delete err;
}

TEST(SpawnRedirected, JoinedStderrSharesTheStdoutPipe) {
  NoLeaks no_leaks;
  Words words{child_path(), "out=A", "err=B", "out=C"};
  UTChildId child = UT_NO_CHILD;
  // A non-null start value shows that a joined start really sets the error end to null.
  UTPipeEnd *out = nullptr, *err = reinterpret_cast<UTPipeEnd *>(1);
  ASSERT_TRUE(ut_spawn_redirected(words.argv(), nullptr, &child, nullptr, &out, &err, true, false, nullptr, nullptr));
  EXPECT_EQ(err, nullptr);
  // The order A, B, C is certain because the child flushes its output after each step and both
  // streams share one pipe.
  EXPECT_EQ(read_all(out), "ABC");
  wait_and_close(child);
  delete out;
}

TEST(SpawnRedirected, EnvironmentAdditionsReplaceNamesInOrder) {
  NoLeaks no_leaks;
  ScopedEnvValue b("ZOL_SPAWN_B", "old");
  ScopedEnvValue c("ZOL_SPAWN_C", "kept");
  // Names and values pair up by position. A is added, B replaces the inherited "old", and C, which
  // is not listed, passes through unchanged.
  UTStringList names, values;
  names.append("ZOL_SPAWN_A");
  values.append("1");
  names.append("ZOL_SPAWN_B");
  values.append("new");
  Words words{child_path(), "env=ZOL_SPAWN_A", "env=ZOL_SPAWN_B", "env=ZOL_SPAWN_C", "cwd"};
  TestTempDir dir;
  UTChildId child = UT_NO_CHILD;
  UTPipeEnd *out = nullptr;
  ASSERT_TRUE(
      ut_spawn_redirected(words.argv(), dir.path().c_str(), &child, nullptr, &out, nullptr, false, false, &names, &values));
  EXPECT_EQ(read_all(out), "env:ZOL_SPAWN_A=1\nenv:ZOL_SPAWN_B=new\nenv:ZOL_SPAWN_C=kept\ncwd:" + dir.path() + "\n");
  wait_and_close(child);
  delete out;
  EXPECT_STREQ(gen_getenv("ZOL_SPAWN_B", nullptr), "old");  // this process's own is untouched
}

TEST(SpawnRedirected, FailureLeavesNothingOpen) {
  NoLeaks no_leaks;
  Words words{"/no/such/program"};
  // Starts at a value that is not UT_NO_CHILD, so that the reset on failure shows.
  UTChildId child = 7;
  UTPipeEnd *in = nullptr, *out = nullptr, *err = nullptr;
  EXPECT_FALSE(ut_spawn_redirected(words.argv(), nullptr, &child, &in, &out, &err, false, false, nullptr, nullptr));
  EXPECT_EQ(child, UT_NO_CHILD);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(err, nullptr);
}

TEST(SpawnRedirected, PrefixedArgv0AndTheCommandLineForm) {
  NoLeaks no_leaks;
  std::string prefixed = "@" + child_path();
  Words words{prefixed, "out=ran"};
  UTChildId child = UT_NO_CHILD;
  UTPipeEnd *out = nullptr;
  // With the flag set, the leading character of argv[0] is not part of the path to run.
  ASSERT_TRUE(ut_spawn_redirected(words.argv(), nullptr, &child, nullptr, &out, nullptr, false, true, nullptr, nullptr));
  EXPECT_EQ(read_all(out), "ran");
  wait_and_close(child);
  delete out;

  std::string line = child_path() + " args -- 'a b' c";
  ASSERT_TRUE(ut_spawn_command_line(line.c_str(), &child, nullptr, &out, nullptr, false, nullptr));
  EXPECT_EQ(read_all(out), "arg:" + hex_of("a b") + "\narg:" + hex_of("c") + "\n");
  EXPECT_NE(ut_get_process_id(child), 0);
  wait_and_close(child);
  delete out;
  EXPECT_FALSE(ut_terminate_process(0));
}

TEST(RunShell, LogsOutputInTheDirectoryAndSignalsTheEnd) {
  NoLeaks no_leaks;
  TestTempDir dir;
  std::string log_path = dir / "log.txt";
  UTChildId child = UT_NO_CHILD;
  UTPipeEnd *alive = nullptr;
  ASSERT_TRUE(ut_run_shell_logged("pwd; echo err >&2", &child, &alive, true, true, log_path.c_str(), false,
                                  dir.path().c_str()));
  // The pipe carries no data; it only tells by its end that the shell is gone.
  EXPECT_EQ(read_all(alive), "");  // ends once the shell has gone
  wait_and_close(child);
  delete alive;
  EXPECT_EQ(read_file(log_path), dir.path() + "\nerr\n");

  // Opening with "w" drops the lines of the first run, so the last comparison sees only the next
  // one.
  FILE *log = fopen(log_path.c_str(), "w");
  EXPECT_FALSE(ut_run_shell("", &child, nullptr, true, true, log, false, nullptr));
  EXPECT_FALSE(ut_run_shell("true", &child, nullptr, true, true, nullptr, false, nullptr));
  // The second of the two output flags governs standard error: it is false here, and "no-err"
  // stays out of the log.
  ASSERT_TRUE(ut_run_shell("echo only-out; echo no-err >&2", &child, nullptr, true, false, log, true, nullptr));
  wait_and_close(child);
  fclose(log);
  EXPECT_EQ(read_file(log_path), "only-out\n");
  EXPECT_FALSE(ut_run_shell_logged("true", &child, nullptr, true, true, (dir / "no/dir/log").c_str(), false, nullptr));
}

}  // namespace

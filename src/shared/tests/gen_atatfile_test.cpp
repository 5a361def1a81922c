/*
 * Checks that an argument of the form @@path gives way to the lines of that file, and that a list
 * of arguments over a limit is written to such a file and can be read back. The cases build a list
 * of strings, pass it through expand and compare the texts and the count that come out. The last
 * two tests depend on where temporary files go, which is state of the whole process: one runs in a
 * fresh process, the other sets the directory hook itself.
 */
#include "shared/gen_atatfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_tempname.h"
#include "shared/tests/fresh_process.h"
#include "shared/tests/scoped_process_state.h"
#include "shared/tests/test_tempdir.h"

namespace {

std::vector<std::string> expand(std::vector<std::string> args, int *count_out = nullptr) {
  // The pointers lead into args, a copy owned by this call, so the caller's strings are not
  // touched. The closing null is not part of the count passed on.
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int count = 0;
  char **out = gen_expand_atatfiles(argv.data(), static_cast<int>(args.size()), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(out[i]);
  EXPECT_EQ(out[count], nullptr);
  // With nothing to expand the result may be the very array passed in, which the vector owns;
  // freeing it here would release it twice. The texts are copied into result before this point.
  if (out != argv.data()) gen_free_hook(out);
  if (count_out) *count_out = count;
  return result;
}

using Args = std::vector<std::string>;

}  // namespace

TEST(GenAtatfile, ExpandsOneArgumentPerNonBlankLine) {
  TestTempDir dir;
  std::string f = dir / "f";
  struct Case {
    const char *text;
    Args expected;
  } const cases[] = {
      {"a\n\n  b\nc", {"prog", "a", "b"}},  // text after the last line end is no line
      {"a\r\nb\r\n", {"prog", "a", "b"}},
      {"  lead trail  \n", {"prog", "lead trail  "}},
      {" \t \n\n\r\n", {"prog"}},
      {"", {"prog"}},
      {"@@" "inner\n", {"prog", "@@inner"}},  // arguments from a file are not expanded again
  };
  // Blanks before the text go and those after it stay, so "  lead trail  " gives "lead trail  ". A
  // file without any text still uses up its @@ argument, which leaves just "prog".
  for (const Case &c : cases) {
    write_file(f, c.text);
    EXPECT_EQ(expand({"prog", "@@" + f}), c.expected) << c.text;
  }
}

TEST(GenAtatfile, RemovalOptionDeletesTheFileAndIsDropped) {
  TestTempDir dir;
  std::string f = dir / "f";
  write_file(f, "-remove_atatfile\np\nq\n");
  int count = 0;
  EXPECT_EQ(expand({"prog", "x", "@@" + f, "y"}, &count), (Args{"prog", "x", "p", "q", "y"}));
  // Four arguments went in; the file's slot gives way to p and q, and the option line takes none:
  // 4 - 1 + 2 = 5.
  EXPECT_EQ(count, 5);
  // Blank lines and repeated options give no argument and no slot.
  write_file(f, "p\n  \n-remove_atatfile\n\n\t\n-remove_atatfile\n");
  // The option is dropped from the list itself too, even in first place, so three arguments shrink
  // to two.
  EXPECT_EQ(expand({"-remove_atatfile", "@@" + f, "y"}, &count), (Args{"p", "y"}));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(std::filesystem::exists(f));
  // Two files in one list, the second after the first's arguments.
  std::string g = dir / "g";
  // Without the option the file stays on disk, which lets the list name f a second time.
  write_file(f, "1\n2\n");
  write_file(g, "3\n");
  EXPECT_EQ(expand({"prog", "@@" + f, "@@" + g, "@@" + f}), (Args{"prog", "1", "2", "3", "1", "2"}));
}

TEST(GenAtatfile, AnUnreadableFileLeavesItsArgument) {
  TestTempDir dir;
  Args args{"@@" + (dir / "absent"), "@@" + (dir / "missing"), "z"};
  int count = 0;
  EXPECT_EQ(expand(args, &count), args);
  EXPECT_EQ(count, 3);
  int index = 1;
  count = 3;
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  // A direct call shows that a failed open leaves both in-out values, the position and the count,
  // as they were.
  EXPECT_EQ(gen_expand_atatfile((dir / "missing").c_str(), argv.data(), &index, &count), nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(count, 3);
}

// The temporary directory is looked up once per process: the test that
// chooses it runs in a fresh run of the program.
TEST(GenAtatfile, ALongListIsWrittenAndReadBack) {
  // TMP must be set before the first write, because the directory found is kept for the process.
  // An argument counts as its length plus one, and a sum equal to the limit is enough: 21 writes
  // the file, 100 does not. Reading it back loses the blank before "spaced arg", as leading blanks
  // are trimmed.
  ZOL_IN_FRESH_PROCESS({
    TestTempDir dir;
    gen_setenv("TMP", dir.path().c_str());
    Args args{"prog", " spaced arg", "x\"y"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    gen_write_atatfile(argv.data(), 100);  // below the limit: unchanged
    EXPECT_STREQ(argv[0], "prog");
    EXPECT_STREQ(argv[3], nullptr);
    gen_write_atatfile(argv.data(), 21);  // 5 + 12 + 4 reaches it
    ASSERT_EQ(std::string(argv[0]).rfind("@@" + dir.path(), 0), 0u) << argv[0];
    EXPECT_EQ(argv[1], nullptr);
    std::string path = argv[0] + 2;
    EXPECT_EQ(read_file(path), "-remove_atatfile\nprog\n spaced arg\nx\"y\n");
    gen_free_hook(argv[0]);
    EXPECT_EQ(expand({"other", "@@" + path}), (Args{"other", "prog", "spaced arg", "x\"y"}));
    EXPECT_FALSE(std::filesystem::exists(path));
  });
}

TEST(GenAtatfileDeathTest, AResponseFileThatCannotBeOpenedEndsTheProgram) {
  Args args{"prog", "arg"};
  std::vector<char *> argv{&args[0][0], &args[1][0], nullptr};
  ScopedValue<GenTmpDirHook> keep(gen_tmpdir_hook);
  gen_tmpdir_hook = [](const char *) -> const char * { return "/nonexistent-dir/for-sure"; };
  // The list counts 5 + 4 = 9, well over the limit of 1, so the write is attempted. The exit
  // happens in a child process; the dot in the pattern matches the apostrophe.
  EXPECT_EXIT(gen_write_atatfile(argv.data(), 1), testing::ExitedWithCode(1), "Can.t open /nonexistent-dir/for-sure/zl_");
}

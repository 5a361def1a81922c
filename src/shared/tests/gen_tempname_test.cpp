/*
 * Checks the names chosen for temporary files and directories, the creation of files from a
 * template, and the hashed flat names made from long paths. Most tests work in their own temporary
 * directory, occupy certain names by creating files there, and compare the next answer with the
 * name expected after them. The expected counter values follow from the order of calls within a
 * test, so inserting or moving a call shifts the numbers after it. ZOL_IN_FRESH_PROCESS makes the
 * counter start at 1 for each of those tests.
 */
#include "shared/gen_tempname.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fresh_process.h"
#include "owned_string.h"
#include "shared/gen_mem.h"
#include "test_tempdir.h"

namespace fs = std::filesystem;

namespace {

// A null result reads as "(null)", so a refusal can be compared in the same way as a name.
std::string take(char *s) { return take_owned(s, "(null)"); }

// The process id in the seven base-32 digits of the main form.
std::string pid32() {
  // The digits run from 0 to 9 and then a to v, so v stands for 31.
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned pid = static_cast<unsigned>(::getpid());
  std::string out(7, '0');
  // Fills from the right, five bits at a time, and leaves leading zeros. Process id 1000 is 31 *
  // 32 + 8 and becomes "00000v8".
  for (int i = 6; i >= 0; --i, pid >>= 5) out[i] = digits[pid & 31];
  return out;
}

// The dot is added even for an empty suffix, so such a name ends in a dot, as the library's names
// do.
std::string main_name(const TestTempDir &dir, const char *counter, const char *suffix) {
  return dir / ("zl_" + pid32() + counter + "." + suffix);
}

// The name counter, the kept temporary directory and the directory hook are
// the process's own: each test runs in a fresh run of the program.
TEST(GenTempName, MainFormCountsThroughTheProcess) {
  // Numbers 3 to 5 are occupied in three different ways, so the next free name is 6. The dangling
  // link counts as taken, which a check that follows links would miss. When the caller passes a
  // buffer the result is that buffer and there is nothing to free; otherwise the string is
  // allocated.
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    const char *dir = d.path().c_str();
    EXPECT_EQ(take(gen_tmpnames_in(dir, nullptr, "tmp", nullptr, nullptr, nullptr, nullptr)), main_name(d, "1", "tmp"));
    EXPECT_EQ(take(gen_tmpnames_in(dir, nullptr, ".tmp", nullptr, nullptr, nullptr, nullptr)),
              main_name(d, "2", "tmp"));
    // A file, a directory and a link to nothing are all names in use.
    write_file(main_name(d, "3", "o"), "");
    fs::create_directory(main_name(d, "4", "o"));
    fs::create_symlink(d / "nowhere", main_name(d, "5", "o"));
    char buffer[512];
    EXPECT_EQ(gen_tmpnames_in(dir, buffer, "o", nullptr, nullptr, nullptr, nullptr), buffer);
    EXPECT_EQ(std::string(buffer), main_name(d, "6", "o"));
    EXPECT_EQ(take(gen_tmpnames_in(dir, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)), main_name(d, "7", ""));
    EXPECT_FALSE(file_exists(main_name(d, "6", "o")));  // only reserved, never created
  });
}

// Four base-32 digits hold 20 bits, so the largest counter is 0xFFFFF, or 1048575. The loop makes
// one call fewer than that and ends at 0xFFFFE, written vvvu. The next call gives vvvv, and the
// one after it starts again at 1 and not at 0.
TEST(GenTempName, CounterStartsAgainAtOneAfterItsFourDigits) {
  ZOL_IN_FRESH_PROCESS({
    // A directory that does not exist keeps each of the million tests short.
    const std::string dir = "/zol-no-such-directory";
    const std::string stem = dir + "/zl_" + pid32();
    char buffer[512];
    for (int i = 1; i < 0xFFFFF; ++i) gen_tmpnames_in(dir.c_str(), buffer, "t", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer), stem + "vvvu.t");
    EXPECT_EQ(take(gen_tmpnames_in(dir.c_str(), nullptr, "t", nullptr, nullptr, nullptr, nullptr)), stem + "vvvv.t");
    EXPECT_EQ(take(gen_tmpnames_in(dir.c_str(), nullptr, "t", nullptr, nullptr, nullptr, nullptr)), stem + "1.t");
  });
}

// The name from the environment uses up no counter value, so the first fallback is 1. That
// fallback is the bare number without the usual prefix and process id. A trailing dot in the
// variable does not lead to two dots in the result.
TEST(GenTempName, BuilderNameIsTriedFirstThenGivesWayToTheCounter) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    ::setenv("BUILDER_TEMPORARY_NAME", "build1", 1);
    EXPECT_EQ(take(gen_tmpnames_in(d.path().c_str(), nullptr, "o", nullptr, nullptr, nullptr, nullptr)),
              d / "build1.o");
    write_file(d / "build1.o", "");
    EXPECT_EQ(take(gen_tmpnames_in(d.path().c_str(), nullptr, "o", nullptr, nullptr, nullptr, nullptr)), d / "1.o");
    ::setenv("BUILDER_TEMPORARY_NAME", "stem.", 1);
    EXPECT_EQ(take(gen_tmpnames_in(d.path().c_str(), nullptr, "o", nullptr, nullptr, nullptr, nullptr)), d / "stem.o");
  });
}

// A name is accepted when all the requested suffixes are free for it. Here "a" and "c" are free
// under number 1, but "b" is not, so the whole set moves to 2 and the stems stay equal.
TEST(GenTempName, NamesOfOneAnswerShareTheirStem) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    const char *dir = d.path().c_str();
    write_file(main_name(d, "1", "b"), "");  // name 2 of the first attempt is taken
    char second[512], third[512];
    EXPECT_EQ(take(gen_tmpnames_in(dir, nullptr, "a", second, "b", third, "c")), main_name(d, "2", "a"));
    EXPECT_EQ(std::string(second), main_name(d, "2", "b"));
    EXPECT_EQ(std::string(third), main_name(d, "2", "c"));
  });
}

// The first directory comes from TMP. Number 1 is taken in the second directory and number 2 in
// the first, so 3 is the first one free in both. Neither file is created.
TEST(GenTempName, PairIsFreeInBothDirectories) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir one, two;
    ::setenv("TMP", one.path().c_str(), 1);
    write_file(main_name(two, "1", "b"), "");
    write_file(main_name(one, "2", "a"), "");
    EXPECT_EQ(take(gen_tmpname_pair(nullptr, nullptr, "a", two.path().c_str(), "b")), main_name(one, "3", "a"));
    EXPECT_FALSE(file_exists(main_name(two, "3", "b")));
    // The second directory is forgotten after the call.
    write_file(main_name(one, "4", "a"), "");
    EXPECT_EQ(take(gen_tmpname_into(nullptr, nullptr, "a")), main_name(one, "5", "a"));
  });
}

// A path with a directory part places the name beside it, a null path uses the temporary
// directory, and a bare file name gives a name without any directory. The counter runs on through
// all three as 1, 2 and 3.
TEST(GenTempName, NameBesideAPathOrInTheTemporaryDirectory) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir near, tmp;
    ::setenv("TMP", tmp.path().c_str(), 1);
    EXPECT_EQ(take(gen_tmpname((near / "file.c").c_str(), "x")), main_name(near, "1", "x"));
    EXPECT_EQ(take(gen_tmpname(nullptr, "x")), main_name(tmp, "2", "x"));
    EXPECT_EQ(take(gen_tmpname("file.c", "x")), "zl_" + pid32() + "3.x");
  });
}

// Candidates are tried in the order TMP, TEMP, hint and "/tmp". One that is empty or does not name
// an existing directory is passed over.
TEST(GenTempName, TemporaryDirectoryComesFromTmpTempHintOrTheDefault) {
  // The calls in the loop all pass a hint and are worked out anew. The last one ends at "/tmp",
  // and the call without a hint returns that kept answer although TMP has changed by then. Passing
  // a hint again makes the new TMP count.
  ZOL_IN_FRESH_PROCESS({
    TestTempDir a, b, c;
    const std::string missing = a / "missing";
    struct Case {
      // Null means that the variable is not set, which differs from the empty string in the second
      // case.
      const char *tmp;
      const char *temp;
      const char *hint;
      std::string want;
    } const cases[] = {
        {a.path().c_str(), b.path().c_str(), c.path().c_str(), a.path()},
        {"", b.path().c_str(), c.path().c_str(), b.path()},
        {missing.c_str(), nullptr, c.path().c_str(), c.path()},
        {nullptr, missing.c_str(), missing.c_str(), "/tmp"},
        {nullptr, nullptr, "", "/tmp"},
    };
    for (const Case &k : cases) {
      // Removing the variable matters as much as setting it, since the value from the previous
      // case or from the calling shell would otherwise still be there.
      k.tmp ? ::setenv("TMP", k.tmp, 1) : ::unsetenv("TMP");
      k.temp ? ::setenv("TEMP", k.temp, 1) : ::unsetenv("TEMP");
      EXPECT_EQ(std::string(gen_gettmpdir(k.hint)), k.want);
    }
    // Without a hint the answer is kept, whatever the environment says now.
    ::setenv("TMP", a.path().c_str(), 1);
    EXPECT_STREQ(gen_gettmpdir(nullptr), "/tmp");
    EXPECT_EQ(std::string(gen_gettmpdir(c.path().c_str())), a.path());
  });
}

// Ignores its argument. The directory need not exist, because the test asks for names and creates
// nothing.
const char *hook_dir(const char *) { return "/hooked"; }

// File names and directory names both go through the hook. The directory form holds the low 16
// bits of the process id as four upper-case hex digits: id 0x12345 gives "zl2345aa".
TEST(GenTempName, EveryNameAsksTheHook) {
  ZOL_IN_FRESH_PROCESS({
    gen_tmpdir_hook = hook_dir;
    EXPECT_EQ(take(gen_tmpname_into(nullptr, nullptr, "x")), "/hooked/zl_" + pid32() + "1.x");
    char want[32];
    std::snprintf(want, sizeof want, "/hooked/zl%04Xaa", static_cast<unsigned>(::getpid()) & 0xFFFFu);
    EXPECT_EQ(take(gen_tmpdirname(nullptr)), want);
  });
}

// The two characters run through the letters and then the digits, the last one fastest: aa to az,
// a0 to a9, then ba. An answer creates nothing, so the search moves on only once the test has
// occupied the name.
TEST(GenTempName, DirectoryNamesStepThroughTwoCharacters) {
  // The directory is made with 0700 although 0777 was asked for, so others get no access. With all
  // 36 * 36 = 1296 names taken, both functions return null instead of starting over.
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    ::setenv("TMP", d.path().c_str(), 1);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "zl%04X", static_cast<unsigned>(::getpid()) & 0xFFFFu);
    auto name = [&](const char *tail) { return d / (std::string(prefix) + tail); };
    const std::string order = "abcdefghijklmnopqrstuvwxyz0123456789";

    EXPECT_EQ(take(gen_tmpdirname(nullptr)), name("aa"));
    write_file(name("aa"), "");
    EXPECT_EQ(take(gen_tmpdirname(nullptr)), name("ab"));
    for (size_t i = 1; i < 26; ++i) fs::create_directory(name((std::string("a") + order[i]).c_str()));
    EXPECT_EQ(take(gen_tmpdirname(nullptr)), name("a0"));
    for (size_t i = 26; i < 36; ++i) fs::create_directory(name((std::string("a") + order[i]).c_str()));
    EXPECT_EQ(take(gen_tmpdirname(nullptr)), name("ba"));

    char *made = gen_mktmpdir(nullptr, 0777);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made), name("ba"));
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(file_perms(made), 0700u);
    gen_free_hook(made);

    std::error_code ec;  // some are made already
    for (char hi : order)
      for (char lo : order) fs::create_directory(name((std::string() + hi + lo).c_str()), ec);
    EXPECT_EQ(take(gen_tmpdirname(nullptr)), "(null)");
    EXPECT_EQ(gen_mktmpdir(nullptr, 0), nullptr);
  });
}

// The template is rewritten in place to the name of the created file. The file is readable and
// writable by its owner alone, and the descriptor is not passed on to programs started by exec.
TEST(GenTempName, MkstempCreatesExclusively) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    std::string tmpl = d / "fileXXXXXX";
    int fd = gen_mkstemp(&tmpl[0]);
    ASSERT_GE(fd, 0);
    EXPECT_NE(tmpl, d / "fileXXXXXX");
    EXPECT_TRUE(file_exists(tmpl));
    EXPECT_EQ(file_perms(tmpl), 0600u);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    struct Case {
      // The refused templates have no X at the end, fewer than six of them, or a directory that
      // does not exist.
      std::string tmpl;
    } const refused[] = {{d / "noX"}, {d / "fewXXX"}, {d / "missing/fileXXXXXX"}};
    for (const Case &c : refused) {
      // The function writes into its argument, so it works on a copy and the original remains for
      // the comparison. Even a failed creation has to leave the X characters as they were.
      std::string t = c.tmpl;
      EXPECT_EQ(gen_mkstemp(&t[0]), -1) << c.tmpl;
      EXPECT_EQ(t, c.tmpl);
    }
    EXPECT_EQ(gen_mkstemp(nullptr), -1);
  });
}

// The mode "q" is not valid for a stream, and the refusal must not leave a file behind. The single
// directory entry counted at the end is the file from the successful call.
TEST(GenTempName, MkstempStream) {
  ZOL_IN_FRESH_PROCESS({
    TestTempDir d;
    std::string tmpl = d / "streamXXXXXX";
    FILE *fp = gen_mkstemp_stream(&tmpl[0], "w+b");
    ASSERT_NE(fp, nullptr);
    std::fputs("hello", fp);
    std::fclose(fp);
    EXPECT_EQ(read_file(tmpl), "hello");

    std::string refused = d / "badXXXXXX";
    EXPECT_EQ(gen_mkstemp_stream(&refused[0], "q"), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);  // nothing left behind
  });
}

// The hash moves left by seven bits before it takes in the next character. For "abc" it goes from
// 0x61 to 0x3080, with b to 0x30E2, then to 0x187100 and with c to 0x187163.
TEST(GenTempName, HashesAndFlatNames) {
  EXPECT_EQ(gen_strhash_rot7("abc"), 0x00187163u);
  EXPECT_EQ(gen_strhash_rot7(""), 0u);
  EXPECT_EQ(gen_strhash_rot7(nullptr), 0u);

  // Eight lower-case digits with leading zeros, which is the form the flat names start with.
  auto hex = [](const char *text) {
    char out[16];
    std::snprintf(out, sizeof out, "%08x", gen_strhash_rot7(text));
    return std::string(out);
  };
  const std::string long_path = "/very/long/directory/name/for/a/file.c";
  struct Case {
    const char *path;
    // Counts the terminating null. Ten leaves room for the eight hash digits and one character,
    // fifteen for "file.c", and nine for no character at all, so that case is refused.
    int length;
    // Applies when the path has to be cut: true hashes just the part that is kept, false the whole
    // path. If the path fits, the whole of it is hashed either way, as the case with length 64
    // shows. Separators and colons become '@' in the output.
    bool tail_only;
    std::string want;
  } const cases[] = {
      {"a/b:c", 20, false, hex("a/b:c") + "a@b@c"},
      {"a/b:c", 10, false, hex("a/b:c") + "c"},
      {"a/b:c", 10, true, hex("c") + "c"},
      {"C:\\x\\y", 64, true, hex("C:\\x\\y") + "C@@x@y"},
      {long_path.c_str(), 15, true, hex("file.c") + "file.c"},
      {long_path.c_str(), 15, false, hex(long_path.c_str()) + "file.c"},
      {"abc", 9, false, "(null)"},
      {nullptr, 20, false, "(null)"},
  };
  for (const Case &c : cases) EXPECT_EQ(take(gen_hashname(c.path, c.length, c.tail_only)), c.want) << c.length;

  // The result has 8 hash digits and the last 55 of the 100 characters, hence 63 in total and a
  // tail that starts at position 45. The hash covers that tail and not the full path.
  std::string deep(100, 'd');
  std::string flat = take(gen_shortname(deep.c_str()));
  EXPECT_EQ(flat.size(), 63u);
  EXPECT_EQ(flat, hex(deep.substr(45).c_str()) + deep.substr(45));
}

}  // namespace

/*
 * Checks how the library finds its program directory, the programs, redirect files and data
 * directories around it, and how it resolves, compares and identifies paths. Several answers are
 * worked out once and then kept for the process, so tests that depend on a first answer run their
 * body in ZOL_IN_FRESH_PROCESS. The current directory is cached as well, but gen_forgetcwd drops
 * that copy, and tests that change directory call it before relying on the new one. ProgDir
 * restores the process state, and ProgDirTest adds a scratch tree on disk.
 */
#include "shared/gen_progdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "message_capture.h"
#include "owned_string.h"
#include "scoped_process_state.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"

namespace fs = std::filesystem;

namespace {

// Turns a null result into the text "(null)", so that one string column in a table can state both
// outcomes.
std::string take(char *s) { return take_owned(s, "(null)"); }

// Puts back what these tests change: the variables they read, the current
// directory (and the copy the library keeps of it), the message hook and the
// program's name, path and directory.
class ProgDir : public testing::Test {
 protected:
  ScopedEnv env_{"PATH", "HOME", "APPDATA", "USERPROFILE"};
  ScopedCwd cwd_;
  ScopedValue<GenMessageHook> hook_{gen_message_hook};
  ScopedProgram program_;
};

// A scratch tree of its own for each test, removed afterwards.
class ProgDirTest : public ProgDir {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, which is why leftovers are removed before the tree is created.
    root_ = fs::temp_directory_path() / ("gen_progdir_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Must come after the directory exists. Expected paths are built from root_ and compared with
    // what the system reports, which has links resolved, so a temporary directory behind a link
    // would otherwise fail the comparisons.
    root_ = fs::canonical(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // The current directory may still lie inside the tree, because cwd_ is put back only when the
    // fixture is destroyed, after TearDown. The error_code form keeps a failed removal from
    // throwing, and a tree that is already gone is no error.
    fs::remove_all(root_, ec);
  }
  std::string path(const std::string &rel) const { return (root_ / rel).string(); }
  void mkdir(const std::string &rel) const { fs::create_directories(root_ / rel); }
  void file(const std::string &rel, const std::string &text, bool exec) const {
    fs::create_directories((root_ / rel).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode is set and before anything reads it.
    std::ofstream(root_ / rel) << text;
    ::chmod(path(rel).c_str(), exec ? 0755 : 0644);
  }
  fs::path root_;
};

}  // namespace

// Both calls answer null but only the first may send a message. That needs a process in which the
// warning has not been given yet.
TEST_F(ProgDir, WarnsOnceWithoutAProgramPath) {
  ZOL_IN_FRESH_PROCESS({
    gen_message_hook = capture_message;
    EXPECT_EQ(gen_getprogdir(), nullptr);
    EXPECT_EQ(gen_getprogdir(), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0],
              "gen_getprogdir(): for (null) returns NULL\n\tmost likely gen_init() was not called with the correct "
              "argv[0] value");
  });
}

// A program path yields its parent directory. A directory given directly is normalized as text, so
// "/opt/zol/bin/../lib" becomes "/opt/zol/lib" whether or not it exists.
TEST_F(ProgDir, IsTheProgramPathsDirectory) {
  std::string exe;
  ASSERT_TRUE(plat_executable_path(&exe));
  gen_setprogpath(exe.c_str());
  ASSERT_NE(gen_getprogdir(), nullptr);
  EXPECT_EQ(std::string(gen_getprogdir()), fs::path(exe).parent_path().string());
  gen_setprogdir("/opt/zol/bin/../lib");
  EXPECT_STREQ(gen_getprogdir(), "/opt/zol/lib");
}

// Entries are tried in PATH order, and only an executable regular file counts. Names with a
// directory part are resolved against the current directory instead.
TEST_F(ProgDirTest, FindProgramSearchesThePath) {
  file("a/other", "", true);
  file("a/prog.exe", "", true);
  file("b/tool", "#!/bin/sh\n", true);
  file("c/tool", "", false);  // not executable: passed over
  file("cwd/local", "", true);
  mkdir("d/tool");  // a directory is no program
  ASSERT_EQ(::chdir(path("cwd").c_str()), 0);
  gen_forgetcwd();
  // The doubled colon leaves an empty entry between a and b. A search for "tool" meets a directory
  // in d, a file without execute permission in c and nothing in a or the current directory, so it
  // must go on as far as b.
  std::string list = path("d") + ":" + path("c") + ":" + path("a") + "::" + path("b");
  ::setenv("PATH", list.c_str(), 1);

  struct Case {
    const char *name;
    // With full unset, a program found through the empty entry keeps its bare name, as "local"
    // does. One found through an absolute entry comes back absolute either way.
    bool in_progdir, full;
    std::string want;
  } cases[] = {
      {"tool", false, false, path("b/tool")},
      {"tool", true, true, path("b/tool")},
      {"local", false, false, "local"},  // the empty entry is the current directory
      {"local", false, true, path("cwd/local")},
      {"missing", false, false, "(null)"},
      {"prog", false, false, "(null)"},  // no ".exe" is tried
      {"./local", false, false, path("cwd/local")},
      {"sub/tool", false, false, "(null)"},  // a directory part: PATH is not searched
      {"../b/tool", false, true, path("b/tool")},
  };
  for (const Case &c : cases) EXPECT_EQ(take(gen_findprogram(c.name, c.in_progdir, c.full)), c.want) << c.name;
  EXPECT_EQ(take(gen_findprogramdir("tool", false, true)), path("b"));
  EXPECT_EQ(take(gen_findprogramdir("missing", false, true)), "(null)");

  gen_setprogdir(path("a").c_str());
  EXPECT_EQ(take(gen_findprogram("other", true, false)), path("a/other"));
}

// An unknown program directory must not act as an empty prefix, which would mean the current
// directory. The tree is laid out so that such a lookup would succeed: tree/bin holds the tool and
// a redirect file, and tree/src holds what a development tree needs. Each null or 0 therefore
// shows that nothing was looked up there.
TEST_F(ProgDirTest, NothingIsLookedUpBesideTheCurrentDirectoryWithoutAProgramDirectory) {
  ZOL_IN_FRESH_PROCESS({
    gen_message_hook = capture_message;
    // The current directory looks like an installation in a development tree.
    file("tree/bin/tool", "", true);
    file("tree/bin/.redirect_host32", "../elsewhere\n", false);
    mkdir("tree/src/target");
    mkdir("tree/src/configuration");
    ASSERT_EQ(::chdir(path("tree/bin").c_str()), 0);
    gen_forgetcwd();
    ::setenv("PATH", path("empty").c_str(), 1);
    ::unsetenv("APPDATA");
    ::unsetenv("USERPROFILE");

    EXPECT_EQ(take(gen_findprogram("tool", true, false)), "(null)");
    EXPECT_EQ(gen_isdevtree(), 0);
    EXPECT_EQ(take(gen_readredirect(nullptr, ".redirect_host32")), "(null)");
    EXPECT_EQ(gen_getappdatadir(), nullptr);
    EXPECT_FALSE(fs::exists(path("tree/Users")));
    TearDown();
  });
}

// A directory counts as part of a development tree when ../src holds both target and configuration
// and the directory has no target of its own. The half tree lacks configuration, and inst/bin has
// its own target, so both answer 0.
TEST_F(ProgDirTest, DevelopmentTree) {
  ZOL_IN_FRESH_PROCESS({
    mkdir("tree/bin");
    mkdir("tree/src/target");
    mkdir("tree/src/configuration");
    mkdir("half/bin");
    mkdir("half/src/target");
    mkdir("inst/bin/target");
    mkdir("inst/src/target");
    mkdir("inst/src/configuration");
    file("link/bin/.redirect_host32", "../../tree/bin\n", false);
    struct Case {
      // No src lies beside link/bin, so its 1 can come only from the redirect file:
      // "../../tree/bin", taken from link/bin, leads to tree/bin.
      const char *dir;
      int want;
    } cases[] = {{"tree/bin", 1}, {"half/bin", 0}, {"inst/bin", 0}, {"link/bin", 1}, {"missing", 0}};
    for (const Case &c : cases) EXPECT_EQ(gen_isdevtree_dir(path(c.dir).c_str()), c.want) << c.dir;
    EXPECT_EQ(gen_isdevtree_dir(nullptr), 0);

    gen_setprogdir(path("tree/bin").c_str());
    EXPECT_EQ(gen_isdevtree(), 1);
    gen_setprogdir(path("inst/bin").c_str());
    EXPECT_EQ(gen_isdevtree(), 1);  // the answer is kept for the process
    TearDown();
  });
}

// Only the first line counts, without its line end, whether that is CR LF or LF. A relative target
// is joined to the directory that holds the file, so "../tools" in bin gives tools beside it, and
// the target need not exist. An empty file answers null, just as a missing one does.
TEST_F(ProgDirTest, RedirectFilesResolveAgainstTheirDirectory) {
  file("bin/.redirect_tools", "../tools\r\nsecond line\n", false);
  file("bin/.absolute", "/opt/zol\n", false);
  file("bin/.empty", "", false);
  EXPECT_EQ(take(gen_readredirect(path("bin").c_str(), ".redirect_tools")), path("tools"));
  EXPECT_EQ(take(gen_readredirect(path("bin").c_str(), ".absolute")), "/opt/zol");
  EXPECT_EQ(take(gen_readredirect(path("bin").c_str(), ".empty")), "(null)");
  EXPECT_EQ(take(gen_readredirect(path("bin").c_str(), ".missing")), "(null)");
}

// APPDATA is asked first but passed over here because its directory does not exist, which leaves
// USERPROFILE.
TEST_F(ProgDirTest, ApplicationDataDirectoryInOrder) {
  ZOL_IN_FRESH_PROCESS({
    mkdir("appdata");
    mkdir("profile");
    ::setenv("APPDATA", path("missing").c_str(), 1);
    ::setenv("USERPROFILE", path("profile").c_str(), 1);
    ASSERT_NE(gen_getappdatadir(), nullptr);
    EXPECT_EQ(std::string(gen_getappdatadir()), path("profile"));
    TearDown();
  });
}

TEST_F(ProgDirTest, ApplicationDataFromTheEnvironment) {
  // The directory is kept once found, so each of these orders needs a process that has not asked
  // before.
  ZOL_IN_FRESH_PROCESS({
    mkdir("appdata");
    ::setenv("APPDATA", path("appdata").c_str(), 1);
    ASSERT_NE(gen_getappdatadir(), nullptr);
    EXPECT_EQ(std::string(gen_getappdatadir()), path("appdata"));
    TearDown();
  });
}

// With neither variable set, the directory is Users/<name> beside bin, and it is created on
// demand. The name falls back to "default" when the user is unknown. Equal pointers from two calls
// show that the answer is kept.
TEST_F(ProgDirTest, ApplicationDataBesideTheInstallation) {
  ZOL_IN_FRESH_PROCESS({
    ::unsetenv("APPDATA");
    ::unsetenv("USERPROFILE");
    mkdir("inst/bin");
    gen_setprogdir(path("inst/bin").c_str());
    std::string user = take(gen_getusername());
    if (user == "(null)") user = "default";
    ASSERT_NE(gen_getappdatadir(), nullptr);
    EXPECT_EQ(std::string(gen_getappdatadir()), path("inst/Users/" + user));
    EXPECT_TRUE(fs::is_directory(path("inst/Users/" + user)));
    EXPECT_EQ(gen_getappdatadir(), gen_getappdatadir());
    TearDown();
  });
}

TEST_F(ProgDirTest, CurrentDirectoryIsCachedUntilForgotten) {
  ASSERT_EQ(::chdir(path("").c_str()), 0);
  // Copied into a string, so that the later check compares text and not a pointer with itself.
  // This may already be an older cached copy, and the test asks only that it does not change until
  // it is forgotten.
  std::string first = gen_getcwd();
  mkdir("sub");
  ASSERT_EQ(::chdir(path("sub").c_str()), 0);
  EXPECT_EQ(std::string(gen_getcwd()), first);
  gen_forgetcwd();
  EXPECT_EQ(std::string(gen_getcwd()), path("sub"));
}

TEST_F(ProgDirTest, AbsoluteAndResolvedForms) {
  ASSERT_EQ(::chdir(path("").c_str()), 0);
  gen_forgetcwd();
  ::setenv("HOME", "/home/someone", 1);
  std::string cwd = root_.string();
  // Null, empty text and URLs come back as they are, even with ".." inside. A "~" stands for HOME
  // only when alone or followed by a slash, so "~user" is an ordinary name under the current
  // directory. Repeated slashes, "." and ".." are folded, which makes "~//a/../b" come out as
  // "/home/someone/b".
  struct Case {
    const char *path;
    std::string want;
  } abs_cases[] = {
      {nullptr, "(null)"},       {"", ""},
      {"http://host/a/../b", "http://host/a/../b"},
      {"~", "/home/someone"},    {"~/", "/home/someone"},
      {"~//a/../b", "/home/someone/b"},
      {"rel/./x", cwd + "/rel/x"},
      {"/a/./b/../c", "/a/c"},   {"~user", cwd + "/~user"},
  };
  for (const Case &c : abs_cases) EXPECT_EQ(take(gen_abspath(c.path)), c.want) << (c.path ? c.path : "NULL");

  // The directory matters only for relative paths, and a null one means the current directory.
  // Paths starting with "~/" or "/" ignore it.
  struct ResolveCase {
    const char *dir, *path;
    std::string want;
  } resolve_cases[] = {
      {"/d", nullptr, "(null)"},       {"/d", "", ""},
      {nullptr, "x", cwd + "/x"},      {"/d", "~/x", "/home/someone/x"},
      {"/d/e", "../x", "/d/x"},        {"/d", "/abs/./y", "/abs/y"},
  };
  for (const ResolveCase &c : resolve_cases) {
    EXPECT_EQ(take(gen_resolvepath(c.dir, c.path)), c.want) << (c.path ? c.path : "NULL");
  }

  ::unsetenv("HOME");
  EXPECT_EQ(take(gen_abspath("~/x")), "~/x");  // "~" counts as absolute then
}

TEST_F(ProgDir, ContainmentAndSameFile) {
  // Containment goes by whole components, so "/ab" is not under "/a", and a directory counts as
  // under itself. The path is folded first: "/a/../b" is really "/b" and lies outside "/a".
  struct Under {
    const char *path, *dir;
    int want;
  } under[] = {
      {"/ab", "/a", 0}, {"/a/b", "/a", 1}, {"/a", "/a/", 1}, {"/a/b/", "/a/b", 1},
      {"/x", "/", 1},   {"/A/b", "/a", 0},  // case matters on this platform
      {"/a/../b", "/a", 0}, {nullptr, "/a", 0},
  };
  for (const Under &c : under) EXPECT_EQ(gen_isunder(c.path, c.dir), c.want) << (c.path ? c.path : "NULL");

  // None of these names needs to exist, and both functions must agree on every row. Two nulls
  // count as the same file, a null and a path do not.
  struct Same {
    const char *a, *b;
    int same, quick;
  } same[] = {
      {"/x/", "/x", 1, 1},          {"/x/./y", "/x/y", 1, 1}, {"/X", "/x", 0, 0},
      {nullptr, nullptr, 1, 1},     {nullptr, "/x", 0, 0},    {"/a/y", "/b/y", 0, 0},
      {"/a/../b/y", "/b/y", 1, 1},  {"/p/q", "/p/Q", 0, 0},
  };
  for (const Same &c : same) {
    EXPECT_EQ(gen_samefile(c.a, c.b), c.same) << (c.a ? c.a : "NULL") << " " << (c.b ? c.b : "NULL");
    EXPECT_EQ(gen_samefile_quick(c.a, c.b), c.quick) << (c.a ? c.a : "NULL");
  }
}

TEST_F(ProgDir, FileIdentity) {
  // The slash and the fourteen letters make exactly 15 bytes, so the two names differ only beyond
  // the part that h1 reads.
  const GenFileId *id = gen_fileid("/abcdefghijklmn/one");
  ASSERT_NE(id, nullptr);
  // The copy belongs to the caller and is released with gen_free_hook at the end, unlike the
  // pointers that gen_fileid returns.
  GenFileId *first = gen_fileid_dup(id);
  const GenFileId *other = gen_fileid("/abcdefghijklmn/two");
  EXPECT_EQ(first->h1, other->h1);  // only the first 15 bytes feed h1
  EXPECT_NE(first->h2, other->h2);
  EXPECT_NE(first->h3, other->h3);
  EXPECT_EQ(gen_fileid_equal(first, other), 0);
  EXPECT_EQ(gen_fileid_equal(first, gen_fileid("/abcdefghijklmn/./one")), 1);
  EXPECT_EQ(gen_fileid_equal(nullptr, first), 0);
  EXPECT_EQ(gen_fileid_dup(nullptr), nullptr);

  // Recomputes the three hashes by hand, each with its own multiplier and in 32-bit unsigned
  // arithmetic that wraps. For "/ab" h1 goes 47, then 47 * 47 + 97 = 2306, then 2306 * 47 + 98 =
  // 108480.
  uint32_t h1 = 0, h2 = 0, h3 = 0;
  int i = 0;
  for (const char *p = "/ab"; *p; ++p, ++i) {
    h1 = h1 * 47 + static_cast<unsigned char>(*p);
    h2 = h2 * 53 + static_cast<unsigned char>(*p);
    h3 = h3 * 97 + static_cast<unsigned char>(*p);
  }
  id = gen_fileid("/ab");
  EXPECT_EQ(id->h1, h1);
  EXPECT_EQ(id->h2, h2);
  EXPECT_EQ(id->h3, h3);
  gen_free_hook(first);
}

TEST_F(ProgDirTest, FileIdentitiesCompareWithoutCopies) {
  mkdir("real");
  fs::create_directory_symlink(path("real"), path("link"));
  // Two answers held at once must be able to say "different".
  const GenFileId *one = gen_fileid(path("real/one").c_str());
  // Were both answers kept in one place, the second call would overwrite the first and the two
  // would always compare equal. Neither file exists, so a path is enough for an identity.
  const GenFileId *two = gen_fileid(path("real/two").c_str());
  EXPECT_NE(one, two);
  EXPECT_EQ(gen_fileid_equal(one, two), 0);
  // A link reaches the same file as its target.
  EXPECT_EQ(gen_fileid_equal(gen_fileid(path("link").c_str()), gen_fileid(path("real").c_str())), 1);
}

TEST_F(ProgDirTest, RealPathFollowsLinks) {
  mkdir("real/dir");
  fs::create_directory_symlink(path("real"), path("link"));
  EXPECT_EQ(gen_haslinks(), 1);
  char buf[4096];
  // The link leads to real, and "dir/.." then steps down and back up, so the result is real
  // itself.
  ASSERT_EQ(gen_realpath(path("link/dir/..").c_str(), buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), path("real"));
  // Too small a buffer is no failure: the call still answers 1 and leaves the first 7 characters
  // and a terminator.
  char small[8];
  ASSERT_EQ(gen_realpath(path("link").c_str(), small, sizeof small), 1);
  EXPECT_EQ(std::string(small), path("real").substr(0, 7));
  EXPECT_EQ(gen_realpath(path("missing").c_str(), buf, sizeof buf), -1);
}

TEST_F(ProgDir, UserHostAndSystem) {
  // Host and system names are kept after the first call, so repeated calls return the same
  // pointer. Only 0 and 1 are valid for gen_getosname, and they give equal text from separate
  // storage.
  ZOL_IN_FRESH_PROCESS({
    ::setenv("HOME", "/home/me", 1);
    EXPECT_STREQ(gen_gethomedir(), "/home/me");
    char *user = gen_getusername();
    ASSERT_NE(user, nullptr);
    EXPECT_GT(std::strlen(user), 0u);
    gen_free_hook(user);

    const char *host = gen_getrawhostname();
    ASSERT_NE(host, nullptr);
    EXPECT_GT(std::strlen(host), 0u);
    EXPECT_EQ(gen_getrawhostname(), host);

    EXPECT_EQ(gen_getosname(2), nullptr);
    EXPECT_EQ(gen_getosname(-1), nullptr);
    ASSERT_NE(gen_getosname(0), nullptr);
    EXPECT_STREQ(gen_getosname(0), gen_getosname(1));
    EXPECT_NE(gen_getosname(0), gen_getosname(1));  // cached separately
    EXPECT_EQ(std::string(gen_getosname(0)).rfind("Linux", 0), 0u);
  });
}

// Empty entries are skipped, and the returned pointer stands on the separator after the entry,
// ready for the next call. In this list "alpha" covers offsets 2 to 6, hence list + 7. When only
// separators are left the answer is null.
TEST_F(ProgDir, NextPathEntry) {
  const char *list = "::alpha:be:";
  // The size passed on counts characters without the terminator: a limit of 5 still yields all of
  // "alpha", so the buffer must hold at least one byte more.
  char buf[8];
  const char *p = gen_nextpathentry(list, buf, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(buf, "alpha");
  EXPECT_EQ(p, list + 7);
  p = gen_nextpathentry(p, buf, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(buf, "be");
  EXPECT_EQ(p, list + 10);
  EXPECT_EQ(gen_nextpathentry(p, buf, 5), nullptr);

  const char *cut = "longentry:x";
  p = gen_nextpathentry(cut, buf, 4);
  EXPECT_STREQ(buf, "long");
  EXPECT_EQ(p, cut + 9);  // past the whole entry
  EXPECT_EQ(gen_nextpathentry("", buf, 4), nullptr);
}

TEST_F(ProgDir, ProgramDirectoryGoesFirstInThePath) {
  gen_setprogdir("/opt/zol/bin");
  ::setenv("PATH", "/usr/bin:/bin", 1);
  gen_addprogdirtopath();
  EXPECT_STREQ(std::getenv("PATH"), "/opt/zol/bin:/usr/bin:/bin");
  ::unsetenv("PATH");
  // Without a PATH the directory must stand alone, since a trailing colon would add an empty
  // entry, which means the current directory.
  gen_addprogdirtopath();
  EXPECT_STREQ(std::getenv("PATH"), "/opt/zol/bin");
}

/*
 * Checks the directory reader and the functions built around directories: listing, finding,
 * removing and moving files, all on real trees in temporary directories. A reader is opened, given
 * its filters, read until it returns null and closed. The system gives entries in no fixed order,
 * so results are compared as sets or sorted first. Tests that remove or move files keep a second
 * directory outside the tree and link to it, to show that a link is handled as itself and its
 * target survives.
 */
#include "shared/gen_dirwalk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "owned_string.h"
#include "scoped_process_state.h"
#include "shared/gen_mem.h"
#include "test_tempdir.h"

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

// A null result becomes the text "(null)", so one table can expect both paths and misses.
std::string take(char *s) { return take_owned(s, "(null)"); }

// Uses the standard library instead of the reader under test, so an entry the reader overlooks
// still shows up. The standard iterator leaves out "." and "..".
Names names_in(const std::string &dir) {
  Names out;
  for (const auto &e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Everything a reader with these settings returns.
Names read_all(GenDirReader *r) {
  // A set hides repeats: an entry returned twice would not be noticed here.
  Names out;
  while (const char *name = gen_readdir(r)) out.insert(name);
  return out;
}

// A directory of plain files, ordinary and version-control directories.
void make_mixed(const TestTempDir &d) {
  for (const char *f : {"a.c", "b.C", "c.h"}) write_file(d / f, "x");
  // "CVS" and "cvs" must be two directories, so these tests need a file system that tells upper
  // from lower case.
  for (const char *sub : {"sub", "CVS", ".svn", "cvs"}) fs::create_directory(d / sub);
}

TEST(GenDirWalk, FiltersChooseTheEntries) {
  TestTempDir d;
  make_mixed(d);
  const Names dirs = {"sub", "CVS", ".svn", "cvs"};
  auto with = [](Names a, const Names &b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  // The extension may come with or without its dot and ignores case: "C" lets both a.c and b.C
  // through. In the last row skip_dirs removes "." and ".." as well, although skip_dots is off.
  // The version-control filter does respect case, so "cvs" stays while "CVS" goes.
  struct Case {
    bool skip_files;
    const char *ext;
    bool skip_dirs, skip_dots, skip_vcs;
    Names want;
  } const cases[] = {
      {false, nullptr, false, true, false, with({"a.c", "b.C", "c.h"}, dirs)},
      {false, nullptr, false, false, false, with({".", "..", "a.c", "b.C", "c.h"}, dirs)},
      {false, nullptr, false, true, true, {"a.c", "b.C", "c.h", "sub", "cvs"}},
      {true, nullptr, false, true, false, dirs},
      {false, "C", false, true, false, with({"a.c", "b.C"}, dirs)},  // never filters directories
      {false, ".h", true, true, false, {"c.h"}},
      {false, nullptr, true, false, false, {"a.c", "b.C", "c.h"}},
  };
  for (const Case &c : cases) {
    GenDirReader r;
    ASSERT_EQ(gen_opendir(&r, d.path().c_str()), 1);
    // The filters are set on an open reader and before its first read, so they apply to the whole
    // listing.
    gen_dir_filter_files(&r, c.skip_files, c.ext);
    gen_dir_filter_dirs(&r, c.skip_dirs, c.skip_dots, c.skip_vcs);
    EXPECT_EQ(read_all(&r), c.want) << (c.ext ? c.ext : "-") << c.skip_files << c.skip_dirs << c.skip_dots
                                    << c.skip_vcs;
    EXPECT_EQ(gen_readdir(&r), nullptr);  // stays at the end
    gen_closedir(&r);
  }

  // Only directories of those names are version-control entries.
  TestTempDir files;
  // A plain file this time, so the filter set below must let it through.
  write_file(files / "CVS", "");
  GenDirReader r;
  ASSERT_EQ(gen_opendir(&r, files.path().c_str()), 1);
  gen_dir_filter_dirs(&r, false, true, true);
  EXPECT_EQ(read_all(&r), Names{"CVS"});
  gen_closedir(&r);
}

TEST(GenDirWalk, EntriesCarryTheirPathAndKind) {
  TestTempDir d;
  make_mixed(d);
  fs::create_symlink(d / "sub", d / "dirlink");
  fs::create_symlink(d / "a.c", d / "filelink");
  fs::create_symlink(d / "nowhere", d / "dangling");
  struct Want {
    std::string path;
    bool dir, link;
  };
  // The path reported for ".." is the parent itself, not the directory with "/.." added; likewise
  // "." gives the directory's own path.
  const std::string parent = fs::path(d.path()).parent_path().string();
  // The directory flag describes what a link leads to and the link flag the entry itself, so
  // dirlink has both. A dangling link is still returned, as a link that is no directory.
  const std::pair<std::string, Want> wants[] = {
      {".", {d.path(), true, false}},
      {"..", {parent, true, false}},
      {"a.c", {d / "a.c", false, false}},
      {"sub", {d / "sub", true, false}},
      {"dirlink", {d / "dirlink", true, true}},
      {"filelink", {d / "filelink", false, true}},
      {"dangling", {d / "dangling", false, true}},
  };
  GenDirReader r;
  // The slash at the end must not be doubled in the reported paths.
  ASSERT_EQ(gen_opendir(&r, (d.path() + "/").c_str()), 1);
  gen_dir_filter_dirs(&r, false, false, false);
  int seen = 0;
  while (const char *name = gen_readdir(&r)) {
    EXPECT_EQ(r.name, name);
    // Entries without a row, such as b.C, are passed over. The count in seen makes the test fail
    // when a listed entry is never returned.
    for (const auto &w : wants) {
      if (w.first != name) continue;
      ++seen;
      EXPECT_EQ(std::string(r.full_path), w.second.path) << name;
      EXPECT_EQ(r.is_directory, w.second.dir ? 1 : 0) << name;
      EXPECT_EQ(r.is_link, w.second.link ? 1 : 0) << name;
    }
  }
  EXPECT_EQ(seen, 7);
  // The path is gone once the end is reached, so a caller must copy it while its entry is the
  // current one.
  EXPECT_EQ(r.full_path, nullptr);
  gen_closedir(&r);
  gen_closedir(&r);  // harmless twice
}

TEST(GenDirWalk, OpenRefusesWhatIsNoDirectory) {
  TestTempDir d;
  const std::string file = d / "file";
  write_file(file, "");
  // The cast gives the list one element type; a bare nullptr beside the strings would not compile.
  for (const char *path : {static_cast<const char *>(nullptr), "/zol-no-such-dir", file.c_str()}) {
    GenDirReader r;
    // Filling the reader with junk proves that a failed open sets the directory to null itself.
    // Reading and closing must then work on a reader that never opened.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(gen_opendir(&r, path), 0);
    EXPECT_EQ(r.directory, nullptr);
    EXPECT_EQ(gen_readdir(&r), nullptr);
    gen_closedir(&r);
  }
  // The empty path reads the current directory.
  ScopedCwd cwd;
  ASSERT_EQ(::chdir(d.path().c_str()), 0);
  GenDirReader r;
  ASSERT_EQ(gen_opendir(&r, ""), 1);
  // No filter is set, so this also relies on "." and ".." being left out by default. The path has
  // no "./" in front.
  EXPECT_STREQ(gen_readdir(&r), "file");
  EXPECT_STREQ(r.full_path, "file");
  gen_closedir(&r);
}

TEST(GenDirWalk, ListAndEmptyTests) {
  TestTempDir d;
  fs::create_directory(d / "empty");
  char **list = nullptr;
  // The list holds "." and ".." too, so an empty directory gives 2. They appear as full paths: the
  // directory itself and its parent.
  EXPECT_EQ(gen_listdir((d / "empty").c_str(), &list), 2);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> got = {list[0], list[1]};
  EXPECT_EQ(list[2], nullptr);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{d.path(), d / "empty"}));
  // The strings and the array that holds them are separate allocations, and the caller frees both.
  for (char **p = list; *p; ++p) gen_free_hook(*p);
  gen_free_hook(list);
  EXPECT_EQ(gen_isemptydir((d / "empty").c_str()), 1);

  for (int i = 0; i < 70; ++i) write_file(d / ("f" + std::to_string(i)), "");
  // 70 files, the directory "empty" and the two dot entries make 73.
  EXPECT_EQ(gen_listdir(d.path().c_str(), &list), 73);
  Names listed;
  for (char **p = list; *p; ++p) {
    listed.insert(*p);
    gen_free_hook(*p);
  }
  gen_free_hook(list);
  EXPECT_EQ(listed.size(), 73u);
  EXPECT_EQ(listed.count(d / "f69"), 1u);
  EXPECT_EQ(gen_listdir(d.path().c_str(), nullptr), 73);

  // Any non-null value will do: the null found afterwards shows that a failed listing writes the
  // pointer instead of leaving it.
  list = reinterpret_cast<char **>(&list);
  EXPECT_EQ(gen_listdir((d / "f0").c_str(), &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(gen_isemptydir(d.path().c_str()), 0);
  // A file and a missing path also give 0, so 0 does not prove that there is a directory with
  // entries in it.
  EXPECT_EQ(gen_isemptydir((d / "f0").c_str()), 0);
  EXPECT_EQ(gen_isemptydir((d / "missing").c_str()), 0);

  // Names must match whole and in case: "CVS2" and "cvs" are refused.
  struct Case {
    const char *name;
    int want;
  } const vcs[] = {{"CVS", 1}, {"tbk.log", 1}, {".svn", 1}, {"cvs", 0}, {"CVS2", 0}, {"", 0}, {nullptr, 0}};
  for (const Case &c : vcs) EXPECT_EQ(gen_isvcsname(c.name), c.want) << (c.name ? c.name : "NULL");
}

TEST(GenDirWalk, FindFile) {
  TestTempDir d, other;
  write_file(d / "top", "");
  write_file(d / "a/b/deep", "");
  // Needs the directory a, which is there once a/b/deep has been written.
  fs::create_directory(d / "a/dirname");
  write_file(d / "z/deep", "");
  write_file(other / "elsewhere", "");
  fs::create_symlink(other.path(), d / "link");
  fs::create_symlink(d.path(), d / "a/loop");  // a walk that entered links would never end
  const std::string dir = d.path();
  // Named strings, because the table keeps bare pointers to their text; temporaries would be gone
  // before the loop reads them.
  const std::string ab = d / "a/b", link = d / "link", top = d / "top";
  // A link given as the starting directory is entered, though links met during the walk are not.
  // The last row gives a file as the directory and finds nothing.
  struct Case {
    const char *dir;
    const char *name;
    bool recursive;
    std::string want;
  } const cases[] = {
      {dir.c_str(), "top", false, top},
      {dir.c_str(), "deep", false, "(null)"},
      {ab.c_str(), "deep", false, d / "a/b/deep"},
      {dir.c_str(), "b/deep", true, "(null)"},     // not a bare name
      {dir.c_str(), "dirname", true, "(null)"},    // a directory is not a file
      {dir.c_str(), "elsewhere", true, "(null)"},  // only behind a link
      {link.c_str(), "elsewhere", false, d / "link/elsewhere"},
      {nullptr, "top", true, "(null)"},
      {dir.c_str(), nullptr, true, "(null)"},
      {top.c_str(), "top", true, "(null)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(gen_findfile(c.dir, c.name, 0, c.recursive)), c.want) << (c.name ? c.name : "NULL");
  std::string found = take(gen_findfile(dir.c_str(), "deep", 4, true));
  // Two files bear this name and the order of entries is not fixed, so either one is right.
  EXPECT_TRUE(found == d / "a/b/deep" || found == d / "z/deep") << found;
}

TEST(GenDirWalk, RemoveTreeRemovesLinksNotWhatTheyReach) {
  TestTempDir d, outside;
  write_file(outside / "keep/inner", "x");
  write_file(outside / "kept", "x");
  const std::string tree = d / "tree";
  write_file(tree + "/a/b/c/file", "x");
  write_file(tree + "/readonly", "x");
  // Under POSIX, removing a file takes write permission on its directory, not on the file, so this
  // mode must not stop the removal.
  fs::permissions(tree + "/readonly", fs::perms::owner_read);
  // Together with .hidden below, this shows that clearing skips neither version-control
  // directories nor dot files.
  fs::create_directory(tree + "/CVS");
  write_file(tree + "/.hidden", "");
  fs::create_symlink(outside / "keep", tree + "/a/dirlink");
  fs::create_symlink(outside / "kept", tree + "/filelink");
  fs::create_symlink(d / "nowhere", tree + "/dangling");

  // Clearing empties the directory but keeps it, unlike gen_rmtree further down.
  EXPECT_EQ(gen_cleardir(tree.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_TRUE(names_in(tree).empty());
  EXPECT_EQ(read_file(outside / "keep/inner"), "x");
  EXPECT_EQ(read_file(outside / "kept"), "x");

  write_file(tree + "/x/y", "");
  EXPECT_EQ(gen_rmtree(tree.c_str()), 0);
  EXPECT_FALSE(file_exists(tree));
  // The tree is already gone: gen_rmtree reports that as -1, while gen_removetree with false gives
  // 0.
  EXPECT_EQ(gen_rmtree(tree.c_str()), -1);
  EXPECT_EQ(gen_removetree(tree.c_str(), false), 0);

  // A link named for removal goes as itself.
  fs::create_symlink(outside.path(), d / "toplink");
  EXPECT_EQ(gen_rmtree((d / "toplink").c_str()), 0);
  EXPECT_FALSE(file_exists(d / "toplink"));
  // Had the removal gone through the link, these two names would be missing.
  EXPECT_EQ(names_in(outside.path()), (Names{"keep", "kept"}));
}

// A source directory of plain files beside a subdirectory and a link.
void make_files(const TestTempDir &d, const TestTempDir &outside) {
  // The content of a file is its own name, which lets a later check tell that the right bytes were
  // moved.
  for (const char *f : {"a.c", "b.C", "c.h"}) write_file(d / f, f);
  write_file(d / "sub/d.c", "");
  write_file(outside / "target.c", "t");
  fs::create_symlink(outside / "target.c", d / "link.c");
}

TEST(GenDirWalk, FileLoopsHandleOnlyPlainFilesDirectlyInTheDirectory) {
  using Dir = const TestTempDir &;
  using Run = int (*)(Dir src, Dir dst);
  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // hold calls with different arguments. A null extension means all files when removing, but a
  // move refuses it with -1 and touches nothing; there "*" stands for all.
  struct Case {
    const char *what;
    Run run;
    int result;
    Names left;
    Names moved;
  } const cases[] = {
      {"removefiles", [](Dir s, Dir) { return gen_removefiles(s.path().c_str()); }, 0, {"sub"}, {}},
      {"ext c", [](Dir s, Dir) { return gen_removefiles_ext(s.path().c_str(), "c"); }, 0, {"c.h", "sub"}, {}},
      {"ext NULL", [](Dir s, Dir) { return gen_removefiles_ext(s.path().c_str(), nullptr); }, 0, {"sub"}, {}},
      {"except",
       [](Dir s, Dir) {
         // The files to keep may include null, and c.h is given in another spelling with "/./"
         // that must still be recognised.
         return gen_removefiles_except(s.path().c_str(), nullptr, (s / "a.c").c_str(), (s.path() + "/./c.h").c_str());
       },
       0,
       {"a.c", "c.h", "sub"},
       {}},
      {"move c",
       [](Dir s, Dir d) { return gen_movefiles(s.path().c_str(), d.path().c_str(), "c"); },
       0,
       {"c.h", "sub"},
       {"a.c", "b.C", "link.c"}},
      {"move *",
       [](Dir s, Dir d) { return gen_movefiles(s.path().c_str(), d.path().c_str(), "*"); },
       0,
       {"sub"},
       {"a.c", "b.C", "c.h", "link.c"}},
      {"move NULL",
       [](Dir s, Dir d) { return gen_movefiles(s.path().c_str(), d.path().c_str(), nullptr); },
       -1,
       {"a.c", "b.C", "c.h", "link.c", "sub"},
       {}},
  };
  for (const Case &c : cases) {
    // Fresh directories for each row, since a run uses up its source files.
    TestTempDir src, dst, outside;
    make_files(src, outside);
    EXPECT_EQ(c.run(src, dst), c.result) << c.what;
    EXPECT_EQ(names_in(src.path()), c.left) << c.what;
    EXPECT_EQ(names_in(dst.path()), c.moved) << c.what;
    EXPECT_TRUE(file_exists(src / "sub/d.c")) << c.what;
    EXPECT_EQ(read_file(outside / "target.c"), "t") << c.what;  // a link goes, never its target
  }
  TestTempDir moved_from, moved_to, outside;
  make_files(moved_from, outside);
  // The extension "h" picks c.h alone, and its text must arrive unchanged.
  gen_movefiles(moved_from.path().c_str(), moved_to.path().c_str(), "h");
  EXPECT_EQ(read_file(moved_to / "c.h"), "c.h");
}

}  // namespace

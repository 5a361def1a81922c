/*
 * Checks the process-wide directory list that turns a full path into the part below one of its
 * entries, plus that entry's index. Entries go in as one delimited string, and the tests then read
 * the stored names back and look paths up against them. The later tests cover entries resolved
 * against the working directory and answers that come from the viewpath instead of the list.
 * Because the list outlives a test, the fixture empties it on both sides of each one.
 */
#include "shared/gen_searchlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/gen_viewpath.h"
#include "test_tempdir.h"
#include "viewpath_reset.h"

namespace {

// The lookup hands over a string the caller must release with gen_free_hook, so the text is copied
// out first. A null result becomes "<null>", which lets the tables compare hits and misses the
// same way.
std::string find(const char *path, int *index) {
  char *r = V_searchlist_find(path, index);
  std::string out = r ? r : "<null>";
  if (r) gen_free_hook(r);
  return out;
}

// The list is process-wide: each test starts with it empty and leaves it so.
class SearchList : public testing::Test {
 protected:
  SearchList() { V_searchlist_clear(); }
  ~SearchList() override { V_searchlist_clear(); }
  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so it encloses both clears.
  ViewpathReset reset_;
};

}  // namespace

TEST_F(SearchList, AddAndFind) {
  // Both ';' and ',' separate entries, and trailing slashes are dropped: "/lib//" is stored as
  // "/lib".
  EXPECT_EQ(V_searchlist_add("/src/a;/src/b/,/lib//", false, false, nullptr, nullptr), 3);
  char **names = nullptr, **alts = nullptr;
  ASSERT_EQ(V_searchlist_get(&names, &alts), 3);
  EXPECT_STREQ(names[0], "/src/a");
  EXPECT_STREQ(names[1], "/src/b");
  EXPECT_STREQ(names[2], "/lib");
  EXPECT_EQ(names[3], nullptr);

  // A match must end at a path component: "/src/ab/x" starts with the text "/src/a" but is a miss.
  // The entry itself gives ".", and extra slashes after it are skipped.
  struct Case {
    const char *path;
    const char *rel;
    int index;
  } const cases[] = {
      {"/src/a/x.c", "x.c", 0}, {"/src/b", ".", 1},       {"/src/b//y/z", "y/z", 1},
      {"/lib/", ".", 2},        {"/src/ab/x", "<null>", -1}, {"/SRC/a/x", "<null>", -1},
      {"/other", "<null>", -1},
  };
  for (const Case &c : cases) {
    // 7 is no valid answer here, so a miss has to write -1 itself.
    int index = 7;
    EXPECT_EQ(find(c.path, &index), c.rel) << c.path;
    EXPECT_EQ(index, c.index) << c.path;
  }

  // Kept entries stay; a repeated entry is mapped to its earlier place.
  int *map = nullptr;
  int mapcount = 0;
  // The result counts only entries really added, while the map has a slot for each piece written:
  // -1 for the new "/new", -2 for the empty piece, 1 for "/src/b".
  EXPECT_EQ(V_searchlist_add("/new;;/src/b", false, true, &map, &mapcount), 1);
  ASSERT_EQ(mapcount, 3);
  EXPECT_EQ(map[0], -1);
  EXPECT_EQ(map[1], -2);
  EXPECT_EQ(map[2], 1);
  gen_free_hook(map);
  EXPECT_EQ(V_searchlist_get(&names, &alts), 4);
  EXPECT_STREQ(names[3], "/new");

  // With the third argument false the four earlier entries are replaced, not extended.
  EXPECT_EQ(V_searchlist_add("/only", false, false, nullptr, nullptr), 1);
  EXPECT_EQ(V_searchlist_get(nullptr, nullptr), 1);
  V_searchlist_clear();
  EXPECT_EQ(V_searchlist_get(&names, nullptr), 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(V_searchlist_add("", false, false, nullptr, nullptr), 0);
}

TEST_F(SearchList, ResolvedEntriesAndRelativePaths) {
  TestTempDir t;
  std::filesystem::create_directories(t / "inc/sys");
  // The working directory must change before the set call, because "inc" is resolved against it.
  std::filesystem::current_path(t.path());
  EXPECT_EQ(V_searchlist_set("inc;/abs/./dir", true), 2);
  char **names = nullptr, **alts = nullptr;
  ASSERT_EQ(V_searchlist_get(&names, &alts), 2);
  EXPECT_EQ(std::string(names[0]), t / "inc");
  // The alternate keeps an absolute entry as it was spelled before cleaning; the relative entry
  // has none.
  EXPECT_EQ(alts[0], nullptr);
  EXPECT_STREQ(names[1], "/abs/dir");
  EXPECT_STREQ(alts[1], "/abs/./dir");
  int index = -1;
  EXPECT_EQ(find("inc/sys/a.h", &index), "sys/a.h");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(find("/abs/./dir/q", &index), "q");
  EXPECT_EQ(index, 1);

  // Entries as written compare paths as written too, unless told otherwise.
  V_searchlist_add("inc", false, false, nullptr, nullptr);
  EXPECT_EQ(find("inc/x", &index), "x");
  // The add above replaced the list, so the arrays are fetched again before they are passed on.
  V_searchlist_get(&names, &alts);
  char *r = V_searchlist_relpath("inc/x", &index, names, alts, 1, 0);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(index, -1);
}

TEST_F(SearchList, CanAnswerThroughViewpathing) {
  TestTempDir t;
  std::filesystem::create_directories(t / "W");
  std::filesystem::create_directories(t / "B");
  // NVPATH has to be in place before gen_viewpathing is called. The list then holds only
  // "/elsewhere", so a hit under W with index 0 can come only from the viewpath.
  setenv("NVPATH", ((t / "W") + ":" + (t / "B")).c_str(), 1);
  gen_viewpathing(2);
  ASSERT_TRUE(V_isactive());
  V_searchlist_add("/elsewhere", false, false, nullptr, nullptr);
  V_searchlist_use_viewpath();
  int index = -1;
  EXPECT_EQ(find(((t / "W") + "/a/b.c").c_str(), &index), "a/b.c");
  EXPECT_EQ(index, 0);
}

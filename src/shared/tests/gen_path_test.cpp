/*
 * Exercises the path helpers: normalising, joining, splitting, comparing and making paths relative
 * or full. Text that a helper builds by joining or normalising uses the current separator, which
 * gen_notesep changes for the whole process, while plain copies of an input keep its own spelling.
 * Tables whose results may depend on this run once per separator in kSeps, and some carry a flag
 * that tells want_for whether to translate the expected text. Most cases are pure text work; full
 * paths, and relative paths when asked to, also depend on the process's current directory.
 */
#include "shared/gen_path.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_mem.h"
#include "shared/platform/plat_dir.h"
#include "shared/tests/path_test_util.h"
#include "shared/tests/scoped_process_state.h"

namespace {

using path_test::expect_owned;
using path_test::in_sep;
using path_test::kSeps;

// Some tables hold null paths, and building a std::string from null is undefined, so trace texts
// go through here.
const char *show(const char *s) { return s ? s : "(null)"; }

// Expected results that a case writes with '/' and that follow the current
// separator when 'native' is set.
std::string want_for(const char *want, bool native, char sep) {
  return native ? in_sep(want, sep) : std::string(want);
}

// The separator that results use follows the last one noted; every test
// leaves it as it found it.
class GenPath : public testing::Test {
 protected:
  // The framework builds a new fixture for each test, so the separator is put back even when a
  // failed ASSERT leaves the test early.
  ScopedValue<char> separator_{gen_path_separator};
};

TEST_F(GenPath, SeparatorStartsNativeAndOnlyTakesSeparators) {
  EXPECT_EQ(gen_path_separator, '/');
  // The argument is returned whether or not it was accepted, so the return value cannot tell a
  // caller that 'x' was ignored.
  EXPECT_EQ(gen_notesep('x'), 'x');
  EXPECT_EQ(gen_path_separator, '/');
  EXPECT_EQ(gen_notesep('\\'), '\\');
  EXPECT_EQ(gen_path_separator, '\\');
  EXPECT_EQ(gen_notesep('/'), '/');
  EXPECT_EQ(gen_path_separator, '/');
}

TEST_F(GenPath, Normpath) {
  // A ".." removes the component before it. With nothing left to remove it stays in a relative
  // path, so "a/b/../../.." becomes "..", but is dropped at a root, so "/../a" becomes "/a".
  // Double slashes shrink to one except at the start, where "//host" keeps both. Drive letters
  // become upper case.
  struct Case {
    const char *in;
    const char *want;  // written with '/', shown in the current separator
  } cases[] = {
      {"c:\\x\\.\\y\\", "C:/x/y/"},  // the input's trailing separator stays
      {"a/b/..", "a"},               // one left by folding goes
      {"/../a", "/a"},
      {"/..", "/"},
      {"C:/../x", "C:/x"},
      {"//host/share/../x", "//host/x"},
      {"//host", "//host"},
      {"../a/./b", "../a/b"},
      {"./a", "./a"},
      {"./../x", "../x"},
      {"a//b", "a/b"},
      {"a/./b/../c/", "a/c/"},
      {"a/b/../../..", ".."},
      {"a/.", "a"},
      {"x.y/z", "x.y/z"},
      {"a\\b", "a/b"},
      {"", ""},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string("sep ") + sep + " in " + c.in);
      // Normalising rewrites the caller's buffer in place, so each case needs a writable copy of
      // its literal.
      std::string buf(c.in);
      gen_normpath(&buf[0]);
      // The string object keeps its old size after the text shrinks; going through c_str() cuts it
      // at the new terminator.
      EXPECT_EQ(std::string(buf.c_str()), in_sep(c.want, sep));
    }
  }
  gen_normpath(nullptr);  // ignored
}

TEST_F(GenPath, NormpathPlainKnowsOnlySlashes) {
  // Here a backslash is an ordinary character, the drive letter keeps its case and a leading "//"
  // shrinks to one slash. The expected text is not translated, because the noted separator must
  // have no influence.
  struct Case {
    const char *in;
    const char *want;
  } cases[] = {
      {"a\\b\\..\\c", "a\\b\\..\\c"},
      {"c:/x/../y", "c:/y"},
      {"//a/./b", "/a/b"},
      {"/../a/", "/a/"},
      {"a/b/../", "a/"},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.in);
      std::string buf(c.in);
      gen_normpath_plain(&buf[0]);
      EXPECT_EQ(std::string(buf.c_str()), c.want);
    }
  }
}

TEST_F(GenPath, JoinAndResolve) {
  // An absolute second path replaces the first in both functions. They part on tilde names and on
  // an empty or null second path: "a/./" with "" is normalised to "a/" by the join, but copied as
  // it stands by the resolve. An empty first path with a null second gives null from the join and
  // an empty string from the resolve.
  struct Case {
    const char *a, *b;
    const char *cat;      // gen_pathcat(a, b)
    bool cat_native;      // the join was normalised
    const char *resolve;  // gen_pathresolve(a, b)
    bool resolve_native;
  } cases[] = {
      {"C:/a", "b/../c", "C:/a/c", true, "C:/a/c", true},
      {"a", "~/x", "a/~/x", true, "~/x", false},  // a tilde name is joined, not resolved
      {"a", "~", "a/~", true, "~", false},
      {"", "x", "x", false, "x", false},
      {nullptr, "x/./y", "x/./y", false, "x/./y", false},  // copies are not normalised
      {"a", "..", ".", true, ".", true},
      {"a", "/abs", "/abs", false, "/abs", false},
      {"a", "C:x", "C:x", false, "C:x", false},
      {"a/", "b", "a/b", true, "a/b", true},
      {"a\\", "b", "a/b", true, "a/b", true},
      {"a/./", "", "a/", true, "a/./", false},
      {"a", nullptr, "a", true, "a", false},
      {nullptr, nullptr, nullptr, false, nullptr, false},
      {"", nullptr, nullptr, false, "", false},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string("sep ") + sep + " " + show(c.a) + " + " + show(c.b));
      // Null results need their own branch, because want_for would build a std::string from the
      // null pointer.
      if (c.cat) {
        expect_owned(gen_pathcat(c.a, c.b), want_for(c.cat, c.cat_native, sep));
        expect_owned(gen_pathcat2(c.a, c.b, 1), want_for(c.cat, c.cat_native, sep));
      } else {
        expect_owned(gen_pathcat(c.a, c.b), nullptr);
      }
      if (c.resolve) {
        expect_owned(gen_pathresolve(c.a, c.b), want_for(c.resolve, c.resolve_native, sep));
      } else {
        expect_owned(gen_pathresolve(c.a, c.b), nullptr);
      }
    }
    // The test keeps no pointer to the duplicated first part, so releasing it is up to the callee,
    // also in the next call, where "/n" replaces it in the result.
    expect_owned(gen_pathcat_free(gen_strdup("d"), "n"), in_sep("d/n", sep));
    expect_owned(gen_pathresolve_free(gen_strdup("d"), "/n"), "/n");
    // Parts are applied from left to right, so an absolute middle part discards what came before
    // it, while the last part still goes below it.
    expect_owned(gen_pathresolve3("a", "b", "c"), in_sep("a/b/c", sep));
    expect_owned(gen_pathresolve3("a", "/b", "c"), in_sep("/b/c", sep));
    expect_owned(gen_pathresolve3("a", "b", "~/c"), "~/c");
    // The last part is joined, not resolved, so "~/c" lands below "/b"; the resolving form above
    // returned it alone.
    expect_owned(gen_pathresolve_cat("a", "/b", "~/c"), in_sep("/b/~/c", sep));
    expect_owned(gen_pathresolve_cat4("a", "b", "/c", "d"), in_sep("/c/d", sep));
  }
}

TEST_F(GenPath, AbsoluteTests) {
  // The strict test takes a tilde when it stands alone or a separator follows; the loose one takes
  // any leading tilde, so "~x" tells them apart. A drive prefix is enough for both, even without a
  // separator as in "C:x".
  struct Case {
    const char *path;
    int abs, loose;
  } cases[] = {
      {"/x", 1, 1}, {"\\x", 1, 1}, {"C:x", 1, 1}, {"~", 1, 1},   {"~/x", 1, 1},
      {"~\\x", 1, 1}, {"~x", 0, 1}, {"x", 0, 0},  {"x/y", 0, 0}, {"", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(show(c.path));
    EXPECT_EQ(gen_isabspath(c.path), c.abs);
    EXPECT_EQ(gen_isabspath_loose(c.path), c.loose);
  }
}

TEST_F(GenPath, BaseAndDirectoryNames) {
  // The directory loses its trailing separator unless it is a root: "a/b/c" gives "a/b", but "/x"
  // gives "/" and "C:/x" gives "C:/". gen_dirname also splits at a later colon, so for "dir/a:b"
  // it pairs with gen_basename_colon, and joining it to gen_basename would repeat the "a:". A path
  // without a directory gives null, not an empty string.
  struct Case {
    const char *path;
    const char *base;        // gen_basename
    const char *base_colon;  // gen_basename_colon
    const char *dir;         // gen_dirname
  } cases[] = {
      {"C:name", "name", "name", "C:"},
      {"C:/x", "x", "x", "C:/"},
      {"a/b\\c", "c", "c", "a/b"},
      {"a/b/c", "c", "c", "a/b"},
      {"/x", "x", "x", "/"},
      {"/", "", "", "/"},
      {"x/", "", "", "x"},
      {"dir/a:b", "a:b", "b", "dir/a:"},
      {"name", "name", "name", nullptr},
      {"", "", "", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(gen_basename(c.path), c.base);
    EXPECT_STREQ(gen_basename_colon(c.path), c.base_colon);
    expect_owned(gen_dirname(c.path), c.dir);
  }
  EXPECT_EQ(gen_basename(nullptr), nullptr);
  EXPECT_EQ(gen_basename_colon(nullptr), nullptr);
  EXPECT_EQ(gen_dirname(nullptr), nullptr);

  EXPECT_EQ(gen_isbasename("name"), 1);
  EXPECT_EQ(gen_isbasename("a/b"), 0);
  EXPECT_EQ(gen_isbasename("C:x"), 0);
  EXPECT_EQ(gen_isbasename(""), 0);
  EXPECT_EQ(gen_isbasename(nullptr), 0);
  // Two letters before the colon do not make a drive, so this is still a plain name; the colon
  // variant splits at it all the same.
  EXPECT_EQ(gen_isbasename("ab:c"), 1);
  EXPECT_EQ(gen_isbasename_colon("ab:c"), 0);
  EXPECT_EQ(gen_basename_is("a/b", "b"), 1);
  EXPECT_EQ(gen_basename_is("a/B", "b"), 0);
  // The last component of "a/" is empty, yet an empty name must not match it.
  EXPECT_EQ(gen_basename_is("a/", ""), 0);
  EXPECT_EQ(gen_basename_is(nullptr, "b"), 0);
}

TEST_F(GenPath, ComponentsAndDepth) {
  // Leading separators are passed over before the first one is looked for, so "//a/b" gives offset
  // 3, after the "a". A path of separators alone stops at its last one and has an empty first
  // component. Depth is not a plain component count: "a/b" and "/a/b" both have 2, but a second
  // leading slash raises "//a/b" to 3.
  struct Case {
    const char *path;
    int firstsep;  // offset of gen_path_firstsep, -1 for NULL
    const char *firstcomp;
    int depth;
  } cases[] = {
      {"//a/b", 3, "a", 3},
      {"a/b", 1, "a", 2},
      {"a/b/", 1, "a", 2},
      {"/a/b", 2, "a", 2},
      {"C:x", 2, "C:", 1},
      {"C:/x", 2, "C:", 2},
      {"///", 2, "", 2},
      {"/", 0, "", 1},
      {"abc", -1, "abc", 1},
      {"", -1, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const char *sep = gen_path_firstsep(c.path);
    EXPECT_EQ(sep ? static_cast<int>(sep - c.path) : -1, c.firstsep);
    expect_owned(gen_path_firstcomp_dup(c.path), c.firstcomp);
    EXPECT_EQ(gen_path_depth(c.path), c.depth);
  }
  EXPECT_EQ(gen_path_firstsep(nullptr), nullptr);
  EXPECT_EQ(gen_path_firstcomp_dup(nullptr), nullptr);
  EXPECT_EQ(gen_path_depth(nullptr), 0);
}

TEST_F(GenPath, Comparisons) {
  EXPECT_EQ(gen_path_same("A/b", "a/B"), 1);
  EXPECT_EQ(gen_path_same("a/b", "a\\b"), 0);
  // The two comparisons differ on null: two null paths are equal to gen_path_equal but not the
  // same to gen_path_same.
  EXPECT_EQ(gen_path_same(nullptr, nullptr), 0);
  EXPECT_EQ(gen_path_equal(nullptr, nullptr), 1);
  EXPECT_EQ(gen_path_equal("A", "a"), 1);
  // The stem is the last component without its extension, so different directories and separator
  // styles do not matter.
  EXPECT_EQ(gen_samestem("a/x.c", "b\\x.h"), 1);
  EXPECT_EQ(gen_samestem("x.c", "y.c"), 0);
  EXPECT_EQ(gen_samestem("x", "x.c"), 1);
  EXPECT_EQ(gen_samestem(nullptr, "x"), 0);

  // "Under" means any depth below and "child" means one level. The prefix has to end at a
  // separator, so "/ab" is not under "/a", and a directory is not under itself. A doubled
  // separator adds no level, but a colon in the rest, as in "/a/b:", rules out a child.
  struct Case {
    const char *dir, *path;
    int under, child;
  } cases[] = {
      {"/a", "/a/b", 1, 1},   {"/A", "/a/b", 1, 1},   {"/a/", "/a/b", 1, 1},
      {"/a", "/a//b", 1, 1},  {"/a", "/a/b/c", 1, 0}, {"/a", "/a/b:", 1, 0},
      {"/a", "/ab", 0, 0},    {"/a", "/a", 0, 0},     {"/a/b", "/a", 0, 0},
      {"/a", "\\a\\b", 0, 0},  // the prefix is compared as written
      {nullptr, "/a", 0, 0},  {"/a", nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(show(c.dir)) + " " + show(c.path));
    EXPECT_EQ(gen_path_isunder(c.dir, c.path), c.under);
    EXPECT_EQ(gen_path_ischild(c.dir, c.path), c.child);
  }
}

TEST_F(GenPath, EndsWith) {
  // The tail has to start at a component boundary, so "b/c" does not match "a/xb/c". Either
  // separator matches the other, and a leading "./" or "../" on the tail does not prevent a match.
  struct Case {
    const char *path, *tail;
    int case_sensitive, want;
  } cases[] = {
      {"a/b/c", "b/c", 1, 1},     {"a/xb/c", "b/c", 1, 0},  {"b/c", "a/b/c", 1, 0},
      {"A/B/C", "b/c", 0, 1},     {"A/B/C", "b/c", 1, 0},   {"a\\b\\c", "b/c", 1, 1},
      {"a/b/c", "./b/c", 1, 1},   {"a/b/c", "../c", 1, 1},  {"/a/b", "/a/b", 1, 1},
      {"a/b/c", "c", 1, 1},       {"a/bc", "c", 1, 0},      {nullptr, "c", 1, 0},
      {"c", nullptr, 1, 0},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string("sep ") + sep + " " + show(c.path) + " " + show(c.tail));
      EXPECT_EQ(gen_path_endswith(c.path, c.tail, c.case_sensitive), c.want);
    }
  }
}

TEST_F(GenPath, StripCommon) {
  const char *a = "C:/a/b/x";
  const char *b = "c:\\A\\b\\y\\z";
  // Both pointers move forward inside their own strings and nothing is copied. Here seven
  // characters are shared once case and separator style are ignored, and what remains keeps its
  // original spelling.
  ASSERT_EQ(gen_path_strip_common(&a, &b), 1);
  EXPECT_STREQ(a, "x");
  EXPECT_STREQ(b, "y\\z");

  a = "/x";
  b = "/y";
  EXPECT_EQ(gen_path_strip_common(&a, &b), 0);  // a shared root alone is nothing common
  EXPECT_STREQ(a, "/x");
  a = "rel/a";
  b = "rel/b";
  // Relative paths are refused although both start with "rel/", and the pointer stays where it
  // was.
  EXPECT_EQ(gen_path_strip_common(&a, &b), 0);
  EXPECT_STREQ(a, "rel/a");
}

TEST_F(GenPath, Relpath) {
  // max_up limits how many levels may be climbed. From "/a/b/c/d" to "/a/x" takes three steps and
  // passes with 3, while "C:/a/b/c/d/e" needs four and gives null. Going down needs no climb, so
  // it works with 0. Sharing nothing but the root also gives null.
  struct Case {
    const char *from, *to;
    int max_up;
    const char *want;
    bool native;  // built by a join, so in the current separator
  } cases[] = {
      {"C:/a/b", "C:/a/c/d", 3, "../c/d", true},
      {"C:/a/b/", "C:/a/c", 3, "../c", true},
      {"C:/a", "C:/a", 3, ".", false},
      {"C:/a/b", "C:/a", 3, "..", true},
      {"/a/b", "/a/b/c/d", 3, "c/d", false},  // nothing to climb: the rest of to as written
      {"/a/b/c/d", "/a/x", 3, "../../../x", true},
      {"C:/a/b/c/d/e", "C:/a/x", 3, nullptr, false},
      {"/x", "/y", 3, nullptr, false},
      {"/a/b", "/a/c", 0, nullptr, false},
      {"/a/b", "/a/b/c", 0, "c", false},
      {"C:\\a\\b", "c:/A/c", 3, "../c", true},
      {"/a//b", "/a/c", 3, nullptr, false},  // the rest of from is absolute
      {"a/b", "a/c", 3, nullptr, false},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string("sep ") + sep + " " + c.from + " -> " + c.to);
      if (c.want) {
        expect_owned(gen_relpath(c.from, c.to, 0, c.max_up), want_for(c.want, c.native, sep));
      } else {
        expect_owned(gen_relpath(c.from, c.to, 0, c.max_up), nullptr);
      }
    }
    // Relative paths meet once both are taken from the current directory.
    expect_owned(gen_relpath("x/y", "x/z", 1, 3), in_sep("../z", sep));
  }
  EXPECT_EQ(gen_relpath(nullptr, "/a", 1, 3), nullptr);
  EXPECT_EQ(gen_relpath("/a", nullptr, 1, 3), nullptr);
}

TEST_F(GenPath, FullpathAndCurdir) {
  EXPECT_STREQ(gen_curdir(), ".");
  std::string cwd;
  ASSERT_TRUE(plat_getcwd(cwd));
  // A current directory of "/" already ends in a separator, so appending "/b" to it would give
  // "//b".
  std::string child = cwd == "/" ? "/b" : cwd + "/b";
  // No separator is noted in this test; the results written with '/' rely on the other tests
  // having restored it.
  expect_owned(gen_fullpath("a/../b"), child);
  expect_owned(gen_fullpath("/x/./y//z/"), "/x/y/z/");
  expect_owned(gen_fullpath("/x/../.."), "/");
  // Empty text stays empty and does not turn into the current directory.
  expect_owned(gen_fullpath(""), "");
  std::string longpath = "/" + std::string(1100, 'n');
  expect_owned(gen_fullpath(longpath.c_str()), longpath);  // too long: unchanged
  EXPECT_EQ(gen_fullpath(nullptr), nullptr);
}

TEST_F(GenPath, Roots) {
  // The length decides how much of the path is looked at, so the same "C:\\x" is a root at 3 and
  // not at 4. A network root needs two leading separators, a host and a share, with at most one
  // separator after them: "\\\\h\\s\\" passes at 6, but a second trailing one at 7 does not. A
  // null path is no root even with a non-zero length.
  struct Case {
    const char *path;
    int length, want;
  } cases[] = {
      {"C:", 2, 1},           {"C:\\", 3, 1},          {"C:\\x", 4, 0},
      {"C:\\x", 3, 1},        {"\\\\h\\s\\", 6, 1},    {"\\\\h\\s", 5, 1},
      {"//h/s", 5, 1},        {"\\\\h\\", 4, 0},       {"\\\\h", 3, 0},
      {"\\\\h\\s\\t", 7, 0},  {"\\\\h\\s\\\\", 7, 0},  {"\\h\\s", 4, 0},
      {"", 0, 0},             {nullptr, 3, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(show(c.path));
    EXPECT_EQ(gen_isroot(c.path, c.length), c.want);
  }
}

}  // namespace

/*
 * Runs tables of paths through the extension functions and compares every result with the text it
 * should be. Results of gen_getext are compared directly, while built strings go through
 * expect_owned. The fixture holds the path separator, because one test changes it to show that
 * joined paths follow it. Another test changes KORALSYM, which gen_symfile_name reads.
 */
#include "shared/gen_pathext.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_path.h"
#include "shared/platform/plat_env.h"
#include "shared/tests/path_test_util.h"
#include "shared/tests/scoped_process_state.h"

namespace {

using path_test::expect_owned;
using path_test::in_sep;
using path_test::kSeps;

// The separator that results use follows the last one noted; every test
// leaves it as it found it.
class GenPathExt : public testing::Test {
 protected:
  ScopedValue<char> separator_{gen_path_separator};
};

// One or two numeric parts after ".so" or ".sa" count as a library version and are skipped, so
// "libx.so.1.2" answers "so" but "libx.so.1.2.3" answers "3". The version must be digits only, and
// a name must stand before the ".so".
TEST_F(GenPathExt, Getext) {
  struct Case {
    const char *path;
    const char *want;
  } cases[] = {
      {"libx.so.1", "so"},       {"libx.so.1.2", "so"},   {"libx.so.12", "so"},
      {"libx.sa.2", "sa"},       {"libx.so.1.2.3", "3"},  {"libxso.1", "1"},
      {".so.1", "1"},            {"x.c", "c"},            {"a.b/c.d", "d"},
      {"dir.d/file", nullptr},   {"x.", ""},              {"libx.so", "so"},
      {"C:x.y", "y"},            {"a.so.x1", "x1"},       {"ab.so.1x", "1x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const char *got = gen_getext(c.path);
    // A null want means no extension at all, which differs from the empty extension of "x.".
    if (c.want) {
      EXPECT_STREQ(got, c.want);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
  EXPECT_EQ(gen_getext(nullptr), nullptr);
  // A plain extension points into the path; a library version does not.
  const char *plain = "x.c";
  EXPECT_EQ(gen_getext(plain), plain + 2);
}

TEST_F(GenPathExt, HasAddReplace) {
  EXPECT_EQ(gen_hasext("A.CFG", ".cfg"), 1);
  EXPECT_EQ(gen_hasext("a.cfg", nullptr), 1);
  EXPECT_EQ(gen_hasext("a", nullptr), 0);
  EXPECT_EQ(gen_hasext("a.c", "h"), 0);
  EXPECT_EQ(gen_hasext("libx.so.1", "so"), 1);
  EXPECT_EQ(gen_hasext(nullptr, "c"), 0);

  // Adding keeps the old extension, replacing drops the last one, and the base form drops the
  // directory too. For "d/a.c" with a null extension that gives "d/a.c", "d/a" and "a".
  struct Case {
    const char *path, *ext;
    const char *add, *replace, *replace_base;
  } cases[] = {
      {"a", ".c", "a.c", "a.c", "a.c"},
      {"a.c", "o", "a.c.o", "a.o", "a.o"},
      {"a.b.c", "d", "a.b.c.d", "a.b.d", "a.b.d"},
      {"dir.x/file", "o", "dir.x/file.o", "dir.x/file.o", "file.o"},
      {"d/a.c", nullptr, "d/a.c", "d/a", "a"},
      {nullptr, "o", "o", "o", "o"},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " " + (c.ext ? c.ext : "(null)"));
    expect_owned(gen_addext(c.path, c.ext), c.add);
    expect_owned(gen_replace_ext(c.path, c.ext), c.replace);
    expect_owned(gen_replace_ext_base(c.path, c.ext), c.replace_base);
  }
  EXPECT_EQ(gen_stemlen("a.b.c"), 3);
  EXPECT_EQ(gen_stemlen("abc"), 3);
  EXPECT_EQ(gen_stemlen(nullptr), 0);
}

// The path's own directory and last extension are dropped, then the suffix goes between stem and
// new extension: "x/a.c" with "d", "_s" and ".o" becomes "d/a_s.o".
TEST_F(GenPathExt, Newext) {
  struct Case {
    const char *dir, *path, *suffix, *ext;
    const char *want;
    // Set where a directory is joined on, so that want must be rewritten to the separator under
    // test.
    bool native;
  } cases[] = {
      {"d", "x/a.c", "_s", ".o", "d/a_s.o", true},
      {"d/", "x/a.c", nullptr, "o", "d/a.o", true},
      {"d/./e", "a", nullptr, nullptr, "d/e/a", true},
      {nullptr, "x/a.c", nullptr, "o", "a.o", false},
      {nullptr, "a.b", "1", nullptr, "a1", false},
      {"", "a.c", nullptr, "h", "a.h", false},
      {"d", nullptr, nullptr, "o", "d/o", true},
  };
  for (char sep : kSeps) {
    gen_notesep(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string("sep ") + sep + " " + c.want);
      expect_owned(gen_path_newext(c.dir, c.path, c.suffix, c.ext),
                   c.native ? in_sep(c.want, sep) : std::string(c.want));
    }
  }
}

TEST_F(GenPathExt, SymfileName) {
  ScopedEnv env{"KORALSYM"};
  struct Case {
    const char *koralsym;  // NULL: unset
    const char *want;
  } cases[] = {
      {nullptr, "dir/prog.sym"},
      {"", "dir/prog.sym"},
      {".dbg", "dir/prog.dbg"},
      {"map", "dir/prog.map"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.koralsym ? c.koralsym : "(unset)");
    // An empty value must really be set, since it is a different case from an unset variable
    // though both give "sym".
    if (c.koralsym) {
      ASSERT_EQ(plat_setenv("KORALSYM", c.koralsym), 0);
    } else {
      ASSERT_EQ(plat_unsetenv("KORALSYM"), 0);
    }
    expect_owned(gen_symfile_name("dir/prog.exe"), c.want);
  }
}

}  // namespace

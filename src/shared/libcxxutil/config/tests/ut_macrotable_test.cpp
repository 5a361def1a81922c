// The macro table and the configuration hooks.
#include <gtest/gtest.h>

#include <cstdio>

#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_hooks.h"
#include "shared/libcxxutil/config/ut_macrotable.h"

namespace {

// Checks how the macro table treats repeated, merged, null and removed definitions, and what the
// static UTConfigHooks calls answer when there is no table or an empty one. The hooks part also
// checks that deleting a table releases its user data.
TEST(MacroTableTest, DefineReplaceMergeAndNullValues) {
  UTMacroTable t;
  t.define("A", "1");
  t.define("A", "2");
  EXPECT_STREQ(t.lookup("A"), "2");
  UTMacroTable other;
  other.define("A", "3");
  other.define("C", "4");
  t.merge(&other);
  t.merge(nullptr);
  // Merging only adds names that are missing: A keeps its 2, while C arrives from the other table.
  EXPECT_STREQ(t.lookup("A"), "2");
  EXPECT_STREQ(t.lookup("C", 1), "4");
  // A null value defines the name as an empty string, distinct from the null that lookup() gives
  // for an undefined name.
  t.define("B", nullptr);
  EXPECT_STREQ(t.lookup(UTString("B")), "");
  t.undefine("B");
  EXPECT_EQ(t.lookup("B"), nullptr);
  t.undefine("never");
  EXPECT_STREQ(t.lookup("A"), "2");
}

int g_released;

TEST(ConfigHooksTest, NullAndEmptyTablesAnswerTheDefaults) {
  UTConfigHooks empty;
  TestTempDir dir;
  write_file(dir / "f", "x");
  // The casts give both list elements one type, which the braced list needs.
  for (const UTConfigHooks *h : {static_cast<const UTConfigHooks *>(nullptr), static_cast<const UTConfigHooks *>(&empty)}) {
    EXPECT_TRUE(UTConfigHooks::allowInclude(h, nullptr, "f", 0));
    EXPECT_FALSE(UTConfigHooks::hasMacro(h, "X"));
    EXPECT_EQ(UTConfigHooks::macroValue(h, "X"), nullptr);
    EXPECT_EQ(UTConfigHooks::runCommand(h, "x"), nullptr);
    FILE *f = UTConfigHooks::openFile(h, (dir / "f").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    UTConfigHooks::writePrologue(h, nullptr, nullptr, false);
  }
  g_released = 0;
  delete new UTConfigHooks(&g_released, [](void *u) { ++*static_cast<int *>(u); }, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
  EXPECT_EQ(g_released, 1);
}

}  // namespace

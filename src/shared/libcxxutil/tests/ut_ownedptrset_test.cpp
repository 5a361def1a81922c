/*
 * Checks a set that owns heap blocks and frees them when it is destroyed. The fixture puts
 * recording_free in place of gen_free_hook, and blocks made by watch() or block() are noted in
 * g_freed when they pass through it. The sets therefore live in inner scopes, so that the record
 * can be examined after their destructors have run.
 */
#include "shared/libcxxutil/ut_ownedptrset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "shared/gen_mem.h"

namespace {

// The blocks a test made, and those of them the free hook released. Other
// objects release through the same hook, so only watched blocks count; a
// block leaves the watch once freed, since its address may come back.
std::set<void *> g_watched;
std::vector<void *> g_freed;
void recording_free(void *p) {
  if (g_watched.erase(p)) g_freed.push_back(p);
  gen_free(p);
}

class OwnedPtrSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Room reserved up front keeps push_back from allocating in the middle of a free.
    g_freed.reserve(64);
    saved_ = gen_free_hook;
    gen_free_hook = recording_free;
  }
  void TearDown() override {
    gen_free_hook = saved_;
    g_watched.clear();
    g_freed.clear();
  }
  GenFreeHook saved_ = nullptr;
};

void *watch(void *p) {
  g_watched.insert(p);
  return p;
}
char *block(const char *text) { return static_cast<char *>(watch(gen_strdup(text))); }

}  // namespace

TEST_F(OwnedPtrSet, DestructionFreesEveryElementInAddressOrder) {
  char *a = block("a"), *b = block("b"), *c = block("c"), *kept = block("kept");
  {
    UTOwnedPtrSet set;
    EXPECT_EQ(set.insert(a), a);
    EXPECT_EQ(set.insert(b), b);
    EXPECT_EQ(set.insert(a), a);  // once only
    EXPECT_EQ(set.insert(nullptr), nullptr);
    set.insert(c);
    set.insert(kept);
    // An erased block belongs to the caller again, so it is missing from the expected frees and is
    // released at the end of the test.
    set.erase(kept);
    set.erase(nullptr);
    EXPECT_EQ(set.size(), 3u);
  }
  std::vector<void *> want = {a, b, c};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(g_freed, want);
  gen_free_hook(kept);
}

TEST_F(OwnedPtrSet, InsertArray) {
  struct Case {
    // -1 reads up to the null element, other negative counts take no elements, and nulls are
    // skipped: 3 covers the null slot yet owns just two strings and the array.
    int32_t count;
    size_t owned;  // elements taken, the array included
  } cases[] = {{-1, 3}, {2, 3}, {1, 2}, {0, 1}, {-2, 1}, {3, 3}};
  for (const Case &c : cases) {
    void **array = static_cast<void **>(watch(gen_alloc_hook(3, sizeof(void *))));
    array[0] = block("one");
    array[1] = block("two");
    array[2] = nullptr;
    // Copied out because the array itself is freed along with the set.
    void *elements[2] = {array[0], array[1]};
    g_freed.clear();
    {
      UTOwnedPtrSet set;
      EXPECT_EQ(set.insertArray(array, c.count), array);
      EXPECT_EQ(set.size(), c.owned) << c.count;
      EXPECT_TRUE(set.contains(array));
    }
    EXPECT_EQ(g_freed.size(), c.owned) << c.count;
    std::set<void *> freed(g_freed.begin(), g_freed.end());
    EXPECT_TRUE(freed.count(array));
    for (void *e : elements)
      if (!freed.count(e)) {
        // Elements beyond the count were never taken and are freed here. They leave the watch
        // first, so that a later block at the same address is not mistaken for them.
        g_watched.erase(e);
        gen_free(e);
      }
  }
  UTOwnedPtrSet set;
  EXPECT_EQ(set.insertArray(nullptr, -1), nullptr);
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(OwnedPtrSet, ClearGivesEverythingBack) {
  char *a = block("a");
  {
    UTOwnedPtrSet set;
    set.insert(a);
    // clear() gives up ownership without freeing, so the block is still the test's to release.
    set.clear();
  }
  EXPECT_TRUE(g_freed.empty());
  gen_free(a);
}

/*
 * Exercises allocation, string copies, the scratch ring and assertions, both directly and through
 * replaceable hooks. The hooks are process-wide variables, so a test that swaps one holds it in a
 * ScopedValue first and the change does not outlive the test. Calls that end the process run as
 * death tests, where a child process exits and the parent matches its status and stderr text.
 * Where the state after a fatal report matters, the exit hook is replaced by one that returns, so
 * the same process can go on and look.
 */
#include "shared/gen_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "shared/genout.h"
#include "shared/tests/scoped_process_state.h"

namespace {

// Lets a fatal path come back to its caller, so a test can check the return value and the memory
// afterwards.
void returning_exit(int) {}

bool all_zero(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

void *g_freed;
// Records the pointer and still releases it, so a test that installs this hook leaks nothing. The
// recorded value is good for comparing only, since the block is gone.
void note_free(void *p) {
  g_freed = p;
  gen_free(p);
}

// The hook sets this and never clears it, so a test must reset it before the call it wants to
// observe.
bool g_realloc_hook_called;
void *watching_realloc(void *p, int64_t size) {
  g_realloc_hook_called = true;
  return gen_realloc(p, size);
}

}  // namespace

TEST(GenMem, AllocationHooks) {
  ScopedValue<GenFreeHook> keep_free(gen_free_hook);
  // A count of 0 gives null, but a size of 0 with a count of 1 gives a real block that has to be
  // freed.
  EXPECT_EQ(gen_alloc_hook(0, 16), nullptr);
  void *empty = gen_alloc_hook(1, 0);
  EXPECT_NE(empty, nullptr);
  gen_free_hook(empty);

  // A null block turns reallocation into allocation, and the new bytes must be zero.
  char *p = static_cast<char *>(gen_realloc(nullptr, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 10));
  p = static_cast<char *>(gen_realloc(p, 4000));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 10)) << "old contents move with the block";

  gen_free_hook = note_free;
  // Size 0 frees the block and returns null. The release goes through gen_free_hook, which is how
  // note_free gets to see p.
  EXPECT_EQ(gen_realloc(p, 0), nullptr);
  EXPECT_EQ(g_freed, p);
  void *q = gen_alloc_hook(4, 4);
  // gen_freep clears the variable it is given, so the address is kept aside for the comparison.
  void *keep = q;
  gen_freep(&q);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(g_freed, keep);
  gen_freep(nullptr);
  gen_free_hook = gen_free;
  gen_free_nothing(nullptr);
}

TEST(GenMem, StringCopies) {
  struct Cat {
    const char *a, *b, *expected;
  };
  // Null and empty text count alike: the other side is copied alone, and two sides without text
  // give null, not an empty string.
  const Cat cats[] = {{nullptr, "b", "b"}, {"", "b", "b"}, {"a", nullptr, "a"}, {"a", "", "a"},
                      {"ab", "cd", "abcd"}, {nullptr, nullptr, nullptr}, {"", "", ""}};
  for (const Cat &c : cats) {
    char *s = gen_strcat_alloc(c.a, c.b);
    if (c.expected) {
      EXPECT_STREQ(s, c.expected);
    } else {
      EXPECT_EQ(s, nullptr);
    }
    // Rows without a result pass null here, so the free hook has to accept it.
    gen_free_hook(s);
  }

  struct Ndup {
    const char *s;
    int64_t n;
    const char *expected;
  };
  const Ndup ndups[] = {{"hello", 3, "hel"}, {"hi", 10, "hi"}, {"hi", 0, ""}, {nullptr, 3, nullptr}, {"hi", -1, nullptr}};
  for (const Ndup &c : ndups) {
    char *s = gen_strndup(c.s, c.n);
    if (c.expected) {
      EXPECT_STREQ(s, c.expected);
      // The block has n + 1 bytes however short the text is, and the unused tail is zero. For "hi"
      // with n = 10 that is 11 - 2 = 9 bytes, counted from the terminator.
      EXPECT_TRUE(all_zero(s + std::strlen(s), static_cast<size_t>(c.n) + 1 - std::strlen(s)));
    } else {
      EXPECT_EQ(s, nullptr);
    }
    gen_free_hook(s);
  }

  char *d = gen_strdup("text");
  EXPECT_STREQ(d, "text");
  gen_free_hook(d);
  EXPECT_EQ(gen_strdup(nullptr), nullptr);
  // The zero byte in the middle is data, so the copy is compared with memcmp; a string comparison
  // would stop after the first letter.
  char *m = static_cast<char *>(gen_memdup("a\0b", 3));
  EXPECT_EQ(std::memcmp(m, "a\0b", 3), 0);
  gen_free_hook(m);
  EXPECT_EQ(gen_memdup(nullptr, 3), nullptr);
}

TEST(GenMemDeath, OverflowingCallocEndsWithStatus3) {
  // 2^33 * 2^33 is 2^66, which wraps to 0 in a 64-bit size_t, so an unchecked product would look
  // like a request for nothing.
  const size_t big = size_t(1) << 33;
  EXPECT_EXIT(gen_calloc(big, big), testing::ExitedWithCode(3),
              "fatal: Attempt to allocate 0x200000000 \\* 0x200000000 bytes\n");
}

TEST(GenMemDeath, OutOfMemoryTextIsWrittenRaw) {
  ScopedProgram program;
  gen_setprogname("tool");
  // 4096 is 0x1000, padded to 16 hex digits. The anchors make the pattern cover the whole output,
  // not just a part of it.
  EXPECT_EXIT(gen_out_of_memory(4096), testing::ExitedWithCode(3),
              "^tool: fatal: Out of memory \\(0x0000000000001000 bytes requested\\)\n$");
  EXPECT_EXIT(gen_out_of_memory(SIZE_MAX - 5), testing::ExitedWithCode(3), "\\(0xFFFFFFFFFFFFFFFA bytes");
}

// An array size beyond the signed range of the reallocate hook is an
// allocation that cannot be satisfied; it must never reach the hook, where a
// negative size would free the caller's block.
TEST(GenMem, OverflowingReallocarrayFailsAndKeepsTheBlock) {
  ScopedValue<GenReallocHook> keep_realloc(gen_realloc_hook);
  ScopedValue<GenExitHook> keep_exit(gen_exit_hook);
  struct Case {
    size_t count, size;
  };
  // Each product goes wrong differently: 2^62 * 2 is 2^63, which fits size_t but is one past
  // INT64_MAX; 2^62 * 4 wraps to 0; SIZE_MAX squared wraps to 1; SIZE_MAX * 1 would turn into -1
  // as a signed size.
  const Case cases[] = {{size_t(1) << 62, 2}, {size_t(1) << 62, 4}, {SIZE_MAX, SIZE_MAX}, {SIZE_MAX, 1}};
  gen_realloc_hook = watching_realloc;
  gen_exit_hook = returning_exit;
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    char *block = static_cast<char *>(gen_alloc_hook(1, 8));
    std::strcpy(block, "intact");
    g_realloc_hook_called = false;
    EXPECT_EQ(gen_reallocarray(block, c.count, c.size), nullptr);
    EXPECT_FALSE(g_realloc_hook_called);
    EXPECT_STREQ(block, "intact");
    gen_free_hook(block);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fatal: Attempt to allocate 0x4000000000000000 * 0x2 bytes\n"), std::string::npos) << err;

  // In range it is the reallocate hook with the product.
  char *grown = static_cast<char *>(gen_reallocarray(nullptr, 3, 5));
  // The loop left the flag false, so a true value here can only come from this call.
  EXPECT_TRUE(g_realloc_hook_called);
  EXPECT_TRUE(all_zero(grown, 15));
  gen_free_hook(grown);
}

TEST(GenMemDeath, OverflowingReallocarrayEndsWithStatus3) {
  // The exit happens in the child process, so the parent still owns this block and frees it below.
  char *block = static_cast<char *>(gen_alloc_hook(1, 8));
  EXPECT_EXIT(gen_reallocarray(block, size_t(1) << 62, 2), testing::ExitedWithCode(3), "Attempt to allocate");
  gen_free_hook(block);
}

TEST(GenMem, ScratchRing) {
  EXPECT_EQ(gen_scratch_buffer(8, 0), nullptr);
  void *first = gen_scratch_buffer(8, 32);
  void *seen[8] = {first};
  for (int i = 1; i < 8; ++i) {
    seen[i] = gen_scratch_buffer(8, 32);
    // Comparing with all earlier slots shows that eight buffers can be in use at once without
    // sharing memory.
    for (int j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]);
  }
  EXPECT_EQ(gen_scratch_buffer(8, 16), first) << "the ninth call reuses the first slot";

  // A smaller request shares the larger ring; a larger size grows the slot.
  char *s = static_cast<char *>(gen_scratch_buffer(2, 56));
  std::memset(s, 'x', 56);
  // A reused slot may still hold bytes from an earlier user, so this variant has to clear what it
  // hands out.
  char *z = static_cast<char *>(gen_scratch_buffer_zeroed(8, 40));
  EXPECT_TRUE(all_zero(z, 40));
  char *copy = gen_scratch_strdup(8, "scratch text");
  EXPECT_STREQ(copy, "scratch text");
  EXPECT_EQ(gen_scratch_strdup(8, nullptr), nullptr);
}

TEST(GenMemDeath, AssertionTexts) {
  ScopedProgram program;
  gen_setprogname("tool");
  // The last argument appears in brackets when it is non-zero; the next case passes 0 and the
  // brackets vanish.
  EXPECT_EXIT(gen_assert(0, "p != 0", "f.c", 12, 7), testing::ExitedWithCode(1),
              "^Assertion \\(p != 0\\) \\[7\\] failed in 'f.c' on line 12 in tool\n$");
  EXPECT_EXIT(gen_assert(0, "x", "f.c", 12, 0), testing::ExitedWithCode(1),
              "^Assertion failed in 'f.c' on line 12 in tool\n$");
  EXPECT_EXIT(gen_assertf(0, "bad value %d", 5), testing::ExitedWithCode(1), "^tool: assertion: bad value 5\n$");
}

TEST(GenMemDeath, AssertionWithoutProgramName) {
  ScopedProgram program;
  gen_setprogname(nullptr);
  EXPECT_EXIT(GEN_ASSERT(1 == 2), testing::ExitedWithCode(1), "^Assertion \\(1 == 2\\) failed in '.*' on line [0-9]+\n$");
}

TEST(GenMem, AssertionsReturnWhenTheExitHookDoes) {
  ScopedValue<GenExitHook> keep_exit(gen_exit_hook);
  ScopedProgram program;
  gen_setprogname(nullptr);
  // Conditions that hold are tried while the exit hook is still the real one, so a mistaken
  // failure would end the test program.
  gen_assert(1, "ok", "f.c", 1, 0);
  gen_assertf(1, "ok");
  gen_exit_hook = returning_exit;
  testing::internal::CaptureStderr();
  gen_assert(0, "p", "f.c", 3, 0);
  gen_assertf(0, "%s", "q");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion (p) failed in 'f.c' on line 3\nassertion: q\n");

  // Starts with all bits set, so the 0 expected below must have been written by the hook.
  uint64_t record = ~uint64_t(0);
  gen_assert_failure_hook(&record, "text");
  EXPECT_EQ(record, 0u);
  EXPECT_EQ(gen_diag_hook("ASSERT", 0), 0);
}

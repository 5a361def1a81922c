/*
 * Checks the growable array of owned strings, which is held as a plain pointer and a count that
 * the caller keeps together. The vector is initialised first, then filled by appending or by
 * copying another array, and finally freed, which resets both variables so that it can be used
 * again. The index search only reads an array and works on constant ones as well.
 */
#include "shared/gen_strvec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GenStrvec, AppendAndFree) {
  // The pointer and the count start with junk values, so the checks show that the initialisation
  // writes both.
  char **vec = reinterpret_cast<char **>(&vec);
  int count = 9;
  gen_strvec_init(&vec, &count);
  EXPECT_EQ(vec, nullptr);
  EXPECT_EQ(count, 0);

  const char *word = "alpha";
  char *stored = gen_strvec_append(&vec, &count, word);
  EXPECT_NE(stored, word);  // a copy, not the argument
  gen_strvec_appendn(&vec, &count, "betamax", 4);
  gen_strvec_append(&vec, &count, "gamma");
  ASSERT_EQ(count, 3);
  // Two more appends must leave the first string at the same address: growing may move the array,
  // but not the strings in it.
  EXPECT_EQ(vec[0], stored);
  EXPECT_EQ(std::string(vec[1]), "beta");
  EXPECT_EQ(std::string(vec[2]), "gamma");

  gen_strvec_free(&vec, &count);
  EXPECT_EQ(vec, nullptr);
  EXPECT_EQ(count, 0);
  gen_strvec_free(&vec, &count);  // freeing an empty vector is harmless
}

TEST(GenStrvec, CopyCountsOrTakesN) {
  const char *values[] = {"a", "b", "c", nullptr};
  char **out = nullptr;
  int n = -1;
  // A count of -1 means counting up to the null entry, here 3. The last argument adds a null entry
  // after the copies, which the count leaves out.
  gen_strvec_copy(&out, &n, values, -1, true);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(out[2]), "c");
  EXPECT_EQ(out[3], nullptr);
  gen_strvec_free(&out, &n);

  // Without the closing null only out[0] and out[1] may be read.
  gen_strvec_copy(&out, &n, values, 2, false);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(out[0]), "a");
  EXPECT_EQ(std::string(out[1]), "b");
  gen_strvec_free(&out, &n);

  // The count pointer may be null. Copying nothing still allocates the array for its null entry,
  // so it must be freed, with a count of zero supplied by hand.
  gen_strvec_copy(&out, nullptr, values, 0, true);
  EXPECT_EQ(out[0], nullptr);
  int zero = 0;
  gen_strvec_free(&out, &zero);

  out = reinterpret_cast<char **>(&out);
  n = 7;
  // A null source gives a null vector and count 0, whatever number was asked for.
  gen_strvec_copy(&out, &n, nullptr, 3, true);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0);
}

TEST(GenStrvec, IndexExactOrFolded) {
  const char *values[] = {"Debug", "release", "DEBUG"};
  EXPECT_EQ(gen_strvec_index(values, 3, "DEBUG", true), 2);
  // The first match wins: with case folded, "Debug" at 0 comes before the exact "DEBUG" at 2.
  EXPECT_EQ(gen_strvec_index(values, 3, "DEBUG", false), 0);
  EXPECT_EQ(gen_strvec_index(values, 3, "Release", true), -1);
  EXPECT_EQ(gen_strvec_index(values, 3, "Release", false), 1);
  EXPECT_EQ(gen_strvec_index(values, 2, "DEBUG", true), -1);  // only count entries are looked at
  EXPECT_EQ(gen_strvec_index(values, 3, nullptr, false), -1);
  EXPECT_EQ(gen_strvec_index(nullptr, 3, "x", false), -1);
}

}  // namespace

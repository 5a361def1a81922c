/*
 * Checks the functions that join strings and numbers into a newly allocated string. The first test
 * feeds each form with null, empty and bounded parts; the second chains the variants that free
 * their first argument, so one string grows through all of them. Results are owned by the caller
 * and are released by Take when they are compared.
 */
#include "shared/gen_strcat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shared/gen_mem.h"
#include "shared/tests/owned_string.h"

namespace {

std::string Take(char *s) { return take_owned(s); }

TEST(GenStrcat, PairsAndTriples) {
  // got is an allocated string made while the table is initialised. The loop passes each one to
  // Take exactly once; a second use would read freed memory.
  struct Case {
    char *got;
    const char *want;
  };
  // A null part counts as nothing, and so does a length of zero or less. In a join, null and empty
  // differ: a null side drops the separator too ("file"), while an empty side keeps it ("/x"). A
  // separator of 0 adds no character, giving "dirfile".
  const Case cases[] = {
      {gen_strncat_alloc("ab", "cdef", 2), "abcd"},
      {gen_strncat_alloc("ab", "cd", 9), "abcd"},
      {gen_strncat_alloc("", "cdef", 2), "cd"},
      {gen_strncat_alloc(nullptr, "cdef", 3), "cde"},
      {gen_strncat_alloc("ab", nullptr, 3), "ab"},
      {gen_strncat_alloc("ab", "cd", 0), "ab"},
      {gen_strncat_alloc("ab", "cd", -4), "ab"},
      {gen_strcat3_alloc("a", "b", "c"), "abc"},
      {gen_strcat3_alloc("a", nullptr, "c"), "ac"},
      {gen_strcat3_alloc(nullptr, "b", "c"), "bc"},
      {gen_strcat3_alloc("a", "b", nullptr), "ab"},
      {gen_strcat3_alloc("", "", ""), ""},
      {gen_strjoin_alloc("", '/', "x"), "/x"},
      {gen_strjoin_alloc("dir", '/', ""), "dir/"},
      {gen_strjoin_alloc("dir", '/', "file"), "dir/file"},
      {gen_strjoin_alloc(nullptr, '/', "file"), "file"},
      {gen_strjoin_alloc("dir", '/', nullptr), "dir"},
      {gen_strjoin_alloc("dir", 0, "file"), "dirfile"},
      {gen_strcat4_alloc("a", nullptr, "c", nullptr), "ac"},
      {gen_strcat5_alloc("a", "b", "c", "d", "e"), "abcde"},
      {gen_strcat6_alloc(nullptr, "b", "", "d", "e", "f"), "bdef"},
      {gen_strcat7_alloc("1", "2", "3", "4", "5", "6", "7"), "1234567"},
      {gen_strcat8_alloc("1", "2", "3", "4", "5", "6", "7", nullptr), "1234567"},
      {gen_strcat9_alloc("1", "2", "3", "4", "5", "6", "7", "8", "9"), "123456789"},
      {gen_strcat9_alloc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ""},
      {gen_strcat_int("port ", 8080), "port 8080"},
      {gen_strcat_int("", INT32_MIN), "-2147483648"},
      {gen_strjoin_long("pid", '=', -17), "pid=-17"},
      {gen_strjoin_long("n", ' ', INT32_MAX), "n 2147483647"},
  };
  int i = 0;
  for (const Case &k : cases) EXPECT_EQ(Take(k.got), k.want) << "case " << i++;
}

TEST(GenStrcat, FreeingTwinsGrowOneString) {
  // Each call consumes the old string, so its result must be stored back in s before the next
  // step.
  char *s = gen_strdup("a");
  s = gen_strcat_alloc_free(s, "b");
  s = gen_strncat_alloc_free(s, "cxx", 1);
  s = gen_strcat3_alloc_free(s, "d", "e");
  s = gen_strjoin_alloc_free(s, '-', "f");
  s = gen_strcat4_alloc_free(s, "g", nullptr, "h");
  s = gen_strcat5_alloc_free(s, "1", "2", "3", "4");
  s = gen_strcat6_alloc_free(s, "1", "2", "3", "4", "5");
  s = gen_strcat7_alloc_free(s, "1", "2", "3", "4", "5", "6");
  s = gen_strcat8_alloc_free(s, "1", "2", "3", "4", "5", "6", "7");
  s = gen_strcat9_alloc_free(s, "1", "2", "3", "4", "5", "6", "7", "8");
  s = gen_strcat_int_free(s, 42);
  s = gen_strjoin_long_free(s, ':', 7);
  // After "abcde-fgh" come the runs 1234, 12345, 123456, 1234567 and 12345678 from the five to
  // nine part forms, then 42 and ":7".
  EXPECT_EQ(Take(s), "abcde-fgh12341234512345612345671234567842:7");
  // The string to be freed may be null; the result then starts with the next part.
  EXPECT_EQ(Take(gen_strcat3_alloc_free(nullptr, "x", "y")), "xy");
}

}  // namespace

// Helpers of the path tests: owned results compared as text, and both
// separators for tables whose results follow the current separator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_mem.h"

namespace path_test {

constexpr char kSeps[] = {'/', '\\'};

// want with every '/' written as sep; NULL stays NULL.
inline std::string in_sep(const char *want, char sep) {
  std::string s(want);
  for (char &c : s)
    if (c == '/') c = sep;
  return s;
}

// Takes ownership of got and compares it with want (NULL: got must be NULL).
inline void expect_owned(char *got, const char *want) {
  if (!want) {
    EXPECT_EQ(got, nullptr) << "got \"" << (got ? got : "") << "\"";
  } else if (!got) {
    ADD_FAILURE() << "got NULL, want \"" << want << "\"";
  } else {
    EXPECT_STREQ(got, want);
  }
  gen_free_hook(got);
}

inline void expect_owned(char *got, const std::string &want) { expect_owned(got, want.c_str()); }

}  // namespace path_test

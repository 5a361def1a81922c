// Test helper: takes a string the library allocated for the caller, frees it
// through the free hook and hands back its text, so a table can compare
// results by value.
#pragma once

#include <string>

#include "shared/gen_mem.h"

inline std::string take_owned(char *s, const char *null_text = "<null>") {
  if (!s) return null_text;
  std::string text(s);
  gen_free_hook(s);
  return text;
}

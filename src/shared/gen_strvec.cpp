/*
 * Keeps an array of owned strings whose size is the separate count, without spare room. Each
 * append copies the string first and then regrows the array by one slot. The count leaves out a
 * terminating null entry, so an append after a terminated copy overwrites that entry and adds no
 * new one.
 */
#include "shared/gen_strvec.h"

#include <cstdint>

#include "shared/gen_mem.h"
#include "shared/gen_string.h"

namespace {

char *store_last(char ***array, int *count, char *copy) {
  int64_t bytes = static_cast<int64_t>(*count + 1) * static_cast<int64_t>(sizeof(char *));
  *array = static_cast<char **>(gen_realloc_hook(*array, bytes));
  (*array)[(*count)++] = copy;
  return copy;
}

}  // namespace

void gen_strvec_init(char ***array, int *count) {
  *array = nullptr;
  *count = 0;
}

void gen_strvec_free(char ***array, int *count) {
  if (*array) {
    for (int i = 0; i < *count; ++i)
      if ((*array)[i]) gen_free_hook((*array)[i]);
    gen_free_hook(*array);
  }
  *array = nullptr;
  *count = 0;
}

char *gen_strvec_append(char ***array, int *count, const char *s) {
  return store_last(array, count, gen_strdup(s));
}

char *gen_strvec_appendn(char ***array, int *count, const char *s, int n) {
  return store_last(array, count, gen_strndup(s, n));
}

void gen_strvec_copy(char ***out, int *out_count, const char *const *values, int n, bool terminate) {
  if (!values) {
    *out = nullptr;
    if (out_count) *out_count = 0;
    return;
  }
  if (n < 0) {
    n = 0;
    while (values[n]) ++n;
  }
  // Two strings with terminate set take 3 slots, while out_count receives 2.
  size_t slots = static_cast<size_t>(n) + (terminate ? 1 : 0);
  char **copy = static_cast<char **>(gen_alloc_hook(slots, sizeof(char *)));
  for (int i = 0; i < n; ++i) copy[i] = gen_strdup(values[i]);
  if (terminate) copy[n] = nullptr;
  *out = copy;
  if (out_count) *out_count = n;
}

int gen_strvec_index(const char *const *values, int count, const char *s, bool exact) {
  // A null s is refused first, since gen_streq and gen_strequal count two NULLs as equal and a
  // null entry would match.
  if (!values || !s) return -1;
  for (int i = 0; i < count; ++i)
    if (exact ? gen_streq(values[i], s) : gen_strequal(values[i], s)) return i;
  return -1;
}

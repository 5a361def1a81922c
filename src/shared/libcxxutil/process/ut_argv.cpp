/*
 * Builds and edits null-ended string arrays whose strings and array both come from the allocation
 * hooks. Inserting builds a larger array, moves the old string pointers into it and frees just the
 * old array, so a caller must go on with the updated argv and count. Removing shifts the entries
 * down in place and leaves the array at its old size.
 */
#include "shared/libcxxutil/process/ut_argv.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/genout.h"

namespace {

// The extra slot is the null end. The functions here never store it themselves, so they rely on
// the hook giving zeroed memory.
char **new_argv(int count) { return static_cast<char **>(gen_alloc_hook(static_cast<size_t>(count) + 1, sizeof(char *))); }

int list_length(const char *const *list) {
  int n = 0;
  while (list && list[n]) ++n;
  return n;
}

}  // namespace

char **ut_copy_argv(char *const *argv, int count) {
  if (count < 0) count = 0;
  char **copy = new_argv(count);
  for (int i = 0; i < count; ++i) copy[i] = gen_strdup(argv[i]);
  return copy;
}

void ut_free_argv(char **argv) {
  if (!argv) return;
  for (char **p = argv; *p; ++p) gen_free_hook(*p);
  gen_free_hook(argv);
}

void ut_argv_insert(char **&argv, int &count, int index, const char *s) {
  const char *one[] = {s, nullptr};
  ut_argv_insert_all(argv, count, index, one);
}

void ut_argv_insert_all(char **&argv, int &count, int index, const char *const *list) {
  int added = list_length(list);
  if (index < 0 || index > count || added == 0) return;
  char **grown = new_argv(count + added);
  for (int i = 0; i < index; ++i) grown[i] = argv[i];
  for (int i = 0; i < added; ++i) grown[index + i] = gen_strdup(list[i]);
  for (int i = index; i < count; ++i) grown[i + added] = argv[i];
  if (argv) gen_free_hook(argv);
  argv = grown;
  count += added;
}

int ut_argv_remove(char **argv, int count, int index) {
  if (!argv || index < 0 || index >= count) return count;
  // Moves the entries after index and the null end too: with count 3 and index 1, two pointers
  // move, argv[2] and the null.
  memmove(argv + index, argv + index + 1, sizeof(char *) * static_cast<size_t>(count - index));
  return count - 1;
}

bool ut_argv_remove_string(char **argv, int &count, const char *s) {
  if (!argv || !s) return false;
  for (int i = 0; i < count; ++i) {
    if (argv[i] && strcmp(argv[i], s) == 0) {
      char *gone = argv[i];
      count = ut_argv_remove(argv, count, i);
      gen_free_hook(gone);
      return true;
    }
  }
  return false;
}

char *ut_argv_take_option(char **argv, int &count, const char *name) {
  if (!argv || !name) return nullptr;
  for (int i = 0; i < count - 1; ++i) {
    if (argv[i] && strcmp(argv[i], name) == 0) {
      char *value = gen_strdup(argv[i + 1]);
      gen_free_hook(argv[i]);
      gen_free_hook(argv[i + 1]);
      // The second removal uses the same i, because the value has moved down into the name's
      // place.
      count = ut_argv_remove(argv, count, i);
      count = ut_argv_remove(argv, count, i);
      return value;
    }
  }
  return nullptr;
}

void ut_dash_prefix(char *&s) {
  if (!s) return;
  char *dashed = gen_asprintf("-%s", s);
  gen_free_hook(s);
  s = dashed;
}

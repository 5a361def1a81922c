// Argument vectors of child processes: null-ended arrays of heap strings
// (allocation hooks) whose count the caller keeps beside them. The spawning
// functions, UTCommand and the router client's plugin launch build and edit
// their command words with these.
#pragma once

char **ut_copy_argv(char *const *argv, int count);  // count copies and the null entry
void ut_free_argv(char **argv);                      // every string and the array; NULL ignored

// Inserts a copy of s at index 0 to count (later entries move up); count
// grows by one and the old array is freed (its strings move over). Any
// other index changes nothing.
void ut_argv_insert(char **&argv, int &count, int index, const char *s);
// Inserts copies of every entry of the null-ended list at index the same
// way; nothing for a bad index or an empty or null list.
void ut_argv_insert_all(char **&argv, int &count, int index, const char *const *list);
// Removes the entry at index 0 to count - 1 without freeing it; answers the
// new count (count itself for a bad index).
int ut_argv_remove(char **argv, int count, int index);
// Removes (and frees) the first entry equal to s; true when there was one.
bool ut_argv_remove_string(char **argv, int &count, const char *s);
// Finds name below the last entry, removes it and the entry after it and
// answers a copy of that value; NULL when absent.
char *ut_argv_take_option(char **argv, int &count, const char *name);
// A non-null s becomes "-" followed by it; the old string is freed.
void ut_dash_prefix(char *&s);

// The process-wide search-directory list: directories given as one text
// (entries separated by ';' or ','), and the place of a path relative to the
// first of them that holds it.
#pragma once

// Clears the list and reads text, each entry resolved to its full path and,
// with normalise, normalised. Answers the number of entries.
int V_searchlist_set(const char *text, bool normalise);
// Adds the entries of text as written (after the current ones when keep is
// set, else in place of them) and answers how many were added. With map, an
// entry equal to an earlier one replaces it, and *map (a new array of
// *mapcount entries, one per position of text) gives that entry's index, -1
// for a new entry or -2 for an empty position.
int V_searchlist_add(const char *text, bool normalise, bool keep, int **map, int *mapcount);
void V_searchlist_clear(void);
// Lets V_searchlist_find answer relative to the first viewpath node instead.
void V_searchlist_use_viewpath(void);
// The path relative to the first entry that holds it ("." for the entry
// itself) as a new string, and the entry's index; NULL and -1 when none does.
char *V_searchlist_find(const char *path, int *index);
// The same on the given arrays; an as_written of 0 or more overrides the
// list's entries-as-written flag for the call.
char *V_searchlist_relpath(const char *path, int *index, char **names, char **alternates, int count,
                           int as_written);
// The list's arrays (NULL-terminated, owned by the list) and its count.
int V_searchlist_get(char ***names, char ***alternates);

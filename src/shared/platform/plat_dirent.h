// Directory listing for the support library's directory reader: every entry
// of one directory, with its name and kind, in the order the system gives.
#pragma once

struct PlatDirStream;  // an open listing

struct PlatDirEntry {
  char name[256];
  bool is_dir;   // a directory, or a link to one (as a directory link reads elsewhere)
  bool is_link;  // a symbolic link, to anything or to nothing
};

// Stands in for the first call of a wildcard directory search: opens the
// listing of path ("" for the current directory), close-on-exec; null with
// errno when it cannot be read.
PlatDirStream *plat_dir_open(const char *path);
// Stands in for the next call of the search: 1 with the next entry
// (including "." and ".."), 0 at the end, -1 on failure with errno.
int plat_dir_next(PlatDirStream *dir, PlatDirEntry *entry);
int plat_dir_close(PlatDirStream *dir);

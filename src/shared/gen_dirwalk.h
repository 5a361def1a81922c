// Directory reading and the walks built on it: the caller's GenDirReader is
// opened on a directory, filtered, read one entry at a time and closed; on
// top of it stand listing, finding a file below a directory, the empty test,
// tree and file removal, and moving the files of one directory into another.
// A walk never follows a symbolic link into another tree: a link is an entry
// of its own and is removed as itself.
#pragma once

struct PlatDirEntry;
struct PlatDirStream;

// Kept by the caller, usually on its stack. Strings marked owned belong to
// the reader and are released by the next read or gen_closedir.
struct GenDirReader {
  char *directory;             // owned copy of the path given to gen_opendir
  const char *name;            // current entry's name, valid until the next read
  char *full_path;             // owned: the entry's normalised path in the directory
  unsigned char is_directory;  // the entry is a directory or a link to one
  PlatDirEntry *search_data;   // owned, made on the first read
  unsigned char skip_files;    // plain files are not returned
  unsigned char skip_directories;
  unsigned char skip_dots;  // "." and ".." are not returned; set by gen_opendir
  unsigned char skip_vcs;   // the directories "CVS" and ".svn" are not returned
  char *extension;          // owned; only plain files with this extension
  PlatDirStream *search;    // null before the first read and once the search ended
  unsigned char is_link;    // the entry is a symbolic link
};

// Zeroes the reader; 1 when path is a directory (or empty, for the current
// directory) and the reader now holds it with skip dots on, else 0.
int gen_opendir(GenDirReader *reader, const char *path);
// Sets skip files and the extension filter (copied; NULL for every file).
void gen_dir_filter_files(GenDirReader *reader, bool skip_files, const char *extension);
void gen_dir_filter_dirs(GenDirReader *reader, bool skip_dirs, bool skip_dots, bool skip_vcs);
// Name of the next entry that passes the filters, NULL at the end; the
// reader's full path and kind describe the same entry.
const char *gen_readdir(GenDirReader *reader);
// Releases what the reader owns and zeroes it; harmless on a zeroed reader.
void gen_closedir(GenDirReader *reader);

// Number of entries, "." and ".." included; with list, a new NULL-terminated
// array of new strings holding their full paths (NULL when path is not a
// directory). Free the strings and the array with the free hook.
int gen_listdir(const char *path, char ***list);
// New path of the first non-directory called name (a bare name) in dir that
// viewpathing's access test with mode accepts; when recursive, also looked
// for below dir, in the order the system lists it, without entering linked
// directories. NULL when none.
char *gen_findfile(const char *dir, const char *name, int mode, bool recursive);
// 1 for a directory without entries other than "." and ".."; an unreadable
// directory reads as empty; 0 otherwise.
int gen_isemptydir(const char *path);
// 1 for "CVS", "tbk.log" and ".svn"; 0 otherwise and for NULL.
int gen_isvcsname(const char *name);

// Removes everything below path (a link as itself, never what it points
// at), and with remove_self the directory too: that removal's result (0 or
// -1), else 0. Failures below are not reported.
int gen_removetree(const char *path, bool remove_self);
int gen_rmtree(const char *path);    // gen_removetree(path, true)
int gen_cleardir(const char *path);  // gen_removetree(path, false)

// The plain files directly in dir (directories and "." ".." never): remove
// them all, those with an extension (NULL: all), or all but those whose
// path is one of the non-NULL keep paths. Failures of single files are
// ignored; 0.
int gen_removefiles(const char *dir);
int gen_removefiles_ext(const char *dir, const char *extension);
int gen_removefiles_except(const char *dir, const char *keep1, const char *keep2, const char *keep3);
// Moves the plain files directly in src into dst under their own names:
// extension "*" takes every file, any other only files with it. 0; -1 for a
// NULL extension.
int gen_movefiles(const char *src, const char *dst, const char *extension);

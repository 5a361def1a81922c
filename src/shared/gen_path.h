// Lexical path handling for the whole runtime: the current separator,
// joining and resolving, in-place normalisation, absolute/relative tests,
// splitting into directory and base name, path comparison and relative
// paths, full paths and roots. Both '/' and '\' separate on input; results
// use the current separator. Extensions and derived names: gen_pathext.h.
//
// New strings come from gen_alloc_hook and are freed by the caller with
// gen_free_hook; a function ending in _free also frees its first argument.
// Functions returning a pointer into their argument allocate nothing.
#pragma once

#include <string>

// The separator written between a directory and a name and put in place of
// every slash by gen_normpath. This platform's native separator, '/', is
// the initial value.
extern char gen_path_separator;
// Either separator, as every path function reads its input.
inline bool gen_is_pathsep(int c) { return c == '/' || c == '\\'; }

// Makes c the current separator when it is '/' or '\'; returns c.
int gen_notesep(int c);

// Joining. A copy of name (not normalised; NULL for NULL) when dir is NULL
// or empty, or when name is absolute without a leading tilde; otherwise dir
// and name joined by the current separator (none when dir already ends in
// one or name is empty) and normalised, "." when nothing is left.
char *gen_pathcat(const char *dir, const char *name);
char *gen_pathcat2(const char *dir, const char *name, int flag);  // flag unused
char *gen_pathcat_free(char *dir, const char *name);
// A copy of dir when name is NULL or empty; a copy of name when dir is NULL
// or empty or name is absolute (tilde forms included); else gen_pathcat.
char *gen_pathresolve(const char *dir, const char *name);
char *gen_pathresolve_free(char *dir, const char *name);
char *gen_pathresolve3(const char *a, const char *b, const char *c);
char *gen_pathresolve_cat(const char *a, const char *b, const char *c);
char *gen_pathresolve_cat4(const char *a, const char *b, const char *c, const char *d);

// In-place normalisation (NULL ignored; the text never grows): separators
// unified, "//host" and drive prefixes kept (the drive letter upper-cased),
// empty, "." and ".." components folded, a trailing separator of the input
// kept, then every slash turned into the current separator.
void gen_normpath(char *path);
// The same folding with only '/' as separator: no prefixes, no conversion.
void gen_normpath_plain(char *path);

// Absolute: begins with '/' or '\', has ':' second, or is "~", "~/...", "~\...".
int gen_isabspath(const char *path);
// Not empty and begins with a separator or '~', or has ':' second.
int gen_isabspath_loose(const char *path);

// The text after the last separator; failing that, after a leading "X:";
// else the whole path. NULL for NULL.
// Like strrchr, the pointer is into the caller's text and as writable as it is.
char *gen_basename(const char *path);
// The text after the last '/', '\' or ':'. NULL for NULL.
char *gen_basename_colon(const char *path);
int gen_isbasename(const char *path);        // not empty, no directory part
int gen_isbasename_colon(const char *path);  // the same with gen_basename_colon
int gen_basename_is(const char *path, const char *name);  // exact, base name not empty
// New string: the directory part ("/" for "/x", "C:" for "C:x", "C:/" for
// "C:/x", "a" for "a/b"); NULL without '/', '\' or ':' and for NULL.
char *gen_dirname(const char *path);
// After any leading separators: the first separator, or the position just
// after the first colon; with neither, the last leading separator or NULL.
const char *gen_path_firstsep(const char *path);
// New copy of the first component after any leading separators, its colon
// included ("C:").
char *gen_path_firstcomp_dup(const char *path);
// Number of components ("/" 1, "a/b" and "/a/b" and "a/b/" 2); 0 for NULL or "".
int gen_path_depth(const char *path);

// Comparing; letters fold to lower case (ASCII only).
int gen_path_same(const char *a, const char *b);   // 0 when either is NULL
int gen_path_equal(const char *a, const char *b);  // gen_strequal
// path lies below dir: begins with dir and a separator boundary follows.
int gen_path_isunder(const char *dir, const char *path);
// path names an entry directly in dir (no further '/', '\' or ':').
int gen_path_ischild(const char *dir, const char *path);
// path ends with tail on a component boundary; both are normalised first.
int gen_path_endswith(const char *path, const char *tail, int case_sensitive);
// The base names agree up to their last dots.
int gen_samestem(const char *a, const char *b);

// Advances two absolute paths past their longest common leading directories
// and returns 1; returns 0 and leaves both alone when they share none.
int gen_path_strip_common(const char **a, const char **b);
// New relative path leading from the directory from to to with at most
// max_up ".." steps; NULL when there is none. With resolve, a failed first
// try is repeated on the full paths of both.
char *gen_relpath(const char *from, const char *to, int resolve, int max_up);

// The constant text ".".
const char *gen_curdir(void);
// New full path: relative paths are taken from the current directory and
// the result folded lexically (no link is followed). An unchanged copy when
// the current directory is unknown or the result would pass 1023 characters.
char *gen_fullpath(const char *path);
// 1 when the first length characters are a drive root ("C:", "C:\") or a
// network share root ("\\host\share", "\\host\share\").
int gen_isroot(const char *path, int length);
// The form of a directory name the system accepts: a root without its
// separator gets one, any other path loses one trailing separator, so "dir/"
// and "dir" name the same directory.
std::string gen_dir_form(const char *path);

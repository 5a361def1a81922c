// Temporary names: the temporary directory (behind a replaceable hook) and
// names no other process uses, for response files, browser pages and the
// scratch files of tools: "zl_" + process id + counter in base 32, directory
// names "zl" + four hex digits + two letters, template files created
// exclusively, and flat names derived from long paths.
#pragma once

#include <cstdint>
#include <cstdio>

// Answers the temporary directory for a hint (a directory or NULL). Every
// function below asks for the directory through this hook.
typedef const char *(*GenTmpDirHook)(const char *hint);
extern GenTmpDirHook gen_tmpdir_hook;  // default gen_gettmpdir

// TMP, then TEMP, then the hint, each when readable; then "/tmp" when it
// exists, else ".". Cached until the next call with a hint; the text belongs
// to the library and stays valid until then.
const char *gen_gettmpdir(const char *hint);

// Names are only reserved by finding nothing of that name (a dangling link
// counts as something); nothing is created, so a caller that needs the name
// for itself creates it exclusively. The names of one answer share their stem
// ("zl_" + process id + counter + "."), to which each suffix is appended (one
// leading '.' of a suffix skipped; NULL for none). buffer1 NULL asks for a
// new string (free hook); buffer2 or buffer3 NULL means that name is not
// wanted; a buffer given must hold its name (the directory, a separator,
// 15 characters and the suffix). Answers name 1, or NULL when no free set
// was found.
// BUILDER_TEMPORARY_NAME, when set, is tried as the stem first and is then
// replaced by the counter.
char *gen_tmpnames(const char *hint, char *buffer1, const char *suffix1, char *buffer2, const char *suffix2,
                   char *buffer3, const char *suffix3);
// The same search in dir (NULL: the current directory).
char *gen_tmpnames_in(const char *dir, char *buffer1, const char *suffix1, char *buffer2, const char *suffix2,
                      char *buffer3, const char *suffix3);
char *gen_tmpname_into(const char *hint, char *buffer, const char *suffix);
// A name in the temporary directory whose stem with suffix2 is also free in
// second_dir.
char *gen_tmpname_pair(const char *hint, char *buffer, const char *suffix1, const char *second_dir,
                       const char *suffix2);
// New name beside near (in the current directory for a bare name), or in the
// temporary directory when near is NULL.
char *gen_tmpname(const char *near, const char *suffix);

// New name "zl" + the low 16 bits of the process id in 4 upper-case hex
// digits + two characters ("aa" ... "99") that nothing in the temporary
// directory uses; NULL when all 1296 are taken.
char *gen_tmpdirname(const char *hint);
// Creates a directory under such a name, readable only by its owner (mode
// is not used); its new name, or NULL. A name another process takes first is
// passed over.
char *gen_mktmpdir(const char *hint, int mode);

// Replaces the trailing "XXXXXX" of tmpl and creates that file exclusively,
// read-write, 0600, close-on-exec; up to 3 tries. A descriptor (tmpl holds
// the name) or -1 (tmpl as it was).
int gen_mkstemp(char *tmpl);
// The same as a stream with the given mode; NULL when either step fails
// (a file created for a refused mode is removed again).
FILE *gen_mkstemp_stream(char *tmpl, const char *mode);

// h = rotate-left(h, 7) ^ byte over the text; 0 for NULL.
uint32_t gen_strhash_rot7(const char *text);
// New flat name of at most length - 1 characters: 8 hex digits of the hash
// (of the tail alone when hash_tail_only, else of the whole path) and the
// last length - 9 characters of path, every '/', '\' and ':' made '@'. NULL
// for a NULL path or a length of 9 or less.
char *gen_hashname(const char *path, int length, bool hash_tail_only);
char *gen_shortname(const char *path);  // gen_hashname(path, 64, true)

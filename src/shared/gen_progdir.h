// Where things are: the running program's directory, executables on the
// search path, the development tree, the user's name and directories, the
// current directory, absolute and real forms of paths, file identity, the
// host name and the system's name. Answers that succeed are cached for the
// process; strings described as new belong to the caller (free hook).
#pragma once

#include <cstddef>
#include <cstdint>

// Stands in for a device and file number: equal triples name the same file.
struct GenFileId {
  uint32_t h1;
  uint32_t h2;
  uint32_t h3;
};

// Separator of search-path lists such as PATH on this platform.
constexpr char GEN_PATH_LIST_SEPARATOR = ':';

// Program location.
const char *gen_getprogdir(void);  // cached; null with one warning per process
void gen_setprogdir(const char *path);
// A new path of the program name names (a name with a directory part as
// that path, a bare name in the program directory when in_progdir, then
// along PATH), or NULL. A program is a regular file this process may
// execute; every program lookup of the library, the process start's among
// them, goes through here.
char *gen_findprogram(const char *name, bool in_progdir, bool full);
char *gen_findprogramdir(const char *name, bool in_progdir, bool full);
char *gen_readredirect(const char *dir, const char *name);
int gen_isdevtree(void);
int gen_isdevtree_dir(const char *dir);

// User and system directories.
char *gen_getusername(void);
const char *gen_getappdatadir(void);
const char *gen_gethomedir(void);
const char *gen_getcwd(void);
void gen_forgetcwd(void);

// Path forms.
char *gen_abspath(const char *path);
char *gen_resolvepath(const char *dir, const char *path);
int gen_isunder(const char *path, const char *dir);
int gen_samefile(const char *a, const char *b);
int gen_samefile_quick(const char *a, const char *b);
int gen_haslinks(void);
int gen_realpath(const char *path, char *buffer, size_t length);
// The answer stays valid for the next seven calls; copy it to keep it longer.
const GenFileId *gen_fileid(const char *path);
GenFileId *gen_fileid_dup(const GenFileId *id);
int gen_fileid_equal(const GenFileId *a, const GenFileId *b);

// Host and system.
const char *gen_getrawhostname(void);
const char *gen_gethostname(bool cached);
const char *gen_getosname(int kind);

// Search path.
const char *gen_nextpathentry(const char *list, char *buffer, size_t length);
void gen_addprogdirtopath(void);

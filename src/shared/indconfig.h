// Where programs of the family find their installation, shipped defaults and
// the user's configuration: install directories steered by marker and
// redirect files, their places in a development tree, the user directories,
// and the search for a configuration file through all of them in order.
// Returned directories belong to the library; found paths are new strings.
#pragma once

// Install types; any other value is unsupported (one warning, NULL).
enum GenInstallType : int {
  GEN_INSTALL_TOOLS = 2,
  GEN_INSTALL_TOOLS_OWN_CACHE = 3,  // the rules of the tools installation, caches of its own
  GEN_INSTALL_IDE = 4,
};

// Install directories.
const char *gen_getinstalldir(int type);
bool gen_isfortitudeinstall(void);
bool gen_setinstalldir(const char *dir);
const char *gen_getplatform(void);
bool gen_enablehost64(void);
bool gen_host64_enabled(void);
char *gen_gettoolpath(const char *name, const char *dir, bool prefer_host64);
const char *gen_getredirecttoolsenv(void);
char *gen_getredirecttools(const char *dir, bool ignore_env);
char *gen_getprogdirpath(const char *name);
// The program directory joined with the program name, kept. Not the program
// path that start-up received (gen_getprogpath): the name may be a host's.
const char *gen_getprogpath_in_progdir(void);
bool gen_isideinstall(void);

// Configuration directories; NULL when the install directory is unknown,
// so nothing is looked up relative to the current directory.
const char *gen_getinstallconfigdir(int type);
const char *gen_getsitedefaultconfigdir(int type);
const char *gen_getdefaultsdir(int type);
const char *gen_gettargetdir(void);
const char *gen_getideconfigdir(void);
// *error (when given) is NULL, or a new text when creating the directory
// failed.
const char *gen_getuserconfigdir(bool create, char **error);
const char *gen_getversioneduserconfigdir(bool create, char **error);
void gen_setuserconfigdir(const char *dir);
void gen_resetconfigdirs(void);

// Finding files; modes 0 exists, 2 write, 4 read, 1 execute. Type lists end
// with 0, directory lists with NULL.
bool gen_canaccess(const char *path, int mode);
char *gen_findininstalldirs(const int *types, const char *name, int mode);
char *gen_findconfigfile(const int *types, bool defaults_only, const char *name, int mode);
char *gen_findconfigfile_in(const int *types, const char *dir, bool defaults_only, const char *name, int mode);
char *gen_searchconfigfile(const char *name, int mode, bool defaults_only, const char *const *first_dirs,
                           const char *const *last_dirs, char **error);
char *gen_getconfigfilename(const char *dir, const char *name, bool fallback, bool use_override);

int gen_getmbcurmax(void);

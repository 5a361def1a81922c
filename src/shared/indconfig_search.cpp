// The search for a file through the install, user and site-default
// directories, and the name of a directory's configuration file.
#include <initializer_list>

#include "shared/gen_file.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_pathext.h"
#include "shared/gen_viewpath.h"
#include "shared/indconfig.h"

namespace {

// With use_override, gen_getconfigfilename looks in this subdirectory of dir before it looks in
// dir itself.
constexpr char kOverrideDir[] = "override";
constexpr char kCommonConfig[] = "zol.cfg";
constexpr char kConfigExt[] = "cfg";
constexpr int kReadable = 4;

// Test that a joined path must pass. The finders pass gen_canaccess, which has no directory check,
// while gen_searchconfigfile passes accessible_file, which refuses directories.
typedef bool (*Qualifies)(const char *path, int mode);

// V_access answers 0 when access is granted. The second half turns down a directory, which could
// pass an existence or read check.
bool accessible_file(const char *path, int mode) { return V_access(path, mode) == 0 && gen_isdir(path) != 1; }

// Differs from accessible_file in going through gen_canaccess, so an absolute name asked for with
// mode 1 also gets the gen_isexecutable check.
bool usable_absolute(const char *path, int mode) { return gen_isdir(path) != 1 && gen_canaccess(path, mode); }

// dir joined with name when it qualifies; a missing directory is passed over.
char *try_dir(const char *dir, const char *name, int mode, Qualifies ok) {
  // Joining with an empty directory could yield a name relative to the current directory, so such
  // an entry counts as a miss.
  if (dir == nullptr || dir[0] == '\0') return nullptr;
  char *path = gen_pathcat(dir, name);
  if (ok(path, mode)) return path;
  gen_free_hook(path);
  return nullptr;
}

// dir_of selects the kind of directory (install, configuration or site default) while the walk
// over the 0-terminated list stays the same. A null list finds nothing.
char *try_types(const int *types, const char *(*dir_of)(int), const char *name, int mode) {
  for (const int *t = types; t != nullptr && *t != 0; ++t)
    if (char *found = try_dir(dir_of(*t), name, mode, gen_canaccess)) return found;
  return nullptr;
}

char *try_dirs(const char *const *dirs, const char *name, int mode) {
  for (const char *const *d = dirs; d != nullptr && *d != nullptr; ++d)
    if (char *found = try_dir(*d, name, mode, accessible_file)) return found;
  return nullptr;
}

char *try_user_dirs(const char *name, int mode, Qualifies ok) {
  // The versioned directory wins over the plain one. Passing false keeps a mere search from
  // creating either of them.
  for (const char *dir : {gen_getversioneduserconfigdir(false, nullptr), gen_getuserconfigdir(false, nullptr)})
    if (char *found = try_dir(dir, name, mode, ok)) return found;
  return nullptr;
}

char *absolute_copy(const char *name, int mode, Qualifies ok) { return ok(name, mode) ? gen_strdup(name) : nullptr; }

}  // namespace

bool gen_canaccess(const char *path, int mode) {
  if (path == nullptr) return false;
  // gen_isexecutable gives mode 1 a second chance, as V_access alone may refuse a program.
  return V_access(path, mode) == 0 || (mode == 1 && gen_isexecutable(path) == 1);
}

char *gen_findininstalldirs(const int *types, const char *name, int mode) {
  if (name == nullptr) return nullptr;
  if (gen_isabspath(name)) return absolute_copy(name, mode, usable_absolute);
  return try_types(types, gen_getinstalldir, name, mode);
}

// One kind of directory is tried for the whole type list before the next kind. With types {2, 4,
// 0} the order is user directories, install configuration of 2, of 4, then site defaults of 2, of
// 4.
char *gen_findconfigfile(const int *types, bool defaults_only, const char *name, int mode) {
  if (name == nullptr) return nullptr;
  if (gen_isabspath(name)) return absolute_copy(name, mode, usable_absolute);
  char *found = nullptr;
  if (!defaults_only) {
    found = try_user_dirs(name, mode, gen_canaccess);
    if (found == nullptr) found = try_types(types, gen_getinstallconfigdir, name, mode);
  }
  if (found == nullptr) found = try_types(types, gen_getsitedefaultconfigdir, name, mode);
  return found;
}

// Places dir between the user directories and the rest of the gen_findconfigfile order. dir is
// tried even with defaults_only, which skips just the user and install directories.
char *gen_findconfigfile_in(const int *types, const char *dir, bool defaults_only, const char *name, int mode) {
  if (name == nullptr) return nullptr;
  if (gen_isabspath(name)) return absolute_copy(name, mode, usable_absolute);
  char *found = defaults_only ? nullptr : try_user_dirs(name, mode, gen_canaccess);
  if (found == nullptr) found = try_dir(dir, name, mode, gen_canaccess);
  if (found == nullptr) found = gen_findconfigfile(types, defaults_only, name, mode);
  return found;
}

char *gen_searchconfigfile(const char *name, int mode, bool defaults_only, const char *const *first_dirs,
                           const char *const *last_dirs, char **error) {
  // Cleared before the early returns, so a caller may read it after a null result too.
  if (error != nullptr) *error = nullptr;
  if (name == nullptr) return nullptr;
  if (gen_isabspath(name)) return absolute_copy(name, mode, accessible_file);
  char *found = defaults_only ? nullptr : try_user_dirs(name, mode, accessible_file);
  if (found == nullptr) found = try_dirs(first_dirs, name, mode);
  if (found == nullptr && !defaults_only) found = try_dir(gen_getideconfigdir(), name, mode, accessible_file);
  if (found == nullptr) found = try_dir(gen_getsitedefaultconfigdir(GEN_INSTALL_IDE), name, mode, accessible_file);
  if (found == nullptr) found = try_dirs(last_dirs, name, mode);
  return found;
}

char *gen_getconfigfilename(const char *dir, const char *name, bool fallback, bool use_override) {
  // Without a directory the names would be taken from the current directory.
  if (dir == nullptr || dir[0] == '\0' || name == nullptr) return nullptr;
  char *own = gen_replace_ext(name, kConfigExt);
  if (use_override) {
    char *override_dir = gen_pathcat(dir, kOverrideDir);
    // own must outlive this join: it is freed below or becomes part of the last candidate.
    char *path = gen_pathcat_free(override_dir, own);
    if (V_access(path, kReadable) == 0) {
      gen_free_hook(own);
      return path;
    }
    gen_free_hook(path);
  }
  char *common = gen_pathcat(dir, kCommonConfig);
  // Without fallback the common name is the answer whether or not the file can be read.
  if (!fallback || V_access(common, kReadable) == 0) {
    gen_free_hook(own);
    return common;
  }
  gen_free_hook(common);
  // Last choice, returned without an access check, so the caller must expect that the file may not
  // open.
  char *path = gen_pathcat(dir, own);
  gen_free_hook(own);
  return path;
}

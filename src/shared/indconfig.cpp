/*
 * Works out where the installation, its configuration, the user's settings and the tools lie,
 * keeping answers in file-level slots. Install queries start from gen_getinstalldir, which takes a
 * redirect file's directory or else the program's own; place then adds the subdirectory for a
 * normal installation or a development tree. Functions answering const char * hand out strings the
 * caller must not free, while those answering char * give the caller a string of its own.
 */
#include "shared/indconfig.h"

#include <cstdio>

#include "shared/gen_env.h"
#include "shared/gen_file.h"
#include "shared/gen_locale.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/gen_readers.h"
#include "shared/gen_version.h"
#include "shared/genout.h"

namespace {

constexpr char kMsgInstallUnsupported[] = "gen_getinstalldir(): Unsupported install type";
constexpr char kMsgInstallConfigUnsupported[] = "gen_getinstallconfigdir(): Unsupported install type";
constexpr char kMsgSiteDefaultUnsupported[] = "gen_getsitedefaultconfigdir(): Unsupported install type";
constexpr char kMsgNoInstallDir[] =
    "gen_getinstalldir(): for %s returns NULL\n\tmost likely gen_init() was "
    "not called with the correct argv[0] value";
constexpr char kMsgNoUserDir[] = "Couldn't create user config directory: ";

constexpr char kRedirectHost32[] = ".redirect_host32";
constexpr char kFortitudeMarker[] = ".rtos_is_fortitude";
constexpr char kRedirectTools[] = ".redirect_tools";
constexpr char kRedirectToolsEnv[] = "ZOL_REDIRECT_TOOLS_PATH";
constexpr char kIdeSequence[] = ".ide_sequence";
constexpr char kUserConfigEnv[] = "ZOL_VAL_CFG_DIR";
constexpr char kUserConfigName[] = "ZOL";
constexpr char kHost64[] = "host64";
constexpr char kPlatform[] = "linux64";
constexpr int kUserDirMode = 0755;

// Each directory below an install directory, in a normal installation and
// in a development tree.
struct Placement {
  const char *normal;
  const char *dev_tree;
};
// The development-tree paths first climb out of the install directory: from /t/bin, kTarget leads
// to /t/src/target instead of /t/bin/target.
constexpr Placement kInstallConfig = {"config", "../src/configuration/zol_internal"};
constexpr Placement kSiteDefaults = {"defaults", "../src/configuration/defaults"};
constexpr Placement kTarget = {"target", "../src/target"};

constexpr int kTypeSlots = GEN_INSTALL_IDE + 1;

bool supported(int type) { return type >= GEN_INSTALL_TOOLS && type <= GEN_INSTALL_IDE; }

enum TriState { kNotAsked, kNo, kYes };

char *install_dirs[kTypeSlots];
char *install_config_dirs[kTypeSlots];
char *site_default_dirs[kTypeSlots];
char *target_dir;
char *user_dir;
char *versioned_user_dir;
char *prog_path_in_progdir;
bool user_dir_made;
bool user_env_applied;
bool host64_wanted;
TriState fortitude = kNotAsked;
TriState ide_install = kNotAsked;

bool warned_install_type;
bool warned_install_config_type;
bool warned_site_default_type;
bool warned_no_install_dir;

// Empties the slot so the next query works the answer out again; a pointer handed out from it
// earlier must no longer be used.
void forget(char **slot) {
  if (*slot != nullptr) gen_free_hook(*slot);
  *slot = nullptr;
}

bool unsupported(int type, bool *warned, const char *text) {
  if (supported(type)) return false;
  if (!*warned) gen_warning(text);
  *warned = true;
  return true;
}

// base joined with the placement's directory, chosen by the development-tree
// answer; the slot keeps it.
const char *place(char **slot, const char *base, bool dev_tree, const Placement &where) {
  if (*slot == nullptr && base != nullptr) *slot = gen_pathcat(base, dev_tree ? where.dev_tree : where.normal);
  return *slot;
}

const char *place_below_install(char **slot, int type, const Placement &where) {
  // A kept answer is given without asking for the install directory again. A null one is not kept,
  // so a later call tries afresh.
  if (*slot != nullptr) return *slot;
  const char *install = gen_getinstalldir(type);
  return place(slot, install, install != nullptr && gen_isdevtree_dir(install) != 0, where);
}

void replace_error(char **error, const char *dir) {
  if (error == nullptr) return;
  if (*error != nullptr) gen_free_hook(*error);
  *error = gen_strcat_alloc(kMsgNoUserDir, dir);
}

}  // namespace

const char *gen_getinstalldir(int type) {
  if (unsupported(type, &warned_install_type, kMsgInstallUnsupported)) return nullptr;
  if (install_dirs[type] != nullptr) return install_dirs[type];
  const char *prog_dir = gen_getprogdir();
  const char *answer = install_dirs[type] = gen_readredirect(prog_dir, kRedirectHost32);
  // The IDE type is tested before gen_isfortitudeinstall is called because that function itself
  // asks for the IDE's install directory; without the test the two would call each other without
  // end.
  if (answer == nullptr) {
    // A marked installation may still move its tools directory
    // (gen_setinstalldir), so the program directory is not kept for it.
    if (type != GEN_INSTALL_IDE && gen_isfortitudeinstall())
      answer = prog_dir;
    else if (prog_dir != nullptr)
      answer = install_dirs[type] = gen_strdup(prog_dir);
  }
  if (answer == nullptr && !warned_no_install_dir) {
    const char *path = gen_getprogpath();
    gen_warning(kMsgNoInstallDir, path != nullptr ? path : "(null)");
    warned_no_install_dir = true;
  }
  return answer;
}

// Yes means a first line could be read from the marker; its text is not used. The answer holds for
// the rest of the run, even after gen_resetconfigdirs.
bool gen_isfortitudeinstall(void) {
  if (fortitude == kNotAsked) {
    const char *ide = gen_getinstalldir(GEN_INSTALL_IDE);
    char *marker = ide != nullptr ? gen_pathcat(ide, kFortitudeMarker) : nullptr;
    char *line = marker != nullptr ? gen_read_first_line(marker) : nullptr;
    fortitude = line != nullptr ? kYes : kNo;
    if (line != nullptr) gen_free_hook(line);
    if (marker != nullptr) gen_free_hook(marker);
  }
  return fortitude == kYes;
}

bool gen_setinstalldir(const char *dir) {
  if (dir == nullptr || !gen_isfortitudeinstall()) return false;
  // A tools directory already held, from an earlier call or a redirect, is not replaced: after /a
  // was set, asking for a different /b answers false and /a stays.
  if (install_dirs[GEN_INSTALL_TOOLS] != nullptr) return gen_samefile(dir, install_dirs[GEN_INSTALL_TOOLS]) != 0;
  install_dirs[GEN_INSTALL_TOOLS] = gen_strdup(dir);
  for (int type : {GEN_INSTALL_TOOLS, GEN_INSTALL_TOOLS_OWN_CACHE}) {
    forget(&install_config_dirs[type]);
    forget(&site_default_dirs[type]);
  }
  return true;
}

const char *gen_getplatform(void) { return kPlatform; }

bool gen_enablehost64(void) {
  host64_wanted = true;
  return true;
}

bool gen_host64_enabled(void) { return host64_wanted; }

char *gen_gettoolpath(const char *name, const char *dir, bool prefer_host64) {
  if (name == nullptr) return nullptr;
  if (dir == nullptr) dir = gen_getinstalldir(GEN_INSTALL_TOOLS);
  if (prefer_host64 && dir != nullptr) {
    // With dir /t/bin and name link, /t/bin/host64/link is answered if it is there; otherwise the
    // result is /t/bin/link, which is not checked for existence. The caller frees either.
    char *host64 = gen_pathcat(dir, kHost64);
    char *candidate = gen_pathcat_free(host64, name);
    // Programs here carry no ".exe", so the very name must be there.
    if (gen_isexecutable(candidate) == 1 && gen_exists(candidate)) return candidate;
    gen_free_hook(candidate);
  }
  return gen_pathcat(dir, name);
}

const char *gen_getredirecttoolsenv(void) { return kRedirectToolsEnv; }

char *gen_getredirecttools(const char *dir, bool ignore_env) {
  if (dir == nullptr || dir[0] == '\0') return nullptr;
  char *file = gen_pathcat(dir, kRedirectTools);
  // The file decides whether there is a redirect at all: without it the environment variable is
  // not even read, and with it the variable takes the place of the file's line.
  bool present = gen_exists(file) != 0;
  char *line = present ? gen_read_first_line(file) : nullptr;
  gen_free_hook(file);
  if (!present) return nullptr;
  const char *env = ignore_env ? nullptr : gen_getenv(kRedirectToolsEnv, nullptr);
  char *resolved = gen_resolvepath(dir, env != nullptr ? env : line);
  if (line != nullptr) gen_free_hook(line);
  return resolved;
}

char *gen_getprogdirpath(const char *name) {
  const char *dir = gen_getprogdir();
  if (dir == nullptr) return nullptr;
  return name != nullptr ? gen_pathcat(dir, name) : gen_strdup(dir);
}

const char *gen_getprogpath_in_progdir(void) {
  // Kept from the first call that finds both parts, so a later gen_setprogname does not change it;
  // until then each call tries again.
  if (prog_path_in_progdir == nullptr) {
    const char *dir = gen_getprogdir();
    const char *name = gen_getprogname();
    if (dir != nullptr && name != nullptr) prog_path_in_progdir = gen_pathcat(dir, name);
  }
  return prog_path_in_progdir;
}

bool gen_isideinstall(void) {
  if (ide_install == kNotAsked) {
    ide_install = kNo;
    char *dir = gen_findprogramdir(gen_getprogpath(), false, true);
    if (dir != nullptr) {
      char *defaults = gen_pathcat(dir, gen_isdevtree_dir(dir) ? kSiteDefaults.dev_tree : kSiteDefaults.normal);
      char *marker = gen_pathcat_free(defaults, kIdeSequence);
      if (gen_exists(marker)) ide_install = kYes;
      gen_free_hook(marker);
      gen_free_hook(dir);
    }
  }
  return ide_install == kYes;
}

const char *gen_getinstallconfigdir(int type) {
  if (unsupported(type, &warned_install_config_type, kMsgInstallConfigUnsupported)) return nullptr;
  return place_below_install(&install_config_dirs[type], type, kInstallConfig);
}

const char *gen_getideconfigdir(void) {
  // Shares its slot with the IDE's install configuration directory, but asks
  // whether the program, not the installation, runs from a development tree.
  char **slot = &install_config_dirs[GEN_INSTALL_IDE];
  // Whichever of the two functions fills the slot first settles the answer for both until the slot
  // is emptied.
  if (*slot != nullptr) return *slot;
  return place(slot, gen_getinstalldir(GEN_INSTALL_IDE), gen_isdevtree() != 0, kInstallConfig);
}

const char *gen_getsitedefaultconfigdir(int type) {
  if (unsupported(type, &warned_site_default_type, kMsgSiteDefaultUnsupported)) return nullptr;
  return place_below_install(&site_default_dirs[type], type, kSiteDefaults);
}

const char *gen_getdefaultsdir(int type) { return gen_getsitedefaultconfigdir(type); }

const char *gen_gettargetdir(void) { return place_below_install(&target_dir, GEN_INSTALL_TOOLS, kTarget); }

const char *gen_getuserconfigdir(bool create, char **error) {
  if (error != nullptr) *error = nullptr;
  const char *env = gen_getenv(kUserConfigEnv, nullptr);
  if (env != nullptr && !user_env_applied) {
    // This call clears user_env_applied, so the flag is set after it; the other way round the user
    // directory would be dropped and rebuilt on every query. A directory set directly clears the
    // flag too, so an environment value wins again at the next query.
    gen_setuserconfigdir(env);
    user_env_applied = true;
  }
  if (user_dir == nullptr) {
    const char *appdata = gen_getappdatadir();
    if (appdata == nullptr) return nullptr;
    user_dir = gen_pathcat(appdata, kUserConfigName);
  }
  // A failure leaves user_dir_made false, so the next creating call tries again. The path is
  // answered all the same; the error text is the only sign.
  if (create && !user_dir_made) {
    if (gen_mkdir(user_dir, kUserDirMode) == 0)
      user_dir_made = true;
    else
      replace_error(error, user_dir);
  }
  return user_dir;
}

const char *gen_getversioneduserconfigdir(bool create, char **error) {
  if (error != nullptr) *error = nullptr;
  // The user directory is made first whenever creation is asked for, even
  // when the versioned name was kept from a call that did not create: the
  // versioned directory cannot be made inside a missing one.
  const char *user = versioned_user_dir == nullptr || create ? gen_getuserconfigdir(create, error) : nullptr;
  if (versioned_user_dir == nullptr) {
    if (user == nullptr) return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "v%d", gen_version_major());
    versioned_user_dir = gen_pathcat(user, name);
  }
  // Unlike the user directory, this is tried on every creating call. A failure here replaces a
  // message left by the user directory, so the caller sees the last one.
  if (create && gen_mkdir(versioned_user_dir, kUserDirMode) != 0) replace_error(error, versioned_user_dir);
  return versioned_user_dir;
}

void gen_setuserconfigdir(const char *dir) {
  if (dir == nullptr || dir[0] == '\0') return;
  // Copied before the slots are emptied, because dir may be the very string gen_getuserconfigdir
  // handed out.
  char *copy = gen_strdup(dir);
  forget(&user_dir);
  user_dir = copy;
  forget(&versioned_user_dir);
  user_dir_made = false;
  user_env_applied = false;
}

// Install directories, the configuration slots of the tools types and the marker answers stay; the
// user directory is worked out again from the environment or the application data directory.
void gen_resetconfigdirs(void) {
  forget(&user_dir);
  forget(&versioned_user_dir);
  forget(&install_config_dirs[GEN_INSTALL_IDE]);
  forget(&site_default_dirs[GEN_INSTALL_IDE]);
  forget(&target_dir);
  user_dir_made = false;
  user_env_applied = false;
}

int gen_getmbcurmax(void) { return gen_mbcurmax; }

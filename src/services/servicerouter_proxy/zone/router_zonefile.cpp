/*
 * Maintains the file through which clients find a zone's router, and the lock beside it.
 * ServiceRouterZoneFile writes the file on construction and locks without waiting; the free
 * functions let a client lock with a wait, read the port and unlock. Both sides build their paths
 * with zoneNameToFileName and zoneFilePath, which is what makes them meet at the same file. The
 * strings those two return belong to the caller and go back through gen_free_hook.
 */
#include "services/servicerouter_proxy/zone/router_zonefile.h"

#include <cstring>
#include <string>

#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/zone/router_zone_config.h"
#include "shared/gen_env.h"
#include "shared/gen_fileops.h"
#include "shared/gen_filestat.h"
#include "shared/gen_lockfile.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_string.h"
#include "shared/gen_tempname.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_user.h"

namespace {

// Used by clients, who may find another client holding the lock; the router's acquire passes 0
// instead.
constexpr int kLockWaitSeconds = 20;
constexpr int kLockStaleSeconds = 60;
constexpr uint32_t kGroupOrOtherWrite = 0022;

// What makes a shared file or directory unbelievable, or null when it is fine.
const char *distrust_reason(const PlatStat &st, uint32_t wanted_type) {
  // The callers fill st with plat_lstat, so a symbolic link shows its own type and fails here,
  // whatever it points to.
  if ((st.mode & GEN_S_IFMT) != wanted_type)
    return wanted_type == GEN_S_IFDIR ? router_text::kReasonNotDirectory : router_text::kReasonNotRegular;
  if (st.uid != plat_user_id()) return router_text::kReasonNotOwner;
  if (st.mode & kGroupOrOtherWrite) return router_text::kReasonWritableByOthers;
  return nullptr;
}

// The static string keeps the text alive after private_zone_directory returns a pointer into it.
// The next call there rewrites it, so the pointer should not be kept across calls.
std::string &private_directory() {
  static std::string dir;
  return dir;
}

// The user's own directory under the system's temporary directory, made
// 0700 when missing; an existing one must be the user's and closed to others.
const char *private_zone_directory() {
  std::string &dir = private_directory();
  const char *base = gen_tmpdir_hook(nullptr);
  // The user id keeps the users of one machine apart: base /tmp and id 1000 give
  // /tmp/zol-svc-1000.
  dir = std::string(base ? base : ".") + "/zol-svc-" + std::to_string(plat_user_id());
  gen_mkdir(dir.c_str(), 0700);
  PlatStat st;
  const char *reason = plat_lstat(dir.c_str(), &st) == 0 ? distrust_reason(st, GEN_S_IFDIR) : nullptr;
  if (reason) gen_warning(router_text::kZoneDirUnusable, dir.c_str(), reason);
  return dir.c_str();
}

// A null zone gives a null name after the error, and zoneFilePath turns that into the plain "svc"
// path. The caller frees the result.
char *first_path(const char *zone, const char *programName, const char *zoneDir) {
  char *name = zoneNameToFileName(zone, programName, zoneDir, true);
  char *path = zoneFilePath(name);
  gen_free_hook(name);
  return path;
}

// The second path only when it differs from the first (never, with the
// names a zone has here); the name is still computed, as its error tells.
char *second_path(const char *zone, const char *programName, const char *zoneDir, const char *first) {
  char *name = zoneNameToFileName(zone, programName, zoneDir, false);
  char *path = zoneFilePath(name);
  gen_free_hook(name);
  if (std::strcmp(path, first) == 0) {
    gen_free_hook(path);
    return nullptr;
  }
  return path;
}

// The lock beside path, refused when a lock file there is not the user's.
bool take_lock(const char *path, GenLockHandle **lock) {
  char *lock_path = gen_lockfile_name(path);
  // A lock file that does not exist counts as trusted, so the usual case of a free lock passes on
  // to gen_lockfile_simple.
  bool trusted = zoneFileTrusted(lock_path);
  gen_free_hook(lock_path);
  if (!trusted) {
    *lock = nullptr;
    return false;
  }
  return gen_lockfile_simple(path, lock, kLockWaitSeconds, kLockStaleSeconds);
}

// Gives three kinds of answer: -1 when there is no file to believe or read, 0 when the file was
// read but names no live router, else the port. A missing file passes the trust check and then
// fails the read, so it yields -1.
int32_t port_of_live_router(const char *path) {
  if (!zoneFileTrusted(path)) return -1;
  RouterZoneValues values{-1, -1};
  if (!router_zone_config_read(path, &values)) return -1;
  if (values.port == -1 || values.pid == -1) return 0;
  return gen_isprocessalive(values.pid) ? values.port : 0;
}

}  // namespace

char *zoneNameToFileName(const char *zone, const char *, const char *, bool) {
  if (!zone) {
    gen_error(router_text::kNonIdeZoneName);
    return nullptr;
  }
  return gen_strdup(zone);
}

const char *zoneFileDirectory() {
  const char *dir = gen_getenv("TMP", nullptr);
  if (!dir) dir = gen_getenv("TEMP", nullptr);
  return dir ? dir : private_zone_directory();
}

char *zoneFilePath(const char *name) {
  char *path = gen_pathcat(zoneFileDirectory(), "svc");
  if (name && *name) {
    // With /tmp as the directory, "lab" gives /tmp/svc_lab.
    std::string full = std::string(path) + "_" + name;
    gen_free_hook(path);
    path = gen_strdup(full.c_str());
  }
  return path;
}

bool zoneFileTrusted(const char *path) {
  PlatStat st;
  if (plat_lstat(path, &st) != 0) return true;
  const char *reason = distrust_reason(st, GEN_S_IFREG);
  if (!reason) return true;
  gen_warning(router_text::kZoneFileDistrusted, path, reason);
  return false;
}

// Pass a fresh ZoneLock or one that unlockZoneFile has reset, since the second pair of fields
// stays untouched when there is no second path. If the second lock fails, the result is false
// while firstLocked stays true, and unlockZoneFile gives back what the flags record.
bool lockZoneFile(ZoneLock *lock, const char *zone, const char *programName, const char *zoneDir) {
  char *first = first_path(zone, programName, zoneDir);
  lock->firstLocked = take_lock(first, &lock->firstLock);
  bool result = lock->firstLocked;
  if (result) {
    if (char *second = second_path(zone, programName, zoneDir, first)) {
      lock->secondLocked = take_lock(second, &lock->secondLock);
      result = lock->secondLocked;
      gen_free_hook(second);
    }
  }
  gen_free_hook(first);
  return result;
}

bool unlockZoneFile(ZoneLock *lock) {
  bool ok = true;
  // The unlock stands left of && so that it runs even after an earlier failure. The reset below
  // makes a repeated call do nothing and return true.
  if (lock->firstLocked) ok = gen_unlockfile(lock->firstLock) && ok;
  if (lock->secondLocked) ok = gen_unlockfile(lock->secondLock) && ok;
  *lock = ZoneLock();
  return ok;
}

int32_t readZoneFile(const char *zone, const char *programName, const char *zoneDir) {
  char *first = first_path(zone, programName, zoneDir);
  int32_t port = port_of_live_router(first);
  // Only -1 leads to the second path; a 0 from the first file is already an answer. The return
  // below folds a remaining -1 into 0, so callers see one value for no router.
  if (port < 0) {
    if (char *second = second_path(zone, programName, zoneDir, first)) {
      port = port_of_live_router(second);
      gen_free_hook(second);
    }
  }
  gen_free_hook(first);
  return port < 0 ? 0 : port;
}

void removeZoneFile(const char *zone, const char *programName, const char *zoneDir) {
  char *first = first_path(zone, programName, zoneDir);
  V_unlink(first);
  // second_path compares with first, so first must not be freed before this.
  if (char *second = second_path(zone, programName, zoneDir, first)) {
    V_unlink(second);
    gen_free_hook(second);
  }
  gen_free_hook(first);
}

// Writes the file at once but takes no lock; that is left to acquire.
ServiceRouterZoneFile::ServiceRouterZoneFile(int32_t port, const char *zone, const char *programName,
                                             const char *zoneDir)
    : _firstLock(nullptr), _secondLock(nullptr), _lockCount(0), _firstName(nullptr), _secondName(nullptr) {
  _firstName = zoneNameToFileName(zone, programName, zoneDir, true);
  _secondName = zoneNameToFileName(zone, programName, zoneDir, false);
  // Equal names are folded into one, so a non-null _secondName tells the other methods that there
  // is a second file to write, lock and remove.
  if (_secondName && _firstName && std::strcmp(_firstName, _secondName) == 0) {
    gen_free_hook(_secondName);
    _secondName = nullptr;
  }
  // The directory of zone files is shared by the user's processes only.
  gen_mkdirs(zoneFileDirectory(), 0750);
  const RouterZoneValues values{port, gen_getpid()};
  char *path = zoneFilePath(_firstName);
  router_zone_config_write(path, values);
  gen_free_hook(path);
  if (_secondName) {
    path = zoneFilePath(_secondName);
    router_zone_config_write(path, values);
    gen_free_hook(path);
  }
}

// Frees the names only. The lock and the file outlive the object unless release and remove were
// called before.
ServiceRouterZoneFile::~ServiceRouterZoneFile() {
  gen_free_hook(_firstName);
  gen_free_hook(_secondName);
}

bool ServiceRouterZoneFile::acquire(bool *hardError) {
  if (hardError) *hardError = false;
  // The count rises before the lock is tried, so a failed try has to set it back to 0 below;
  // otherwise the next acquire would report a lock that nobody holds.
  if (_lockCount++ >= 1) return true;
  char *first = zoneFilePath(_firstName);
  bool ok = gen_lockfile(first, &_firstLock, 0, kLockStaleSeconds, hardError);
  if (ok && _secondName) {
    char *second = zoneFilePath(_secondName);
    if (!gen_strequal(first, second)) {
      ok = gen_lockfile(second, &_secondLock, 0, kLockStaleSeconds, hardError);
      // Both locks or neither: the first is given back when the second cannot be had.
      if (!ok) gen_unlockfile(_firstLock);
    }
    gen_free_hook(second);
  }
  gen_free_hook(first);
  if (!ok) {
    _lockCount = 0;
    _firstLock = _secondLock = nullptr;
  }
  return ok;
}

bool ServiceRouterZoneFile::release() {
  // Keeps the count from going negative. From -1, two nested acquires would both try to take the
  // lock, as the count would be just 0 at the second.
  if (_lockCount <= 0) return true;
  // After two acquires the first release brings the count from 2 to 1 and the lock stays.
  if (--_lockCount > 0) return true;
  bool ok = true;
  if (_firstLock) ok = gen_unlockfile(_firstLock) && ok;
  if (_secondLock) ok = gen_unlockfile(_secondLock) && ok;
  _firstLock = _secondLock = nullptr;
  return ok;
}

// Deletes the zone file alone; the lock and its count are left as they are.
void ServiceRouterZoneFile::remove() {
  for (const char *name : {_firstName, _secondName}) {
    if (!name) continue;
    char *path = zoneFilePath(name);
    V_unlink(path);
    gen_free_hook(path);
  }
}

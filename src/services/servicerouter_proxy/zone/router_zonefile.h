// The router zone file: a router that serves a zone records its TCP port and
// process id in a small file in the temporary directory ("svc", or "svc_" and
// the zone name), and clients of the zone lock it, read the port and connect
// to 127.0.0.1 on it when the recorded process still runs. The lock keeps two
// clients from both deciding that no router runs.
//
// Others could plant a zone file to steer clients to a port of their
// choosing, so a file or lock that is not the user's own, or that others may
// write, is never believed; and when neither TMP nor TEMP names the
// temporary directory, the files live in a directory private to the user.
#pragma once

#include <cstdint>

struct GenLockHandle;

// The locks a client holds while it decides how to reach its router.
struct ZoneLock {
  bool firstLocked = false;
  bool secondLocked = false;
  GenLockHandle *firstLock = nullptr;
  GenLockHandle *secondLock = nullptr;
};

// A copy of the zone (both names of a zone are the same); null with an
// error for a null zone.
char *zoneNameToFileName(const char *zone, const char *programName, const char *zoneDir, bool first);
// The directory of zone files: TMP, else TEMP, else a directory of the
// user's own (created 0700) under the system's temporary directory. The
// text belongs to the library.
const char *zoneFileDirectory();
// The file's path for a name (null or empty: no zone suffix). New string.
char *zoneFilePath(const char *name);

bool lockZoneFile(ZoneLock *lock, const char *zone, const char *programName, const char *zoneDir);
bool unlockZoneFile(ZoneLock *lock);
// The port of a live router, else 0.
int32_t readZoneFile(const char *zone, const char *programName, const char *zoneDir);
void removeZoneFile(const char *zone, const char *programName, const char *zoneDir);

// Whether a zone file or lock at path may be believed: a regular file of
// the current user that nobody else may write. False with the reason
// warned; a path that does not exist is trusted (nothing to believe).
bool zoneFileTrusted(const char *path);

// The router's side: writes the zone file and holds its lock.
class ServiceRouterZoneFile {
 public:
  ServiceRouterZoneFile(int32_t port, const char *zone, const char *programName, const char *zoneDir);
  ~ServiceRouterZoneFile();
  ServiceRouterZoneFile(const ServiceRouterZoneFile &) = delete;
  ServiceRouterZoneFile &operator=(const ServiceRouterZoneFile &) = delete;

  // Nested: only the first acquire takes the lock (one try).
  bool acquire(bool *hardError);
  bool release();
  void remove();

  int32_t getLockCount() const { return _lockCount; }

 private:
  GenLockHandle *_firstLock;
  GenLockHandle *_secondLock;
  int32_t _lockCount;
  char *_firstName;
  char *_secondName;
};

/*
 * Answers identity questions from the user database, the resolver, the environment and the kernel.
 * Names are copied into the caller's string, which stays untouched when a function returns false.
 */
#include "shared/platform/plat_user.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

bool plat_user_name(std::string *name) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggested size, and 16384 bytes are used then.
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd pw;
  struct passwd *found = nullptr;
  // A user without an entry gives 0 with a null found, so both are tested. The name points into
  // buf and must be copied before returning.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    *name = found->pw_name;
    return true;
  }
  for (const char *var : {"LOGNAME", "USER"}) {
    const char *value = getenv(var);
    if (value != nullptr && value[0] != '\0') {
      *name = value;
      return true;
    }
  }
  return false;
}

int plat_user_id() { return static_cast<int>(geteuid()); }

bool plat_host_name(std::string *name) {
  char buf[HOST_NAME_MAX + 1];
  if (gethostname(buf, sizeof buf) != 0) return false;
  // A truncated host name may come back without a terminator.
  buf[sizeof buf - 1] = '\0';
  *name = buf;
  return true;
}

bool plat_canonical_host_name(const char *host, std::string *name) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo *result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool ok = result->ai_canonname != nullptr && result->ai_canonname[0] != '\0';
  // The canonical name belongs to the result list, so it is copied before the list is freed.
  if (ok) *name = result->ai_canonname;
  freeaddrinfo(result);
  return ok;
}

bool plat_os_name(std::string *name) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  *name = u.sysname;
  if (u.release[0] != '\0') {
    *name += ' ';
    *name += u.release;
  }
  return true;
}

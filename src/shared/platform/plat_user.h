// Who and where the process runs: login name, host names, the system's own
// name and version.
#pragma once

#include <string>

// Login name of the process's user (password database, then LOGNAME/USER).
// Stands in for asking the system for the user name.
bool plat_user_name(std::string *name);

// The effective user id, for checking who owns a file that other processes
// of the user share.
int plat_user_id();

// The host name as the system reports it.
bool plat_host_name(std::string *name);
// Official (canonical) name of a host found by name; false when the lookup fails.
// Stands in for the socket layer's host lookup by name.
bool plat_canonical_host_name(const char *host, std::string *name);

// Kernel name and release, as "Linux 6.1.0".
// Stands in for the system's version query.
bool plat_os_name(std::string *name);

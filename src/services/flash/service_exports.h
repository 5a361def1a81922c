// The four entry points a debugger host finds by name after loading the
// flash service library: create a service on an in-process connection,
// negotiate it, drive it from the host's idle loop, and shut it down.
#pragma once

#include <cstdint>

#include "shared/gen_export.h"

// Set by a static initialiser of the library; the entry points refuse to
// work while it is false (the library was not initialised as loaded).
extern bool initCalled;

typedef void (*ServiceCallback)(int32_t argument);

extern "C" {
// The sixteen arguments: the service name; the host's output read-offset,
// length, capacity and buffer words; its notify callback and that
// callback's argument; four places receiving the library's own output
// words; two receiving its input-ready callback and that callback's
// argument; the host's drive callback and its argument; the program name.
// Answers the new service's id (1 or more), or -1.
ZOL_EXPORT int32_t initializeService(const char *serviceName, int32_t *hostReadOffset, int32_t *hostLength,
                                     int32_t *hostCapacity, char **hostBuffer, ServiceCallback hostNotify,
                                     int32_t hostNotifyArg, int32_t **libReadOffset, int32_t **libLength,
                                     int32_t **libCapacity, char ***libBuffer, ServiceCallback *libNotify,
                                     int32_t *libNotifyArg, ServiceCallback drive, int32_t driveArg,
                                     char *programName);
// 1 once the service's group is negotiated with the host, else 0.
ZOL_EXPORT int32_t negotiate(int32_t id);
// Reads what the host has queued and calls its drive callback when an
// answer waits; the result means nothing to the host.
ZOL_EXPORT int32_t driveIdle(int32_t id);
ZOL_EXPORT void shutdownService(int32_t id);
}

// The same entry points as a host sees them through the loader.
typedef int32_t (*InitializeServiceFn)(const char *, int32_t *, int32_t *, int32_t *, char **, ServiceCallback,
                                       int32_t, int32_t **, int32_t **, int32_t **, char ***, ServiceCallback *,
                                       int32_t *, ServiceCallback, int32_t, char *);
typedef int32_t (*NegotiateFn)(int32_t);
typedef int32_t (*DriveIdleFn)(int32_t);
typedef void (*ShutdownServiceFn)(int32_t);

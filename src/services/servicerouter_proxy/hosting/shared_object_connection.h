// SharedObjectConnection: the host side of the shared-object service
// contract. It loads another library that offers a service through the four
// entry points, joins its own transport and the guest's as an in-process
// pair, attaches a local client endpoint and negotiates. The router proxy
// uses it when a requested service lives in a shared object.
#pragma once

#include <cstdint>

class STPSpecClass;
class STPTransport;

typedef void (*SharedObjectCallback)(int32_t argument);
typedef int32_t (*GuestInitializeServiceFn)(const char *, int32_t *, int32_t *, int32_t *, char **,
                                            SharedObjectCallback, int32_t, int32_t **, int32_t **, int32_t **,
                                            char ***, SharedObjectCallback *, int32_t *, SharedObjectCallback,
                                            int32_t, char *);
typedef int32_t (*GuestNegotiateFn)(int32_t);
typedef void (*GuestShutdownServiceFn)(int32_t);
typedef int32_t (*GuestDriveIdleFn)(int32_t);

class SharedObjectConnection {
 public:
  SharedObjectConnection();
  // Unregisters, shuts the guest's service down and drops both references;
  // the library stays loaded.
  virtual ~SharedObjectConnection();
  SharedObjectConnection(const SharedObjectConnection &) = delete;
  SharedObjectConnection &operator=(const SharedObjectConnection &) = delete;

  // Loads libraryName (as given, then with ".dll", then with ".so"), starts
  // serviceName in it and negotiates specClass with it. A failed connect
  // leaves what it set up for the destructor; a null libraryName loads
  // nothing and answers false.
  bool connect(const char *libraryName, const char *serviceName, STPSpecClass *specClass);

  STPTransport *getTransport() const { return transport; }
  const char *getLibraryName() const { return libraryName; }
  int32_t getGuestId() const { return guestId; }
  int32_t getRegistryId() const { return registryId; }

  // The guest calls this when it has queued output for this side.
  static void driveCallback(int32_t registryId);
  static void registerId(int32_t id, SharedObjectConnection *connection);
  static void unregisterId(int32_t id);
  static SharedObjectConnection *findById(int32_t id);

 private:
  bool resolveEntryPoints();

  STPTransport *transport;
  STPSpecClass *specClass;
  char *libraryName;
  void *libraryHandle;
  int32_t guestId;
  int32_t registryId;
  GuestInitializeServiceFn guestInitializeService;
  GuestNegotiateFn guestNegotiate;
  GuestShutdownServiceFn guestShutdownService;
  GuestDriveIdleFn guestDriveIdle;
};

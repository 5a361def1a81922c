// A guest library for the shared-object connection's tests: it offers the
// service "echo" through the four entry points, the way a service library
// of the family does. Built in variants: ZOL_GUEST_NO_DRIVE_IDLE leaves out
// driveIdle, ZOL_GUEST_REFUSES makes initializeService answer -1.
#include <cstdint>

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/hosting/service_hosting.h"
#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_export.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

EchoFactory g_echoFactory;

// A second factory of the same library: it must find the proxy the first made.
class QuietFactory : public ServiceFactory {
 public:
  QuietFactory() : ServiceFactory("quiet", -1, true) {}
  STPSpecClass *create(STPTransport *, int32_t, int32_t) override { return nullptr; }
} g_quietFactory;

ServiceHostTable *g_table;

}  // namespace

typedef void (*Callback)(int32_t);

extern "C" ZOL_EXPORT int32_t initializeService(const char *serviceName, int32_t *hostReadOffset,
                                                int32_t *hostLength, int32_t *hostCapacity, char **hostBuffer,
                                                Callback hostNotify, int32_t hostNotifyArg, int32_t **libReadOffset,
                                                int32_t **libLength, int32_t **libCapacity, char ***libBuffer,
                                                Callback *libNotify, int32_t *libNotifyArg, Callback drive,
                                                int32_t driveArg, char *) {
#ifdef ZOL_GUEST_REFUSES
  (void)serviceName, (void)hostReadOffset, (void)hostLength, (void)hostCapacity, (void)hostBuffer;
  (void)hostNotify, (void)hostNotifyArg, (void)libReadOffset, (void)libLength, (void)libCapacity;
  (void)libBuffer, (void)libNotify, (void)libNotifyArg, (void)drive, (void)driveArg;
  return -1;
#else
  if (!g_table) g_table = new ServiceHostTable();
  const ServiceHostArgs args = {serviceName, hostReadOffset, hostLength,  hostCapacity, hostBuffer,
                                hostNotify,  hostNotifyArg,  libReadOffset, libLength,  libCapacity,
                                libBuffer,   libNotify,      libNotifyArg,  drive,      driveArg};
  return g_table->createService(args);
#endif
}

extern "C" ZOL_EXPORT int32_t negotiate(int32_t id) { return g_table ? g_table->negotiate(id) : 0; }

#ifndef ZOL_GUEST_NO_DRIVE_IDLE
extern "C" ZOL_EXPORT int32_t driveIdle(int32_t id) {
  if (g_table) g_table->driveIdle(id);
  return 0;
}
#endif

// Counts calls with their ids so that tests can see what the host side did.
extern "C" ZOL_EXPORT int32_t g_guestShutdownCalls;
extern "C" ZOL_EXPORT int32_t g_guestLastShutdownId;
int32_t g_guestShutdownCalls;
int32_t g_guestLastShutdownId;

extern "C" ZOL_EXPORT void shutdownService(int32_t id) {
  ++g_guestShutdownCalls;
  g_guestLastShutdownId = id;
  if (!g_table) return;
  g_table->destroyService(id);
  // Ids start again at 1 once the last service has gone.
  if (g_table->count() == 0) {
    delete g_table;
    g_table = nullptr;
  }
}

// The library's process-wide router proxy and whether it has a transport.
extern "C" ZOL_EXPORT void *zol_guest_router_proxy() { return globalProxy; }
extern "C" ZOL_EXPORT int32_t zol_guest_router_proxy_connected() {
  return globalProxy && globalProxy->getTransport() ? 1 : 0;
}

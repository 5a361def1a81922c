/*
 * Exposes the flash service to the program that loads this library, through C entry points that
 * set up, negotiate, drive and shut down services by integer id. They work on one shared host
 * table, created by the first initializeService and deleted when its last service is destroyed.
 * Static start-up must have run first, which initCalled records.
 */
#include "services/flash/service_exports.h"

#include "services/flash/str/str_flash_server.h"
#include "services/servicerouter_proxy/hosting/service_hosting.h"
#include "shared/genout.h"
#include "shared/indgeninit.h"
#include "shared/stp_transport/stp_specclass.h"

bool initCalled = false;

namespace {

constexpr char kInitNotCalled[] = "_init not called in shared object.\n";
// Viewpathing mode of a loaded service: fast.
constexpr int kServiceViewpathMode = 2;

// The order of these two matters: the flag is up before the factory is
// constructed, as both belong to the library's start-up.
struct InitCalledMark {
  InitCalledMark() { initCalled = true; }
} g_initCalledMark;
STRFlash_ServiceFactory g_strFlashFactory;

ServiceHostTable *g_hostTable;

}  // namespace

extern "C" int32_t initializeService(const char *serviceName, int32_t *hostReadOffset, int32_t *hostLength,
                                     int32_t *hostCapacity, char **hostBuffer, ServiceCallback hostNotify,
                                     int32_t hostNotifyArg, int32_t **libReadOffset, int32_t **libLength,
                                     int32_t **libCapacity, char ***libBuffer, ServiceCallback *libNotify,
                                     int32_t *libNotifyArg, ServiceCallback drive, int32_t driveArg,
                                     char *programName) {
  // A library whose static constructors have not run is refused with -1, before the table is
  // touched.
  if (!initCalled) {
    gen_error("%s", kInitNotCalled);
    return -1;
  }
  // A hosted service leaves the logging thread buffer to its host.
  gen_log_setup_done = true;
  gen_init_service(programName, 0, kServiceViewpathMode);
  if (!g_hostTable) g_hostTable = new ServiceHostTable();
  // Filled by position, so this list must follow the member order of ServiceHostArgs; programName
  // is not passed on.
  const ServiceHostArgs args = {serviceName,   hostReadOffset, hostLength, hostCapacity, hostBuffer,
                                hostNotify,    hostNotifyArg,  libReadOffset, libLength, libCapacity,
                                libBuffer,     libNotify,      libNotifyArg,  drive,     driveArg};
  return g_hostTable->createService(args);
}

extern "C" int32_t negotiate(int32_t id) { return g_hostTable ? g_hostTable->negotiate(id) : 0; }

extern "C" int32_t driveIdle(int32_t id) {
  if (g_hostTable) g_hostTable->driveIdle(id);
  return 0;
}

extern "C" void shutdownService(int32_t id) {
  if (!g_hostTable) return;
  g_hostTable->destroyService(id);
  // Nulling the pointer along with the deletion sends later calls down their no-table branches,
  // and lets a new initializeService start a fresh table.
  if (g_hostTable->count() == 0) {
    delete g_hostTable;
    g_hostTable = nullptr;
  }
}

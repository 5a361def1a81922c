/*
 * Joins a service in another library to a local client endpoint without a socket. connect() works
 * in a fixed order: open the library, resolve its functions, swap buffer addresses with the guest,
 * bind them to its own transport, then negotiate. The first step that fails ends it with false,
 * and the destructor undoes whatever was reached. The guest holds an integer rather than a pointer
 * to the connection, so a process-wide map from id to connection lets driveCallback() find its
 * target, or nothing once the connection is gone.
 */
#include "services/servicerouter_proxy/hosting/shared_object_connection.h"

#include <string>

#include "services/servicerouter_proxy/router_texts.h"
#include "shared/gen_mem.h"
#include "shared/gen_sharedlib.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr int32_t kTransportBufferSize = 32768;
// The host side of an in-process pair; the guest's service uses 2 and 1.
constexpr int32_t kHostLocalRN = 1;
constexpr int32_t kHostRemoteRN = 2;

// The map borrows its pointers; each connection takes its own entry out in its destructor.
UTSplayMap<int32_t, SharedObjectConnection *> *sharedObjectRegistry;
int32_t sharedObjectCounter;

}  // namespace

SharedObjectConnection::SharedObjectConnection()
    : transport(nullptr),
      specClass(nullptr),
      libraryName(nullptr),
      libraryHandle(nullptr),
      guestId(0),
      registryId(0),
      guestInitializeService(nullptr),
      guestNegotiate(nullptr),
      guestShutdownService(nullptr),
      guestDriveIdle(nullptr) {}

// The order matters: unregistering first turns a drive call made during the guest's shutdown into
// a no-op, and the guest lets go before the transport whose buffer words it was given is released.
// An object that never connected has registryId 0, which connect() never hands out.
SharedObjectConnection::~SharedObjectConnection() {
  unregisterId(registryId);
  gen_free_hook(libraryName);
  if (guestShutdownService) guestShutdownService(guestId);
  if (specClass) specClass->release();
  if (transport) transport->release();
}

bool SharedObjectConnection::resolveEntryPoints() {
  const struct {
    const char *name;
    const char *missing;
    void **slot;
  } entries[] = {
      {"initializeService", router_text::kNoInitializeFunction, reinterpret_cast<void **>(&guestInitializeService)},
      {"shutdownService", router_text::kNoShutdownFunction, reinterpret_cast<void **>(&guestShutdownService)},
      {"negotiate", router_text::kNoNegotiateFunction, reinterpret_cast<void **>(&guestNegotiate)},
      {"driveIdle", router_text::kNoDriveIdleFunction, reinterpret_cast<void **>(&guestDriveIdle)},
  };
  // The search stops at the first missing name, so one message is reported, and slots already
  // filled stay set. A guest lacking just driveIdle therefore still gets its shutdownService
  // called by the destructor.
  for (const auto &entry : entries) {
    *entry.slot = zol_get_shared_library_func_ptr(libraryHandle, entry.name);
    if (!*entry.slot) {
      gen_error("%s", entry.missing);
      return false;
    }
  }
  return true;
}

bool SharedObjectConnection::connect(const char *name, const char *serviceName, STPSpecClass *spec) {
  specClass = spec;
  // Taken before any check can fail, so that the destructor's release() is balanced on every path.
  specClass->addRef();
  // The name may come from a peer: none is nothing to load.
  if (!name) return false;

  for (const char *suffix : {"", ".dll", ".so"}) {
    std::string candidate = std::string(name) + suffix;
    libraryHandle = zol_open_shared_library(candidate.c_str(), 0);
    if (libraryHandle) {
      libraryName = gen_strdup(candidate.c_str());
      break;
    }
  }
  if (!libraryHandle) return false;
  if (!resolveEntryPoints()) return false;

  transport = new STPTransport(kTransportBufferSize);
  // The first id is 1, and an attempt that fails after this point uses its id up.
  registryId = ++sharedObjectCounter;
  int32_t *readOffset = nullptr, *length = nullptr, *capacity = nullptr;
  char **buffer = nullptr;
  transport->getOutputBufferWords(&readOffset, &length, &capacity, &buffer);
  STPHostCallback inputReady = nullptr;
  int32_t transportId = 0;
  if (!transport->getHostNotifyCallback(&inputReady, &transportId)) return false;

  int32_t *guestReadOffset = nullptr, *guestLength = nullptr, *guestCapacity = nullptr;
  char **guestBuffer = nullptr;
  SharedObjectCallback guestNotify = nullptr;
  int32_t guestNotifyArg = 0;
  // Both directions are set up in one call: the guest receives the addresses of this side's output
  // words and fills in the addresses of its own, each with a callback to signal input.
  guestId = guestInitializeService(serviceName, readOffset, length, capacity, buffer, inputReady, transportId,
                                   &guestReadOffset, &guestLength, &guestCapacity, &guestBuffer, &guestNotify,
                                   &guestNotifyArg, driveCallback, registryId, libraryName);
  // Done before the refusal check, so a connection whose guest answered -1 is also registered
  // until it is destroyed.
  registerId(registryId, this);
  if (guestId == -1) {
    gen_error("%s", router_text::kNoSharedObjectTransport);
    return false;
  }
  if (!STPTransport::bindSharedBuffers(transport, 1, guestReadOffset, guestLength, guestCapacity, guestBuffer,
                                       guestNotify, guestNotifyArg)) {
    gen_error("%s", router_text::kNoLoopbackPair);
    return false;
  }
  specClass->setTransport(transport, kHostLocalRN, kHostRemoteRN, 0);
  STPStatus status;
  specClass->sendNegotiate(true, nullptr, &status);
  if (!status.ok()) {
    gen_warning(router_text::kFailedToNegotiate, status.text());
    return false;
  }
  // Both sides must have sent their negotiation before awaitTags() waits for the outcome; a 0 from
  // the guest means it could not.
  if (!guestNegotiate(guestId)) return false;
  specClass->awaitTags(nullptr, nullptr);
  return true;
}

void SharedObjectConnection::driveCallback(int32_t id) {
  SharedObjectConnection *connection = findById(id);
  if (!connection || !connection->transport || !connection->transport->wantsRead()) return;
  STPTransport *t = connection->transport;
  // Handling input may end in the connection being deleted, which drops its reference; this one
  // keeps the transport alive until handleRead() has returned.
  t->addRef();
  t->handleRead(nullptr);
  t->release();
}

// An id already present is pointed at the new connection, without touching the old one.
void SharedObjectConnection::registerId(int32_t id, SharedObjectConnection *connection) {
  if (!sharedObjectRegistry) sharedObjectRegistry = new UTSplayMap<int32_t, SharedObjectConnection *>();
  (*sharedObjectRegistry)[id] = connection;
}

void SharedObjectConnection::unregisterId(int32_t id) {
  if (!sharedObjectRegistry) return;
  if (auto *node = sharedObjectRegistry->find(id)) sharedObjectRegistry->eraseNode(node);
}

SharedObjectConnection *SharedObjectConnection::findById(int32_t id) {
  if (!sharedObjectRegistry) return nullptr;
  auto *node = sharedObjectRegistry->find(id);
  return node ? node->value : nullptr;
}

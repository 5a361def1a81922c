#include "services/servicerouter_proxy/hosting/service_hosting.h"

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

bool hostArgsComplete(const ServiceHostArgs &a) {
  return a.hostReadOffset && a.hostLength && a.hostCapacity && a.hostBuffer && a.libReadOffset && a.libLength &&
         a.libCapacity && a.libBuffer && a.libNotify && a.libNotifyArg;
}

}  // namespace

HostFuncListener::HostFuncListener(HostDriveCallback drive, int32_t driveArg, STPTransport *transport)
    : _driveCallback(drive), _driveArg(driveArg), _transport(transport) {
  if (_transport) _transport->addRef();
  if (IdleNotifier *loop = IdleNotifier::getGlobal()) loop->addSocketListener(this);
}

HostFuncListener::~HostFuncListener() {
  if (_transport) _transport->release();
  if (IdleNotifier *loop = IdleNotifier::getGlobalIfExists()) loop->removeSocketListener(this);
}

void HostFuncListener::handleRead() {
  if (_driveCallback) _driveCallback(_driveArg);
  if (_transport && _transport->wantsRead()) _transport->handleRead(nullptr);
}

HostedService::HostedService(STPSpecClass *service, HostFuncListener *listener, HostDriveCallback drive,
                             int32_t driveArg)
    : _service(service), _listener(listener), _driveCallback(drive), _driveArg(driveArg) {
  if (_service) _service->addRef();
}

HostedService::~HostedService() {
  if (_service) _service->release();
  delete _listener;
}

void HostedService::callDrive() {
  if (_driveCallback) _driveCallback(_driveArg);
}

ServiceHostTable::~ServiceHostTable() {
  for (auto *n = _services.first(); n != _services.end(); n = n->next) delete n->value;
  _services.clear();
}

int32_t ServiceHostTable::createService(const ServiceHostArgs &args) {
  if (!FactoryList::exists()) return -1;
  // The host's words are dereferenced on every read and write; a host that
  // leaves one out gets a refusal instead of a crash later.
  if (!hostArgsComplete(args)) return -1;

  STPTransport *transport = new STPTransport(kTransportBufferSize);
  STPTransport::bindSharedBuffers(transport, 0, args.hostReadOffset, args.hostLength, args.hostCapacity,
                                  args.hostBuffer, args.hostNotify, args.hostNotifyArg);
  transport->getOutputBufferWords(args.libReadOffset, args.libLength, args.libCapacity, args.libBuffer);
  if (!transport->getHostNotifyCallback(args.libNotify, args.libNotifyArg)) {
    transport->release();
    return -1;
  }
  ServiceFactory *factory = FactoryList::findByName(args.serviceName);
  STPSpecClass *service =
      factory ? factory->createService(transport, kServiceLocalRN, kServiceRemoteRN) : nullptr;
  if (!service) {
    transport->release();
    return -1;
  }

  ++_nextId;
  HostFuncListener *listener = new HostFuncListener(args.drive, args.driveArg, transport);
  _services.insert({_nextId, new HostedService(service, listener, args.drive, args.driveArg)});
  service->release();
  transport->release();

  gen_assert(service->getNumRefs() == 1, "conn->getNumRefs() == 1", __FILE__, __LINE__, 0);
  gen_assert(transport->getRefCount() == 2, "t->getRefCount() == 2", __FILE__, __LINE__, 0);
  return _nextId;
}

HostedService *ServiceHostTable::find(int32_t id) {
  auto *node = _services.find(id);
  return node ? node->value : nullptr;
}

bool ServiceHostTable::destroyService(int32_t id) {
  auto *node = _services.find(id);
  if (!node) return false;
  HostedService *record = node->value;
  // Out of the table first: releasing the service may run code that looks
  // the id up again.
  _services.eraseNode(node);
  delete record;
  return true;
}

STPSpecClass *ServiceHostTable::findService(int32_t id) {
  HostedService *record = find(id);
  return record ? record->getService() : nullptr;
}

STPTransport *ServiceHostTable::findTransport(int32_t id) {
  STPSpecClass *service = findService(id);
  return service ? service->getTransport() : nullptr;
}

int32_t ServiceHostTable::negotiate(int32_t id) {
  STPSpecClass *service = findService(id);
  if (!service) return 0;
  // The wait reads the host's words, so the host may shut the service down
  // before the answer is known; the reference keeps it until then.
  service->addRef();
  service->negotiate(nullptr, nullptr);
  const int32_t negotiated = service->isNegotiated() ? 1 : 0;
  service->release();
  return negotiated;
}

void ServiceHostTable::driveIdle(int32_t id) {
  HostedService *record = find(id);
  if (!record) return;
  STPSpecClass *service = record->getService();
  STPTransport *transport = service->getTransport();
  if (!transport || !transport->wantsRead()) return;
  // A request handled during the read may make the host shut this service
  // (and with the last one this table) down: nothing here is looked at
  // after the read but what the two references keep alive.
  HostDriveCallback drive = record->getDriveCallback();
  int32_t driveArg = record->getDriveArg();
  service->addRef();
  transport->addRef();
  transport->handleRead(nullptr);
  if (transport->hasOutput() && drive) drive(driveArg);
  transport->release();
  service->release();
}

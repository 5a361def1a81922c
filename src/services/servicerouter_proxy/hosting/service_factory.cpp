/*
 * Builds service factories, guards the making of services, and keeps the process-wide list in
 * which factories are looked up. A constructor either makes sure the router proxy exists and can
 * then join the list, or offers the factory to one given proxy. createService asks canCreate
 * before calling the derived create, and notes a success both in the factory and in a process-wide
 * flag.
 */
#include "services/servicerouter_proxy/hosting/service_factory.h"

#include <cstring>

#include "services/servicerouter_proxy/hosting/servicerouter_proxy_seam.h"
#include "shared/gen_mem.h"

namespace {

// Zero-initialised before the constructor of any static object runs, so a factory registering that
// early reliably finds null or a usable list.
UTList<ServiceFactory *> *g_factories;
bool g_anyServiceCreated;

}  // namespace

ServiceFactory::ServiceFactory(const char *name, int32_t maxInstances, bool registerInList) {
  initFields(name, maxInstances);
  ensureGlobalRouterProxy();
  // The derived part is not built yet when the pointer enters the list, so create must not be
  // called through it until construction is finished.
  if (registerInList) FactoryList::add(this);
}

ServiceFactory::ServiceFactory(ServiceRouter_Proxy *proxy, const char *name, int32_t maxInstances) {
  initFields(name, maxInstances);
  offerFactoryToProxy(proxy, this);
}

void ServiceFactory::initFields(const char *name, int32_t maxInstances) {
  _routeNumber = -1;
  _maxInstances = maxInstances;
  _instanceCount = 0;
  _serviceCreated = false;
  _name = gen_strdup(name);
}

ServiceFactory::~ServiceFactory() { gen_free_hook(_name); }

// A limit of -1 passes at once; otherwise the count must be below the limit, so a limit of 0
// refuses every call.
bool ServiceFactory::canCreate() { return _maxInstances == -1 || _instanceCount < _maxInstances; }

void ServiceFactory::serviceConnected(STPSpecClass *) {}

STPSpecClass *ServiceFactory::createService(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
  if (!canCreate()) return nullptr;
  STPSpecClass *service = create(transport, localRN, remoteRN);
  if (service) {
    g_anyServiceCreated = true;
    _serviceCreated = true;
  }
  return service;
}

bool ServiceFactory::anyServiceCreated() { return g_anyServiceCreated; }

namespace FactoryList {

bool exists() { return g_factories != nullptr; }

void add(ServiceFactory *factory) {
  // Factories register from static initialisers, so the list cannot be a
  // static object of its own: its construction could come too late.
  if (!g_factories) g_factories = new UTList<ServiceFactory *>();
  g_factories->append(factory);
}

Link *first() { return g_factories ? g_factories->head() : nullptr; }

ServiceFactory *findByName(const char *name) {
  if (!g_factories || !name) return nullptr;
  for (Link *link = g_factories->head(); link; link = link->next) {
    const char *own = link->value->getName();
    if (own && std::strcmp(own, name) == 0) return link->value;
  }
  return nullptr;
}

bool contains(const ServiceFactory *factory) {
  return g_factories && g_factories->find(const_cast<ServiceFactory *>(factory));
}

int32_t count() { return g_factories ? g_factories->count() : 0; }

void resetForTests() {
  // Only the list goes; the factories are static objects that live on and keep their own
  // _serviceCreated.
  delete g_factories;
  g_factories = nullptr;
  g_anyServiceCreated = false;
}

}  // namespace FactoryList

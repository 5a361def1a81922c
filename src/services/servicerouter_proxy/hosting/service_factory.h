// ServiceFactory: one service this process can offer under a name; it makes
// one service object (an STPSpecClass endpoint) per connection. Factories are
// static objects that register themselves in the process-wide FactoryList,
// where the shared-object hosting and the router proxy find them by name.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_list.h"

class STPSpecClass;
class STPTransport;
class ServiceRouter_Proxy;

class ServiceFactory {
 public:
  // Registers in FactoryList when asked; the first factory also creates the
  // process-wide router proxy. maxInstances -1 means no limit.
  ServiceFactory(const char *name, int32_t maxInstances, bool registerInList);
  // Offers the factory to the given proxy; FactoryList is not touched.
  ServiceFactory(ServiceRouter_Proxy *proxy, const char *name, int32_t maxInstances);
  ServiceFactory(const ServiceFactory &) = delete;
  ServiceFactory &operator=(const ServiceFactory &) = delete;

  // Does not leave FactoryList: a registered factory must outlive its walks.
  virtual ~ServiceFactory();
  virtual bool canCreate();
  // The service on the transport with the two route numbers, or null.
  virtual STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) = 0;
  // A service made for an incoming connection has been negotiated.
  virtual void serviceConnected(STPSpecClass *service);

  // create, when canCreate allows it; null otherwise or when create fails.
  STPSpecClass *createService(STPTransport *transport, int32_t localRN, int32_t remoteRN);

  const char *getName() const { return _name; }
  int32_t getInstanceCount() const { return _instanceCount; }
  int32_t getMaxInstances() const { return _maxInstances; }
  int32_t getRouteNumber() const { return _routeNumber; }
  bool wasServiceCreated() const { return _serviceCreated; }
  // Some factory of this process has created a service.
  static bool anyServiceCreated();

 private:
  void initFields(const char *name, int32_t maxInstances);

  int32_t _routeNumber;
  char *_name;
  int32_t _maxInstances;
  int32_t _instanceCount;  // not counted: every factory here is unlimited
  bool _serviceCreated;
};

// The registered factories in registration order. The list is created by the
// first registering factory and never freed; callers check exists() before
// using the other operations.
namespace FactoryList {
typedef UTList<ServiceFactory *>::Node Link;

bool exists();
void add(ServiceFactory *factory);
Link *first();
// The first registered factory whose name equals name exactly.
ServiceFactory *findByName(const char *name);
bool contains(const ServiceFactory *factory);
int32_t count();
// Forgets every registered factory and that any created a service, so that
// each test starts from a process without factories.
void resetForTests();
}  // namespace FactoryList

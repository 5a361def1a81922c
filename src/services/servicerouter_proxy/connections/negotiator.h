// Finishes the negotiation of served connections in idle time: a connection
// that another plugin asked for is negotiated without waiting, and each idle
// pass of the event loop looks whether it has completed or gone down.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"
#include "shared/libcxxutil/ut_list.h"

class ServiceFactory;
class ServiceRouter_Proxy;
class STPSpecClass;

class Negotiator : public Idler {
 public:
  explicit Negotiator(ServiceRouter_Proxy *proxy);
  virtual ~Negotiator();
  Negotiator(const Negotiator &) = delete;
  Negotiator &operator=(const Negotiator &) = delete;

  // Sends the negotiation; the connection waits here until it completes.
  void addConnection(STPSpecClass *service, int32_t pluginId, ServiceFactory *factory);

  void idle(IdleNotifier *notifier) override;
  bool idleWhenNested() override { return false; }

  int32_t pendingCount() const { return queue.count(); }

 private:
  struct PendingNegotiation {
    STPSpecClass *service;
    int32_t pluginId;
    ServiceFactory *factory;
  };

  ServiceRouter_Proxy *proxy;
  UTList<PendingNegotiation *> queue;
};

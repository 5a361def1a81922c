/*
 * Queues served connections whose negotiation has been sent and settles each one in a later idle
 * pass. addConnection sends and queues; idle walks the queue, leaves undecided entries in place,
 * and for the others tells the factory, updates the proxy's records and drops the creation
 * reference. The object is registered as an idler only while its queue holds something.
 */
#include "services/servicerouter_proxy/connections/negotiator.h"

#include "services/servicerouter_proxy/connections/service_connection.h"
#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_specclass.h"

Negotiator::Negotiator(ServiceRouter_Proxy *proxy) : proxy(proxy) {}

Negotiator::~Negotiator() {
  if (!queue.empty()) {
    if (IdleNotifier *notifier = IdleNotifier::getGlobalIfExists()) notifier->removeIdler(this);
  }
  for (PendingNegotiation *entry : queue) delete entry;
}

void Negotiator::addConnection(STPSpecClass *service, int32_t pluginId, ServiceFactory *factory) {
  STPStatus status;
  service->sendNegotiate(false, nullptr, &status);
  if (!status.ok()) {
    gen_warning(router_text::kFailedToNegotiate, status.text());
    return;
  }
  // Registers only on the step from empty to one entry, which pairs with the single removeIdler
  // when the queue drains or this object dies.
  if (queue.empty()) IdleNotifier::getGlobal()->addIdler(this);
  queue.append(new PendingNegotiation{service, pluginId, factory});
}

void Negotiator::idle(IdleNotifier *notifier) {
  for (UTList<PendingNegotiation *>::Node *node = queue.head(); node;) {
    PendingNegotiation *entry = node->value;
    STPSpecClass *service = entry->service;
    if (service->isConnectionDown()) {
      if (entry->factory) entry->factory->serviceConnected(service);
      proxy->deletePendingServiceConnection(service);
      service->release();  // the creation reference
      proxy->noteServedConnectionMade(false);
    } else if (service->isNegotiated()) {
      ServiceConnection *record = proxy->takePendingServiceConnection(service);
      if (entry->factory) entry->factory->serviceConnected(service);
      // Asked again after serviceConnected, whose factory code may have brought the connection
      // down. The answer is kept in a local because it is needed once more after release, which
      // may destroy the service.
      const bool down = service->isConnectionDown();
      if (record && !down) proxy->activateServiceConnection(record);
      if (record && down) delete record;
      service->release();
      proxy->noteServedConnectionMade(record && !down);
    } else {
      node = node->next;
      continue;
    }
    delete entry;
    node = queue.eraseNode(node);
  }
  if (queue.empty() && notifier) notifier->removeIdler(this);
}

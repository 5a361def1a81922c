// The proxy's service connections: asking the router for a connection to a
// named service (through the router, straight over TCP on the loopback, or
// into a service in a shared library), serving the router's requests for
// this process's services, dropping connections both ways, and the records
// kept of them.
#include <cstring>

#include "services/servicerouter_proxy/connections/direct_connect_dial.h"
#include "services/servicerouter_proxy/connections/direct_connect_listener.h"
#include "services/servicerouter_proxy/connections/negotiator.h"
#include "services/servicerouter_proxy/connections/service_connection.h"
#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/hosting/shared_object_connection.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Size handed to the transport that a direct connection's listener is opened on.
constexpr int32_t kConnectionBufferSize = 0x8000;
// Stands for "no particular plugin": connectToService sends it as the providing plugin, leaving
// the choice to the router, and an incoming request that carries it as the requester is refused.
constexpr uint32_t kNoPlugin = uint32_t(-1);

// What replyArrived needs, passed through routerWait as a bare context pointer. It only borrows
// its members and lives on the stack of awaitConnectionReply, so it is valid just for the length
// of that wait.
struct ReplyWait {
  const char *serviceName;
  uint32_t cookie;
  DirectConnect_STPSocketListener *listener;
  UTList<ConnectionReply *> *replies;
};

// Hands back the node rather than the reply, so that the caller can unlink it. Replies are
// appended as they arrive, so the oldest match wins; name and cookie must both fit, which keeps
// replies to other requests in the list.
UTList<ConnectionReply *>::Node *findReply(UTList<ConnectionReply *> *replies, const char *name, uint32_t cookie) {
  for (UTList<ConnectionReply *>::Node *n = replies->head(); n; n = n->next)
    if (n->value->answers(name, cookie)) return n;
  return nullptr;
}

// False without a listener: a connection through the router has no transport of its own, and the
// state of the router's transport is left to routerWait.
bool transportDead(DirectConnect_STPSocketListener *listener) {
  return listener && (!listener->getTransport() || listener->getTransport()->isDead());
}

// The wait ends with the reply, or when the connection's own transport dies.
bool replyArrived(ServiceRouter_Proxy *, void *context) {
  ReplyWait *wait = static_cast<ReplyWait *>(context);
  // Looks without taking the reply, as routerWait may run this test many times. A true answer
  // therefore doesn't say which of the two happened, and awaitConnectionReply searches the list
  // again.
  return findReply(wait->replies, wait->serviceName, wait->cookie) || transportDead(wait->listener);
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// awaitConnectionReply relies on this where its paths meet.
void releaseListener(DirectConnect_STPSocketListener *&listener) {
  if (listener) listener->release();
  listener = nullptr;
}

// Gives the caller a copy of its own, or null when there is no text. An earlier text would be
// overwritten without being freed, so awaitConnectionReply sets one at most once per call.
void giveError(char **errorText, const char *text) {
  if (errorText) *errorText = text ? gen_strdup(text) : nullptr;
}

// Matches by the address of the spec class, not by service name or route numbers, so two
// connections to one service stay distinct.
ServiceConnection *findRecord(UTList<ServiceConnection *> &records, STPSpecClass *specClass) {
  for (ServiceConnection *record : records)
    if (record->getSpecClass() == specClass) return record;
  return nullptr;
}

}  // namespace

// ---- requesting ----

namespace {

// Takes a cookie, opens the listener of a direct connection when asked,
// sends the request and waits for its reply.
bool requestConnection(ServiceRouter_Proxy *proxy, const char *serviceName, STPSpecClass *specClass,
                       uint32_t providingPluginId, const char *working_dir, bool local_only, bool no_reuse,
                       bool client_start, bool direct, RetryHandler *rt, bool *wasFound, bool *wasAccepted,
                       char **errorText) {
  // Turned away before a cookie is taken or a socket opened; awaitConnectionReply likewise accepts
  // no listener without a retry handler.
  if (direct && !rt) return false;
  if (!proxy->ensureConnected(rt) || !proxy->getTransport()) return false;
  // Tells apart requests for the same service name: if two requests take 7 and 8, the reply
  // carrying 8 can't end the wait of the first.
  const int32_t cookie = proxy->takeClientCookie();
  int port = -1;
  DirectConnect_STPSocketListener *listener = nullptr;
  if (direct) {
    // The listener is for the one peer the router names; nothing beyond
    // this machine has any business connecting to it.
    int fd = STPTransport::getListenSocketAndPort(&port, nullptr, true);
    // From here until the listener exists, each failure has to undo by hand what was opened so
    // far.
    if (fd < 0) return false;
    STPTransport *transport = new STPTransport(kConnectionBufferSize);
    // A failed start leaves the descriptor with this function, which closes it and drops the
    // transport; after a successful start it is not closed here.
    if (!transport->startListenOnFD(fd, nullptr)) {
      STPTransport::closeListenSocket(fd, nullptr);
      transport->release();
      return false;
    }
    // The listener needs a reference of its own to the transport, because the creating one is
    // released on the next line and the transport is read back through getTransport during the
    // wait.
    listener = new DirectConnect_STPSocketListener(transport, proxy, proxy->getLog());
    transport->release();
  }
  // The socket is already listening by now, so a peer that dials as soon as it learns the port
  // finds it open. Without a direct connection the port goes out as -1 cast to unsigned,
  // 4294967295, with the direct flag false. No status is asked for, so a failed send shows only as
  // a wait that ends without a reply.
  proxy->requestServiceConnection(serviceName, providingPluginId, working_dir, local_only, uint32_t(cookie), no_reuse,
                                  client_start, direct, uint32_t(port), false, nullptr, nullptr);
  // The listener passes to awaitConnectionReply, which releases it or gives it to the connection's
  // record on every path.
  return proxy->awaitConnectionReply(serviceName, specClass, wasFound, wasAccepted, cookie, rt, listener, errorText);
}

}  // namespace

bool ServiceRouter_Proxy::connectToService(const char *serviceName, STPSpecClass *specClass, bool *wasFound,
                                           bool *wasAccepted, RetryHandler *rt, const char *working_dir,
                                           bool local_only, bool no_reuse, bool client_start, bool direct,
                                           char **errorText) {
  // Early failures in requestConnection return before the found, accepted and error outputs are
  // touched; they are reset only once the wait for the reply begins.
  return requestConnection(this, serviceName, specClass, kNoPlugin, working_dir, local_only, no_reuse, client_start,
                           direct, rt, wasFound, wasAccepted, errorText);
}

bool ServiceRouter_Proxy::connectToServiceOnPlugin(const char *serviceName, STPSpecClass *specClass,
                                                   int32_t providingPluginId, RetryHandler *rt, bool direct,
                                                   char **errorText) {
  // Set here because requestConnection can fail before it writes either flag.
  bool found = false, accepted = false;
  const bool ok = requestConnection(this, serviceName, specClass, uint32_t(providingPluginId), nullptr, false, false,
                                    false, direct, rt, &found, &accepted, errorText);
  return ok && found && accepted;
}

bool ServiceRouter_Proxy::awaitConnectionReply(const char *serviceName, STPSpecClass *specClass, bool *wasFound,
                                               bool *wasAccepted, int32_t cookie, RetryHandler *rt,
                                               DirectConnect_STPSocketListener *listener, char **errorText) {
  if (wasFound) *wasFound = false;
  if (wasAccepted) *wasAccepted = false;
  if (errorText) *errorText = nullptr;
  if (listener && !rt) {
    releaseListener(listener);
    return false;
  }
  // The cookie is signed in the proxy and unsigned in the messages; the cast keeps its bits, so
  // the comparison holds even for a negative value.
  ReplyWait wait{serviceName, uint32_t(cookie), listener, &connectionReplies};
  // The result is ignored, because the test also ends the wait when the direct transport dies.
  // Whether a reply is in the list decides what follows.
  routerWait(rt, replyArrived, &wait, true);
  UTList<ConnectionReply *>::Node *node = findReply(&connectionReplies, serviceName, uint32_t(cookie));
  if (!node) {
    STPTransport *router = getTransport();
    // The causes are tried from the widest to the narrowest: a dead router transport is named even
    // if the direct one died too, and a timeout is what remains when nothing else explains the
    // missing reply.
    const char *cause = !router || router->isDead() ? router_text::kRouterTransportDied
                        : transportDead(listener)   ? router_text::kConnectionTransportDied
                        : isConnectionDown()        ? router_text::kConnectionMarkedDown
                                                    : router_text::kConnectionTimedOut;
    giveError(errorText, cause);
    releaseListener(listener);
    return false;
  }
  ConnectionReply *reply = node->value;
  // Unlinks the node only; the reply itself now belongs to this function and is deleted at its
  // end.
  connectionReplies.eraseNode(node);
  if (wasFound) *wasFound = reply->wasFound;
  if (wasAccepted) *wasAccepted = reply->wasAccepted;
  bool connected = false;
  // A service in a shared library counts as reachable once found, whatever the accepted flag says,
  // since it is connected inside this process and not by another plugin.
  if (reply->wasFound && (reply->wasAccepted || reply->is_shared_object)) {
    if (log) specClass->setLog(log);
    if (reply->is_shared_object) {
      // A library service is called in this process, so the socket opened for a direct peer has no
      // use.
      releaseListener(listener);
      SharedObjectConnection *so = new SharedObjectConnection();
      if (so->connect(reply->shared_object_name, serviceName, specClass)) {
        // The record takes over the library connection, and -1 is kept as plugin id because no
        // plugin provides the service.
        addServiceConnection(specClass, true, -1, false, so, nullptr);
        connected = true;
      } else {
        // A reply that names no library at all tells the caller so.
        if (!reply->shared_object_name) giveError(errorText, router_text::kNoSharedObjectName);
        gen_error("%s", router_text::kNoSharedObjectService);
        delete so;
      }
    } else {
      // Notes the route number as this process's own before the negotiation starts.
      ownRNs[int32_t(reply->localRN)] = 1;
      STPTransport *transport = getTransport();
      // Nobody came to the listener, or a process other than the announced
      // one did (its connection is closed): either way there is no direct
      // peer, the listener goes and the service talks through the router.
      if (listener && (listener->getTransport()->isListening() ||
                       !listener->acceptsAnnouncedPeer(int32_t(reply->plugin_pid))))
        releaseListener(listener);
      // A listener that is still here has the announced peer connected, so its transport replaces
      // the router's for this service.
      if (listener) transport = listener->getTransport();
      specClass->setTransport(transport, int32_t(reply->localRN), int32_t(reply->serviceRN), reply->plugin_pid);
      // When the providing service's route number is held by this same process, both ends live
      // here and the local form of negotiation is used.
      if (ownsRN(int32_t(reply->serviceRN)))
        specClass->negotiateLocal(rt);
      else
        specClass->negotiate(rt, nullptr);
      // Only a negotiated service gets a record. Otherwise the listener is released below and the
      // caller gets false, even though the found and accepted flags may be true.
      if (specClass->isNegotiated()) {
        addServiceConnection(specClass, false, int32_t(reply->plugin_id), false, nullptr, listener);
        listener = nullptr;  // the record holds it now
        connected = true;
      }
      releaseListener(listener);
    }
  } else {
    // Copies the router's text before the reply that holds it is deleted.
    giveError(errorText, reply->error_msg);
    releaseListener(listener);
  }
  delete reply;
  return connected;
}

void ServiceRouter_Proxy::msg_ConnectionReplyEvent(const char *serviceName, uint32_t localRN, bool wasFound,
                                                   bool is_shared_object, bool wasAccepted, uint32_t serviceRN,
                                                   uint32_t plugin_id, uint32_t plugin_pid,
                                                   const char *shared_object_name, uint32_t client_cookie,
                                                   const char *error_msg) {
  // Only queues the reply. The request that asked picks it up by name and cookie from within its
  // router wait, so replies may arrive in any order.
  connectionReplies.append(new ConnectionReply(serviceName, localRN, wasFound, is_shared_object, wasAccepted,
                                               serviceRN, plugin_id, plugin_pid, shared_object_name, client_cookie,
                                               error_msg));
}

// ---- serving ----

void ServiceRouter_Proxy::msg_ConnectionRequestedEvent(uint32_t requesting_plugin_id, uint32_t requesting_plugin_pid,
                                                       uint32_t serviceRN, uint32_t remoteRN,
                                                       const SRStringList &name_value_pairs, bool direct_connect,
                                                       uint32_t direct_connect_port, const char *direct_connect_addr) {
  // The router waits for an answer to every request, so the failing exits below send this refusal
  // instead of just returning.
  auto refuse = [&]() { connectionAccepted(serviceRN, remoteRN, false, false, nullptr, nullptr); };
  if (requesting_plugin_id == kNoPlugin) return refuse();
  STPTransport *transport = getTransport();
  DirectConnect_STPSocketListener *listener = nullptr;
  if (direct_connect) {
    STPTransport *direct = dialDirectPeer(direct_connect_addr, direct_connect_port, kDirectConnectLimitMs);
    if (!direct) return refuse();
    listener = new DirectConnect_STPSocketListener(direct, this, log);
    // The listener's own reference keeps the dialled transport alive after this release, which is
    // why it can still be handed to the factory below.
    direct->release();
    transport = direct;
  }
  // An unknown route number and a factory that makes no service end alike: the dialled connection
  // is let go and the request refused.
  ServiceFactory *factory = findFactoryByRN(int32_t(serviceRN));
  STPSpecClass *service = factory ? factory->createService(transport, int32_t(serviceRN), int32_t(remoteRN)) : nullptr;
  if (!service) {
    releaseListener(listener);
    return refuse();
  }
  if (log) service->setLog(log);
  service->setTraceId(requesting_plugin_pid);
  // The acceptance is queued before any negotiation, since the requesting side starts to negotiate
  // only after it has the reply.
  connectionAccepted(serviceRN, remoteRN, true, false, nullptr, nullptr);
  // Recorded as pending before the negotiation, so that a drop arriving meanwhile finds the
  // connection. It isn't counted as served yet.
  addPendingServiceConnection(service, false, int32_t(requesting_plugin_id), true, listener);
  // Names and values alternate. A last name without a value is left out: five strings give the
  // pairs 0-1 and 2-3, and the fifth is skipped. A pair with a null half is skipped too, and a
  // repeated name keeps its latest value for that plugin.
  for (int32_t i = 0; name_value_pairs.data && i + 1 < name_value_pairs.count; i += 2) {
    const char *name = name_value_pairs.data[i];
    const char *value = name_value_pairs.data[i + 1];
    if (name && value) namedValues[PluginNameKey{int32_t(requesting_plugin_id), name}] = UTString(value);
  }
  if (int32_t(requesting_plugin_id) == pluginId) {
    // A service of this very process asked: nothing to wait for.
    service->negotiateLocal(nullptr);
    // Taken out of the pending list before it joins the active one, so a record is never in both.
    // Null means the record was gone by the end of the negotiation; the connection is then neither
    // activated nor counted.
    ServiceConnection *record = takePendingServiceConnection(service);
    factory->serviceConnected(service);
    if (record) activateServiceConnection(record);
    service->release();
    noteServedConnectionMade(record != nullptr);
    return;
  }
  // With another process the negotiation takes time, so the Negotiator finishes it later and the
  // record stays pending until then.
  negotiator->addConnection(service, int32_t(requesting_plugin_id), factory);
}

// The flag records that a served connection was ever made and isn't cleared when connections end,
// while the counter follows the active ones.
void ServiceRouter_Proxy::noteServedConnectionMade(bool counted) {
  serviceConnectionMade = true;
  if (counted) ++numServedConnections;
}

// ---- dropping ----

void ServiceRouter_Proxy::msg_ConnectionDroppedEvent(uint32_t serviceRN, uint32_t remoteRN) {
  for (UTList<ServiceConnection *> *records : {&serviceConnections, &pendingServiceConnections}) {
    for (UTList<ServiceConnection *>::Node *n = records->head(); n; n = n->next) {
      STPSpecClass *spec = n->value->getSpecClass();
      // Both route numbers must match, seen from this process: serviceRN is the local end and
      // remoteRN the other, for served and requested connections alike. One service can have
      // several clients, so the local number alone would not be enough.
      if (spec->getLocalRN() != int32_t(serviceRN) || spec->getRemoteRN() != int32_t(remoteRN)) continue;
      ServiceConnection *record = n->value;
      // Unlinked before the listeners are told, so they no longer find the dying connection in the
      // records. The loop can't go on from the erased node, hence the return.
      records->eraseNode(n);
      discardServiceConnection(record, records == &serviceConnections);
      return;
    }
  }
}

// Expects a record already taken out of its list, and deletes it. wasInUse tells whether it came
// from the active list: a served connection that was still pending was never added to the count,
// so it must not be subtracted.
void ServiceRouter_Proxy::discardServiceConnection(ServiceConnection *record, bool wasInUse) {
  STPSpecClass *spec = record->getSpecClass();
  // A requested connection has a route number of its own, which goes back to the router. A served
  // one uses its factory's number, which is needed for further clients.
  if (!record->isServed())
    releaseRN(uint32_t(spec->getLocalRN()), false, nullptr, nullptr);
  else if (wasInUse)
    --numServedConnections;
  // Marked down first, so listeners already see a dead connection; the record is deleted last,
  // after they have run.
  spec->markConnectionDown();
  notifyConnectionDied(spec);
  delete record;
}

bool ServiceRouter_Proxy::closeServiceConnection(STPSpecClass *specClass, RetryHandler *rt, bool force) {
  // Unless forced, operations still pending make this return false with nothing changed, so the
  // caller can try again.
  if (!force && specClass->getPendingOps() > 0) return false;
  const int32_t localRN = specClass->getLocalRN();
  const int32_t remoteRN = specClass->getRemoteRN();
  // Read while the record still exists; after removal the answer would be false and the route
  // number would not be released.
  const bool requested = isRequestedConnection(specClass);
  specClass->markConnectionDown();
  // Sent at once, and ahead of the release, so the router hears that the connection is dropped
  // before its route number is given back.
  dropServiceConnection(uint32_t(localRN), uint32_t(remoteRN), true, rt, nullptr);
  if (requested) releaseRN(uint32_t(localRN), false, rt, nullptr);
  notifyConnectionDied(specClass);
  removeServiceConnection(specClass);
  return true;
}

// ---- records ----

void ServiceRouter_Proxy::addServiceConnection(STPSpecClass *specClass, bool isSharedObject, int32_t plugin,
                                               bool isServed, SharedObjectConnection *so,
                                               DirectConnect_STPSocketListener *listener) {
  // Adding a record leaves the served count alone; for served connections noteServedConnectionMade
  // does that separately.
  serviceConnections.append(new ServiceConnection(specClass, isSharedObject, plugin, isServed, so, listener));
}

void ServiceRouter_Proxy::addPendingServiceConnection(STPSpecClass *specClass, bool isSharedObject, int32_t plugin,
                                                      bool isServed, DirectConnect_STPSocketListener *listener) {
  pendingServiceConnections.append(new ServiceConnection(specClass, isSharedObject, plugin, isServed, nullptr, listener));
}

// The record must already be out of the pending list, as takePendingServiceConnection leaves it.
void ServiceRouter_Proxy::activateServiceConnection(ServiceConnection *record) { serviceConnections.append(record); }

// The record returned belongs to the caller, who activates or deletes it; null when the service
// isn't pending.
ServiceConnection *ServiceRouter_Proxy::takePendingServiceConnection(STPSpecClass *specClass) {
  ServiceConnection *record = findRecord(pendingServiceConnections, specClass);
  if (record) pendingServiceConnections.removeValue(record);
  return record;
}

void ServiceRouter_Proxy::deletePendingServiceConnection(STPSpecClass *specClass) {
  // Does nothing when there is no such record, as deleting null is allowed.
  delete takePendingServiceConnection(specClass);
}

void ServiceRouter_Proxy::removeServiceConnection(STPSpecClass *specClass) {
  // Searches only the active list, which is why a served record found here can be subtracted from
  // the count without a further check.
  ServiceConnection *record = findRecord(serviceConnections, specClass);
  if (!record) return;
  serviceConnections.removeValue(record);
  if (record->isServed()) --numServedConnections;
  delete record;
}

// False for a served connection and also for one without a record, so false alone doesn't prove
// that it is served.
bool ServiceRouter_Proxy::isRequestedConnection(STPSpecClass *specClass) {
  ServiceConnection *record = findRecord(serviceConnections, specClass);
  if (!record) record = findRecord(pendingServiceConnections, specClass);
  return record && !record->isServed();
}

// Active connections come before pending ones, each in the order they were added; with several
// connections to one plugin the first is given.
STPSpecClass *ServiceRouter_Proxy::findSpecClassByPluginId(int32_t plugin) {
  for (UTList<ServiceConnection *> *records : {&serviceConnections, &pendingServiceConnections})
    for (ServiceConnection *record : *records)
      if (record->getPluginId() == plugin) return record->getSpecClass();
  return nullptr;
}

// The answer -1 has two meanings: no record was found, or the service lives in a shared library
// and was recorded without a plugin.
int32_t ServiceRouter_Proxy::getPluginIdOfConnection(STPSpecClass *specClass) {
  ServiceConnection *record = findRecord(serviceConnections, specClass);
  if (!record) record = findRecord(pendingServiceConnections, specClass);
  return record ? record->getPluginId() : -1;
}

// The proxy once a transport to the router exists: negotiation, the plugin
// id, registration of the services, route numbers and the small queries on
// the router state, with the router wait they share.
#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_context.h"
#include "shared/stp_transport/stp_socketlistener.h"
#include "shared/stp_transport/stp_transport.h"

// Takes a proxy from a connected transport to one the router can use, and answers small queries
// afterwards. connectToRouter puts the transport in place; initializeWithRouter then negotiates,
// waits for the plugin id and sends environment, start cookie, working directory and service names
// in that order. Route numbers come back through msg_RNBlockReservedEvent, which pairs them with
// factoriesAwaitingRN by position, so that queue must keep the order in which the names were sent.
// forgetRouter undoes this state so that the next router can be met from the beginning.
ZOL_KSWITCH(DelaySvcRouterEnvVarPassing, "DelaySvcRouterEnvVarPassing", 1);

namespace {

constexpr int32_t kRouterBufferSize = 0x8000;
constexpr int kServiceStepMs = 10000;

}  // namespace

// Returns true only when found holds. Without a handler from the caller or the proxy, the
// transport is serviced directly and the loop ends only on success or a lost connection.
bool ServiceRouter_Proxy::routerWait(RetryHandler *rt, WaitTest found, void *context, bool checkConnection) {
  STPMessageDepthScope depth(true);
  STP_RetryCondition condition(this);
  RetryHandler *handler = rt ? rt : getRetryHandler();
  if (handler) {
    handler->startOp();
    handler->installRetryCondition(&condition);
  }
  bool done = false;
  for (;;) {
    if (handler) {
      handler->waitOp();
    } else if (STPTransport *t = getTransport()) {
      t->serviceOnce(kServiceStepMs, nullptr);
    }
    // Tested before the connection checks, so an answer that arrives together with the close still
    // counts.
    if (found(this, context)) {
      done = true;
      break;
    }
    STPTransport *t = getTransport();
    if (!t || t->isDead()) break;
    if (checkConnection && isConnectionDown()) break;
    if (handler && !handler->retryOp()) break;
  }
  if (handler) {
    // The condition lives in this stack frame, so the handler must let go of it before the return.
    handler->removeRetryCondition(&condition);
    handler->endOp();
  }
  return done;
}

bool ServiceRouter_Proxy::connectToRouter(const char *host, int32_t port, int32_t traceId) {
  STPTransport *transport = new STPTransport(kRouterBufferSize);
  STPSocketListener *listener = new STPSocketListener(transport);
  // The new connection is made before the old one is dropped, so a failed connect leaves the
  // present router connection as it was.
  if (!transport->connect(host, port, nullptr)) {
    delete listener;
    transport->release();
    return false;
  }
  // A router connection held until now goes: the new router is met anew.
  dropRouterTransport(true);
  routerListener = listener;
  setTransport(transport, 2, 1, uint32_t(traceId));
  // The endpoint and the listener hold their own references.
  transport->release();
  return true;
}

bool ServiceRouter_Proxy::launchRouter(RetryHandler *, bool) {
  gen_error("%s", router_text::kNoLaunchRouter);
  return false;
}

bool ServiceRouter_Proxy::initializeWithRouter(bool persistentPlugin, RetryHandler *rt) {
  STPStatus status;
  if (log) STPSpecClass::setLog(log);
  negotiate(rt, &status);
  if (!status.ok()) {
    gen_warning(router_text::kNegotiationFailed, status.text());
    return false;
  }
  // A set-up that fails from here on leaves the connection negotiated with
  // what it has sent; the one who set it up decides whether it goes.
  negotiated = true;
  if (!waitForPluginId(rt)) return false;

  // Sent only now because the plugin id has arrived. The loop leaves the pairs in
  // delayedEnvironment, so another initialization sends them again.
  if (gen_switch_get(&DelaySvcRouterEnvVarPassing)) {
    for (auto *n = delayedEnvironment.first(); n != delayedEnvironment.end(); n = n->next)
      send_SetEnvironmentVariable(n->key, n->value, false, rt, nullptr);
  }
  if (hasClientStartCookie) {
    startPluginEvent(uint32_t(clientStartCookie), true, "", false, rt, &status);
    if (!status.ok()) {
      gen_error("%s", router_text::kNoStartCookie);
      return false;
    }
  }
  // Skipped only for a plugin the router launched without a start cookie; with a cookie, or when
  // not launched by the router, the directory is sent.
  if (!(launchedByRouter && !hasClientStartCookie)) {
    setWorkingDir(gen_getcwd(), false, rt, &status);
    if (!status.ok()) {
      gen_error("%s", router_text::kNoWorkingDir);
      return false;
    }
  }

  const int32_t listed = FactoryList::exists() ? FactoryList::count() : 0;
  if (listed + pendingFactories.count() > 0) {
    UTList<const char *> names;
    // Every factory named waits for its route number, in the order named.
    for (FactoryList::Link *l = FactoryList::exists() ? FactoryList::first() : nullptr; l; l = l->next) {
      names.append(l->value->getName());
      factoriesAwaitingRN.append(l->value);
    }
    for (auto *n = pendingFactories.head(); n; n = n->next) {
      names.append(n->value->getName());
      factoriesAwaitingRN.append(n->value);
    }
    // The pending factories now wait in factoriesAwaitingRN; left here as well, they would be
    // named twice. forgetRouter moves them back if the router is lost.
    pendingFactories.clear();
    SRStringList nameList;
    UTList<const char *>::Node *n = names.head();
    const char **texts = static_cast<const char **>(gen_alloc_hook(size_t(names.count()), sizeof(char *)));
    for (int32_t i = 0; n; n = n->next) texts[i++] = n->value;
    nameList.assign(texts, names.count());
    gen_free_hook(texts);
    registerServiceList(nameList, false, rt, &status);
    if (!status.ok()) {
      gen_error("%s", router_text::kNoServiceList);
      return false;
    }
  }
  if (debugPluginName || debugger || debuggerOpts || debugFormat.count > 0)
    debugPlugin(debugPluginName, !stopDebug, debugger, debuggerOpts, debugFormat, false, nullptr, nullptr);

  if (persistentPlugin) return true;
  // negotiated is already true here, so this really sends the message instead of only noting the
  // value.
  return setPersistent(false, rt, &status);
}

// An id of -1 means none has arrived. The field is read again after the wait, so the result
// depends on the id and not on why the wait ended.
bool ServiceRouter_Proxy::waitForPluginId(RetryHandler *rt) {
  if (pluginId != -1) return true;
  routerWait(
      rt, [](ServiceRouter_Proxy *p, void *) { return p->pluginId != -1; }, nullptr, true);
  return pluginId != -1;
}

// Before negotiation the factory is only queued, and true may mean no more than that: a proxy not
// yet started does not connect here. After negotiation the name is sent at once, and the factory
// joins the waiting queue only if that succeeded.
bool ServiceRouter_Proxy::registerServiceFactory(ServiceFactory *factory, RetryHandler *rt) {
  connectAtStartup = true;
  if (!negotiated) {
    pendingFactories.append(factory);
    return started ? connectOrLaunch(rt) : true;
  }
  SRStringList names;
  const char *name = factory->getName();
  names.assign(&name, 1);
  STPStatus status;
  registerServiceList(names, false, rt, &status);
  if (!status.ok()) return false;
  factoriesAwaitingRN.append(factory);
  return true;
}

void ServiceRouter_Proxy::msg_PluginId(uint32_t plugin_id) {
  pluginId = int32_t(plugin_id);
  // The origin takes the low 16 bits: plugin id 0x10007 stays whole in pluginId but gives origin
  // 7.
  STPTransport::setTransactionOrigin(uint16_t(plugin_id));
}

// With factories A and B waiting and numbers 100, 101 and 102 arriving, A gets 100, B gets 101,
// and 102 becomes a spare that is not yet entered in ownRNs.
void ServiceRouter_Proxy::msg_RNBlockReservedEvent(const SRUInt32Array &rn_list) {
  if (rn_list.count <= 0) return;
  int32_t i = 0;
  for (; i < rn_list.count && !factoriesAwaitingRN.empty(); ++i) {
    const int32_t rn = int32_t(rn_list.data[i]);
    factoriesByRN[rn] = factoriesAwaitingRN.head()->value;
    ownRNs[rn] = 1;
    factoriesAwaitingRN.eraseNode(factoriesAwaitingRN.head());
  }
  for (; i < rn_list.count; ++i) spareRNs.append(int(rn_list.data[i]));
}

void ServiceRouter_Proxy::forgetRouter() {
  forgetPeer();
  negotiated = false;
  pluginId = -1;
  // The route numbers were the old router's. The factories named to it are
  // named to the next one: those of the FactoryList are anyway, the others
  // wait as if just offered, ahead of any offered since.
  UTList<ServiceFactory *> named;
  for (auto *n = factoriesByRN.first(); n != factoriesByRN.end(); n = n->next) named.append(n->value);
  for (ServiceFactory *factory : factoriesAwaitingRN) named.append(factory);
  // Walking backwards while prepending keeps the order: named A, B with C already pending gives A,
  // B, C.
  for (auto *n = named.tail(); n; n = n->prev)
    if (!FactoryList::contains(n->value)) pendingFactories.prepend(n->value);
  factoriesByRN.clear();
  factoriesAwaitingRN.clear();
  ownRNs.clear();
  spareRNs.clear();
}

ServiceFactory *ServiceRouter_Proxy::findFactoryByRN(int32_t rn) {
  auto *n = factoriesByRN.find(rn);
  return n ? n->value : nullptr;
}

bool ServiceRouter_Proxy::ownsRN(int32_t rn) { return ownRNs.find(rn) != nullptr; }

// Our own record goes first, whatever becomes of the message. A number not found in ownRNs is
// still sent to the router.
void ServiceRouter_Proxy::releaseRN(uint32_t rn, bool sendNow, RetryHandler *rt, STPStatus *status) {
  if (auto *n = ownRNs.find(int32_t(rn))) ownRNs.eraseNode(n);
  send_ReleaseRN(rn, sendNow, rt, status);
}

// Before negotiation the value is only stored: the result is true, nothing is sent and status is
// left untouched.
bool ServiceRouter_Proxy::setPersistent(bool value, RetryHandler *rt, STPStatus *status) {
  persistent = value;
  if (!negotiated) return true;
  STPStatus own;
  STPStatus *st = status ? status : &own;
  persistentService(value, false, rt, st);
  return st->ok();
}

// Returns -1 on failure and then leaves numTotal unwritten.
int32_t ServiceRouter_Proxy::getNumPersistentServices(RetryHandler *rt, int32_t *numTotal) {
  uint32_t numPersistent = 0, total = 0;
  STPStatus status;
  numPersistentServices(&numPersistent, &total, rt, &status);
  if (!status.ok()) return -1;
  if (numTotal) *numTotal = int32_t(total);
  return int32_t(numPersistent);
}

bool ServiceRouter_Proxy::getConnectedPluginInfo(RetryHandler *rt, ConnectedPluginInfoList *list) {
  if (!list) return false;
  STPStatus status;
  send_GetConnectedPluginInfo(list, rt, &status);
  return status.ok();
}

// Asks the router only while no location is known. The host handed out is the proxy's own string,
// so the caller must not free it.
bool ServiceRouter_Proxy::getRouterLocation(const char **host, int32_t *port, RetryHandler *rt) {
  if (!routerHost) {
    if (!ensureConnected(rt)) return false;
    send_RequestLocation(false, rt, nullptr);
    routerWait(
        rt, [](ServiceRouter_Proxy *p, void *) { return p->routerHost != nullptr; }, nullptr, false);
    if (!routerHost) return false;
  }
  *host = routerHost;
  *port = routerPort;
  return true;
}

void ServiceRouter_Proxy::msg_LocationEvent(const char *hostname, uint32_t port) {
  if (routerHost) return;
  // A null name is stored as an empty string, because a non-null routerHost is what ends the wait
  // in getRouterLocation.
  routerHost = gen_strdup(hostname ? hostname : "");
  routerPort = int32_t(port);
}

// A proxy that has not negotiated counts as alive even without a transport; use hasLiveTransport
// to ask about the transport itself.
bool ServiceRouter_Proxy::isAlive() {
  if (!negotiated) return true;
  STPTransport *t = getTransport();
  return t && !t->isDead() && !isConnectionDown();
}

bool ServiceRouter_Proxy::hasLiveTransport() const { return getTransport() && !getTransport()->isDead(); }

// Not a plain getter: it may set up the connection first, and gives null if that fails.
STPTransport *ServiceRouter_Proxy::getRouterTransport() { return ensureConnected(nullptr) ? getTransport() : nullptr; }

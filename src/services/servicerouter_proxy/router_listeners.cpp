#include "services/servicerouter_proxy/router_listeners.h"

#include "shared/stp_transport/stp_specclass.h"

ConnectionDiedListener::ConnectionDiedListener() {}

ConnectionDiedListener::ConnectionDiedListener(STPSpecClass *watched) : watched(watched) {
  if (watched) watched->addRef();
}

ConnectionDiedListener::~ConnectionDiedListener() {
  if (watched) watched->release();
}

void ConnectionDiedListener::connectionDied(STPSpecClass *) {}

bool ConnectionDiedListener::removeWhenDied() { return false; }

void notifyConnectionDiedListeners(UTList<ConnectionDiedListener *> &listeners, STPSpecClass *spec_class) {
  // A listener may add or remove listeners while it is told (itself too,
  // and delete what it removed): the pass runs over the list as it stood,
  // tells only those still registered when their turn comes, and asks a
  // listener about its removal only while it is still registered.
  UTList<ConnectionDiedListener *> told(listeners);
  UTList<ConnectionDiedListener *> leaving;
  for (ConnectionDiedListener *listener : told) {
    if (!listeners.find(listener)) continue;
    listener->connectionDied(spec_class);
    if (!listeners.find(listener)) continue;
    if (spec_class && listener->getSpecClass() == spec_class && listener->removeWhenDied()) leaving.append(listener);
  }
  for (ConnectionDiedListener *listener : leaving) listeners.eraseFirst(listener);
}

void notifyProxyShutdownListeners(UTList<SRProxyShutdownListener *> &listeners, ServiceRouter_Proxy *proxy) {
  // As above: a listener removed by another during the pass is not told,
  // and the list is emptied only once everyone has been.
  UTList<SRProxyShutdownListener *> told(listeners);
  for (SRProxyShutdownListener *listener : told)
    if (listeners.find(listener)) listener->proxyShutdown(proxy);
  listeners.clear();
}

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
  // A listener may add or remove listeners while it is told; the pass runs
  // over the list as it stood.
  UTList<ConnectionDiedListener *> told(listeners);
  UTList<ConnectionDiedListener *> leaving;
  for (ConnectionDiedListener *listener : told) {
    if (!listeners.find(listener)) continue;
    listener->connectionDied(spec_class);
    if (spec_class && listener->getSpecClass() == spec_class && listener->removeWhenDied()) leaving.append(listener);
  }
  for (ConnectionDiedListener *listener : leaving) listeners.eraseFirst(listener);
}

void notifyProxyShutdownListeners(UTList<SRProxyShutdownListener *> &listeners, ServiceRouter_Proxy *proxy) {
  UTList<SRProxyShutdownListener *> told(listeners);
  listeners.clear();
  for (SRProxyShutdownListener *listener : told) listener->proxyShutdown(proxy);
}

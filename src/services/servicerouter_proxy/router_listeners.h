// The two kinds of listener the router proxy tells of endings: of one of its
// service connections, and of its own orderly shut-down. Programs derive
// from them; the proxy never deletes one.
#pragma once

#include "shared/libcxxutil/ut_list.h"

class STPSpecClass;
class ServiceRouter_Proxy;

class ConnectionDiedListener {
 public:
  ConnectionDiedListener();
  // Holds a reference on the watched endpoint while it lives.
  explicit ConnectionDiedListener(STPSpecClass *watched);
  virtual ~ConnectionDiedListener();
  ConnectionDiedListener(const ConnectionDiedListener &) = delete;
  ConnectionDiedListener &operator=(const ConnectionDiedListener &) = delete;

  virtual void connectionDied(STPSpecClass *spec_class);
  // Asked only when the watched endpoint is the one that died.
  virtual bool removeWhenDied();

  STPSpecClass *getSpecClass() const { return watched; }

 private:
  STPSpecClass *watched = nullptr;
};

class SRProxyShutdownListener {
 public:
  SRProxyShutdownListener() {}
  explicit SRProxyShutdownListener(void *data) : data(data) {}
  virtual ~SRProxyShutdownListener() {}

  virtual void proxyShutdown(ServiceRouter_Proxy *proxy) = 0;

  void *getData() const { return data; }

 private:
  void *data = nullptr;
};

// Tells every listener, in order, that the endpoint's connection ended;
// then unlinks those that watch it and ask to be removed. A listener that
// left the list meanwhile (it may have been deleted) is not touched.
void notifyConnectionDiedListeners(UTList<ConnectionDiedListener *> &listeners, STPSpecClass *spec_class);
// Tells every listener of the proxy's shut-down that is still registered
// when its turn comes, in order, then empties the list.
void notifyProxyShutdownListeners(UTList<SRProxyShutdownListener *> &listeners, ServiceRouter_Proxy *proxy);

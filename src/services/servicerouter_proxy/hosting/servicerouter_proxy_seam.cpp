#include "services/servicerouter_proxy/hosting/servicerouter_proxy_seam.h"

#include "services/servicerouter_proxy/servicerouter_proxy.h"

// Construction contacts nobody: the proxy of a loaded library is never
// started, so no socket is opened on this road.
void ensureGlobalRouterProxy() {
  if (!globalProxy) globalProxy = new ServiceRouter_Proxy();
}

void offerFactoryToProxy(ServiceRouter_Proxy *proxy, ServiceFactory *factory) {
  if (proxy) proxy->registerServiceFactory(factory, nullptr);
}

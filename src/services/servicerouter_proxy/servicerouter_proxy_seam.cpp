#include "services/servicerouter_proxy/servicerouter_proxy_seam.h"

// The router proxy does not exist in this build yet: a proxy that is never
// started has nothing to do, so creating it is a no-op for now.
void ensureGlobalRouterProxy() {}

void offerFactoryToProxy(ServiceRouter_Proxy *, ServiceFactory *) {}

// The two places where the service factories meet the process-wide router
// proxy: the first factory constructed creates the proxy (which contacts
// nobody until it is started), and a factory made for one given proxy is
// offered to it directly.
#pragma once

class ServiceFactory;
class ServiceRouter_Proxy;

// Makes sure the process-wide router proxy exists (creating it when none
// does). Called by every factory constructor that registers in the list.
void ensureGlobalRouterProxy();

// Offers a factory to one given proxy instead of the process-wide list.
void offerFactoryToProxy(ServiceRouter_Proxy *proxy, ServiceFactory *factory);

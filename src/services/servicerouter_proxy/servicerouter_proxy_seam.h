// The two places where the service factories meet the process-wide router
// proxy. The proxy is constructed by the first factory and never started by
// this library; until the proxy itself is built these do nothing.
#pragma once

class ServiceFactory;
class ServiceRouter_Proxy;

// Makes sure the process-wide router proxy exists (creating it when none
// does). Called by every factory constructor that registers in the list.
void ensureGlobalRouterProxy();

// Offers a factory to one given proxy instead of the process-wide list.
void offerFactoryToProxy(ServiceRouter_Proxy *proxy, ServiceFactory *factory);

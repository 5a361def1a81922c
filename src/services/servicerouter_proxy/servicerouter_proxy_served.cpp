// The proxy's side of what it serves to others: incoming connection
// requests, replies to its own requests, plugins it starts, names asked of
// it, logging and shut-down events. Until the code for service connections
// and plugins joins the proxy, these events are received and left alone;
// the shut-down listeners are told as disconnect asks.
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "services/servicerouter_proxy/servicerouter_plugin_impl.h"
#include "shared/genout.h"

using P = ServiceRouter_Proxy;

void P::msg_RequestLogDump(const char *reason, bool trace, const char *trace_filename, const char *, uint64_t) {
  if (trace) logDumpHook(reason, trace_filename);
}
void P::msg_ConnectionRequestedEvent(uint32_t, uint32_t, uint32_t, uint32_t, const SRStringList &, bool, uint32_t,
                                     const char *) {}
void P::msg_ConnectionDroppedEvent(uint32_t, uint32_t) {}
void P::msg_ConnectionReplyEvent(const char *, uint32_t, bool, bool, bool, uint32_t, uint32_t, uint32_t,
                                 const char *, uint32_t, const char *) {}
void P::msg_PluginIdForServiceReplyEvent(uint32_t, const char *, uint32_t, bool) {}
void P::msg_PluginConnectedEvent(uint32_t, uint32_t, const char *) {}
void P::msg_ForwardedRequestValueOfNameOnPlugin(uint32_t, uint32_t, const char *) {}
void P::msg_ValueOfNameOnPluginEvent(uint32_t, const char *, const char *) {}
void P::msg_StartPlugin(const SRStringList &, uint32_t, const char *, const SRStringList &) {}
void P::msg_StartLogging(bool) {}
void P::msg_ShutdownNowEvent(const char *) { gen_exit(0); }

void P::notifyShutdownListeners() {
  shutdownListeners.clear();
  shutDownInOrder = true;
}

void P::releaseServedState() {
  serviceConnections.clear();
  pendingServiceConnections.clear();
  nameValueResolvers.clear();
  connectionDiedListeners.clear();
  shutdownListeners.clear();
  launchedPlugins.clear();
}

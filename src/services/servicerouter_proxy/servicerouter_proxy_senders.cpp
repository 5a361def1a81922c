// The proxy's virtual senders: every message the proxy sends leaves through
// one of these, so that a subclass can watch or replace the traffic.
#include <vector>

#include "services/servicerouter_proxy/name_value_resolver.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"

// Forwards each request to the matching send_ function, mostly with the arguments unchanged.
// requestServiceConnection adds the name and value pairs of the resolvers, and
// valueOfNameOnPluginResponse fixes the sending options itself. No proxy state is changed here, so
// bookkeeping such as negotiated or factoriesAwaitingRN stays with the callers. The router half
// calls some send_ functions directly, for instance send_ReleaseRN and
// send_SetEnvironmentVariable, and an override of these methods does not see those messages.
void ServiceRouter_Proxy::debugPlugin(const char *plugin_name, bool do_debug, const char *dbg, const char *opts,
                                      const SRStringList &format, bool sendNow, RetryHandler *rt, STPStatus *status) {
  send_DebugPlugin(plugin_name, do_debug, dbg, opts, format, sendNow, rt, status);
}
void ServiceRouter_Proxy::requestPluginConnect(const char *host, uint32_t port, uint32_t cookie, bool sendNow,
                                               RetryHandler *rt, STPStatus *status) {
  send_RequestPluginConnect(host, port, cookie, sendNow, rt, status);
}
void ServiceRouter_Proxy::requestPluginIdForService(uint32_t cookie, const char *serviceName, const char *working_dir,
                                                    bool startup_if_not_running, bool sendNow, RetryHandler *rt,
                                                    STPStatus *status) {
  send_RequestPluginIdForService(cookie, serviceName, working_dir, startup_if_not_running, sendNow, rt, status);
}
void ServiceRouter_Proxy::requestServiceRouterDisconnect(bool sendNow, RetryHandler *rt, STPStatus *status) {
  send_RequestServiceRouterDisconnect(sendNow, rt, status);
}
// Every request tells the serving plugin the pairs of the resolvers that
// pass theirs on, newest first.
void ServiceRouter_Proxy::requestServiceConnection(const char *serviceName, uint32_t providingPluginID,
                                                   const char *working_dir, bool local_only, uint32_t client_cookie,
                                                   bool no_reuse, bool client_start, bool direct_connect,
                                                   uint32_t direct_connect_port, bool sendNow, RetryHandler *rt,
                                                   STPStatus *status) {
  // A flat list, each name followed by its value: two resolvers that pass on give four texts, so
  // both pushes must stay together.
  std::vector<const char *> texts;
  for (NameValueResolver *resolver : nameValueResolvers) {
    if (!resolver->passOn()) continue;
    texts.push_back(resolver->getName());
    texts.push_back(resolver->resolve(resolver->getName()));
  }
  SRStringList pairs;
  // With no resolver passing on, the count is 0 and data() may be null.
  pairs.assign(texts.data(), int32_t(texts.size()));
  send_RequestServiceConnection(serviceName, providingPluginID, pairs, working_dir, local_only, client_cookie,
                                no_reuse, client_start, direct_connect, direct_connect_port, sendNow, rt, status);
}
void ServiceRouter_Proxy::dropServiceConnection(uint32_t localRN, uint32_t serviceRN, bool sendNow, RetryHandler *rt,
                                                STPStatus *status) {
  send_DropServiceConnection(localRN, serviceRN, sendNow, rt, status);
}
void ServiceRouter_Proxy::connectionAccepted(uint32_t serviceRN, uint32_t remoteRN, bool accept, bool sendNow,
                                             RetryHandler *rt, STPStatus *status) {
  send_ConnectionAcceptedEvent(serviceRN, remoteRN, accept, sendNow, rt, status);
}
void ServiceRouter_Proxy::startPluginEvent(uint32_t cookie, bool success, const char *error_message, bool sendNow,
                                           RetryHandler *rt, STPStatus *status) {
  send_StartPluginEvent(cookie, success, error_message, sendNow, rt, status);
}
void ServiceRouter_Proxy::setWorkingDir(const char *working_dir, bool sendNow, RetryHandler *rt, STPStatus *status) {
  send_SetWorkingDir(working_dir, sendNow, rt, status);
}
// Only sends. setPersistent also records the value in the proxy, so calling this directly leaves
// that record as it was.
void ServiceRouter_Proxy::persistentService(bool value, bool sendNow, RetryHandler *rt, STPStatus *status) {
  send_PersistentService(value, sendNow, rt, status);
}
// The counts come back through the two pointers; getNumPersistentServices reads them only when
// status is ok.
void ServiceRouter_Proxy::numPersistentServices(uint32_t *num_persistent, uint32_t *num_total, RetryHandler *rt,
                                                STPStatus *status) {
  send_NumPersistentServices(num_persistent, num_total, rt, status);
}
// Numbers that reach msg_RNBlockReservedEvent go to waiting factories first, and only the rest
// become spares.
void ServiceRouter_Proxy::reserveRNBlock(uint32_t count, bool sendNow, RetryHandler *rt, STPStatus *status) {
  send_ReserveRNBlock(count, sendNow, rt, status);
}
// The order of the names matters, since route numbers are later matched to the waiting factories
// by position. An override must report through status: registerServiceFactory queues its factory
// only when that is ok.
void ServiceRouter_Proxy::registerServiceList(const SRStringList &name_list, bool sendNow, RetryHandler *rt,
                                              STPStatus *status) {
  send_RegisterServiceList(name_list, sendNow, rt, status);
}
// The value does not come back from this call but through msg_ValueOfNameOnPluginEvent, which an
// override may even invoke before returning.
void ServiceRouter_Proxy::requestValueOfNameOnPlugin(uint32_t plugin_id, const char *name, bool sendNow,
                                                     RetryHandler *rt, STPStatus *status) {
  send_RequestValueOfNameOnPlugin(plugin_id, name, sendNow, rt, status);
}
void ServiceRouter_Proxy::valueOfNameOnPluginResponse(uint32_t requesting_plugin_id, uint32_t plugin_id,
                                                      const char *name, const char *value) {
  // Sent at once with neither handler nor status, so the caller does not learn of a failed send.
  send_ValueOfNameOnPluginResponseEvent(requesting_plugin_id, plugin_id, name, value, true, nullptr, nullptr);
}

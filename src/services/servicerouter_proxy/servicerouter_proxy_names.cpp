// The proxy's named values and environment: the resolvers that publish this
// process's names (its working directory above all), the cache of values
// learned of other plugins, the paths resolved against a peer's directory,
// and the variables set in and read from the router. Also what the proxy
// holds for these and for its connections, set up and let go with it.
#include <cstring>

#include "services/servicerouter_proxy/connections/negotiator.h"
#include "services/servicerouter_proxy/connections/service_connection.h"
#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/gen_switch.h"
#include "shared/gen_url.h"

// The switch is read on each call of setEnvironmentVariable, so turning it affects later calls
// only.
extern KSwitch DelaySvcRouterEnvVarPassing;

namespace {

constexpr char kWorkingDirName[] = "cwd";

// Both pointers are borrowed for the length of one wait: the map belongs to the proxy and the key
// lives in the frame of getValueOfNameOnPlugin.
struct ValueWait {
  std::map<PluginNameKey, UTString> *replies;
  const PluginNameKey *key;
};

// The cached text, or null for a null answer.
const char *valueText(const UTString &value) { return value.isNull() ? nullptr : value.c_str(); }

// Looks for the presence of a reply, not for a text in it, so a null answer ends the wait as well.
bool valueArrived(ServiceRouter_Proxy *, void *context) {
  ValueWait *wait = static_cast<ValueWait *>(context);
  return wait->replies->count(*wait->key) != 0;
}

}  // namespace

// The proxy takes the resolver over: releaseServedState deletes each one in the list, so it must
// come from new and be added once only.
void ServiceRouter_Proxy::addNameValueResolver(NameValueResolver *resolver) { nameValueResolvers.prepend(resolver); }

int32_t ServiceRouter_Proxy::countPassedOnResolvers() const {
  int32_t count = 0;
  for (NameValueResolver *resolver : nameValueResolvers)
    if (resolver->passOn()) ++count;
  return count;
}

void ServiceRouter_Proxy::msg_ForwardedRequestValueOfNameOnPlugin(uint32_t requesting_plugin_id, uint32_t my_plugin_id,
                                                                  const char *name) {
  // The list is newest first: of several resolvers of one name, the one
  // added first answers.
  const char *value = nullptr;
  for (NameValueResolver *resolver : nameValueResolvers) {
    if (resolver->matches(name)) value = resolver->resolve(name);
  }
  // A name that no resolver matches is answered too, with null. The asking side waits for a reply
  // to arrive, whatever it holds.
  valueOfNameOnPluginResponse(requesting_plugin_id, my_plugin_id, name, value);
}

void ServiceRouter_Proxy::msg_ValueOfNameOnPluginEvent(uint32_t plugin_id, const char *name, const char *value) {
  PluginNameKey key{int32_t(plugin_id), name};
  // The two maps have different lives: namedValues is the lasting cache, while an entry of
  // valueOfNameReplies only tells a waiter that its answer came. An event nobody waits for still
  // refreshes the cache.
  namedValues[key] = UTString(value);
  valueOfNameReplies[key] = UTString(value);
}

// The text returned belongs to namedValues, so the caller must not free it, and should copy it if
// it has to last beyond the next event for the same name. Null means a null answer, a failed
// request or a wait that ended without a reply.
const char *ServiceRouter_Proxy::getValueOfNameOnPlugin(int32_t plugin, const char *name, RetryHandler *rt) {
  PluginNameKey key{plugin, name};
  auto cached = namedValues.find(key);
  // A null answer is cached like any other, so the router is not asked twice for a name the plugin
  // has no value for.
  if (cached != namedValues.end()) return valueText(cached->second);
  STPStatus status;
  requestValueOfNameOnPlugin(uint32_t(plugin), name, false, rt, &status);
  if (!status.ok()) return nullptr;
  ValueWait wait{&valueOfNameReplies, &key};
  routerWait(rt, valueArrived, &wait, true);
  // The marker goes at once; left behind, it would end a later wait for this key before its answer
  // came.
  valueOfNameReplies.erase(key);
  // The value was stored by msg_ValueOfNameOnPluginEvent during the wait, so the earlier iterator
  // is of no use. Without an answer nothing is cached and the next call asks again.
  cached = namedValues.find(key);
  return cached != namedValues.end() ? valueText(cached->second) : nullptr;
}

const char *ServiceRouter_Proxy::getPluginWorkingDir(int32_t plugin, RetryHandler *rt) {
  return getValueOfNameOnPlugin(plugin, kWorkingDirName, rt);
}

// The caller owns the string returned. Absolute paths, plugin -1 and plugins whose directory
// cannot be learned all end at gen_abspath, which knows nothing of the peer.
char *ServiceRouter_Proxy::resolvePluginPath(int32_t plugin, const char *path, RetryHandler *rt) {
  if (!path) return nullptr;
  if (gen_isurl(path)) return gen_strdup(path);
  if (!gen_isabspath(path) && plugin != -1 && globalProxy) {
    if (const char *dir = globalProxy->getPluginWorkingDir(plugin, rt)) {
      char *resolved = gen_pathresolve(dir, path);
      if (resolved) gen_normpath(resolved);
      return resolved;
    }
  }
  return gen_abspath(path);
}

char *ServiceRouter_Proxy::resolveConnectionPath(STPSpecClass *specClass, const char *path, RetryHandler *rt) {
  if (path && !gen_isurl(path)) {
    const int32_t plugin = getPluginIdOfConnection(specClass);
    // A relative path on this connection is meant from the directory of the plugin at its other
    // end, not from this process's own.
    if (plugin != -1) return resolvePluginPath(plugin, path, rt);
  }
  return gen_strdup(path);
}

void ServiceRouter_Proxy::setEnvironmentVariable(const char *name, const char *value) {
  // With the switch on, variables set before the negotiation is done are put aside instead of
  // sent; with it off, they go to the router at once.
  if (gen_switch_get(&DelaySvcRouterEnvVarPassing) && !negotiated) {
    setDelayedEnvironment(name, value);
    return;
  }
  send_SetEnvironmentVariable(name, value, false, nullptr, nullptr);
}

char *ServiceRouter_Proxy::getEnvironmentVariable(const char *name) {
  char *value = nullptr;
  send_GetEnvironmentVariable(name, &value, nullptr, nullptr);
  return value;
}

void ServiceRouter_Proxy::setUpServedState() {
  negotiator = new Negotiator(this);
  // The directory is read once, here, so a later change of directory in this process does not
  // alter what this resolver was given.
  addNameValueResolver(new NameValueResolver(true, kWorkingDirName, gen_getcwd()));
}

void ServiceRouter_Proxy::releaseServedState() {
  delete negotiator;
  negotiator = nullptr;
  for (UTList<ServiceConnection *> *records : {&pendingServiceConnections, &serviceConnections}) {
    for (ServiceConnection *record : *records) {
      // The endpoint has to be marked while the record still leads to it, before the record is
      // deleted.
      if (record->getSpecClass()) record->getSpecClass()->markConnectionDown();
      delete record;
    }
    records->clear();
  }
  for (NameValueResolver *resolver : nameValueResolvers) delete resolver;
  nameValueResolvers.clear();
  // Listeners are only dropped from the lists, not deleted: they belong to whoever added them.
  connectionDiedListeners.clear();
  shutdownListeners.clear();
  for (ConnectionReply *reply : connectionReplies) delete reply;
  connectionReplies.clear();
  for (auto &entry : pluginIdForServiceReplies) delete entry.second;
  pluginIdForServiceReplies.clear();
  // These are answers no caller collected; their error texts are copies made by
  // msg_PluginConnectedEvent and would leak if only the map were cleared.
  for (auto &entry : pluginConnectResults) gen_free(entry.second.errors);
  pluginConnectResults.clear();
  namedValues.clear();
  valueOfNameReplies.clear();
  // Retired logs go after the connection records, whose endpoints may have been writing to them.
  // The log now in use is not in this list.
  for (STPLog *retired : retiredLogs) delete retired;
  retiredLogs.clear();
  // Full messages were this proxy's wish; the next one starts without.
  if (logFullMessages) sr_trace_environment_in_clear = false;
}

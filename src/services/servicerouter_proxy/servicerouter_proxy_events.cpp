// The proxy's listeners of dead connections and of its shut-down, the
// router events about logs and the process's end, and the forwarding of
// log texts to the router.
#include "services/servicerouter_proxy/connections/direct_connect_listener.h"
#include "services/servicerouter_proxy/connections/service_connection.h"
#include "services/servicerouter_proxy/forwarding_log.h"
#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "services/servicerouter_proxy/plugin_launch.h"
#include "services/servicerouter_proxy/router_listeners.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/genout.h"

namespace {

// The decoded number of the field of message id with the tag given.
uint32_t numberField(SRReceivedId id, const SRFieldValue *fields, SRTag tag) {
  const SRMessageDesc &desc = kServiceRouterReceived[id];
  for (int i = 0; i < desc.fieldCount(); ++i)
    if (desc.fields[i].tag == tag) return fields[i].u4;
  return 0;
}

}  // namespace

void ServiceRouter_Proxy::refuseMessage(SRReceivedId id, const SRFieldValue *fields) {
  if (id == SR_RECV_ConnectionRequestedEvent)
    connectionAccepted(numberField(id, fields, SR_TAG_serviceRN), numberField(id, fields, SR_TAG_remoteRN), false,
                       false, nullptr, nullptr);
  else if (id == SR_RECV_StartPlugin)
    startPluginEvent(numberField(id, fields, SR_TAG_cookie), false, router_text_plugin::kInvalidPluginArguments,
                     false, nullptr, nullptr);
}

void ServiceRouter_Proxy::addConnectionDiedListener(ConnectionDiedListener *listener) {
  connectionDiedListeners.append(listener);
}
bool ServiceRouter_Proxy::removeConnectionDiedListener(ConnectionDiedListener *listener) {
  return connectionDiedListeners.eraseFirst(listener);
}
void ServiceRouter_Proxy::addShutdownListener(SRProxyShutdownListener *listener) { shutdownListeners.append(listener); }
bool ServiceRouter_Proxy::removeShutdownListener(SRProxyShutdownListener *listener) {
  return shutdownListeners.eraseFirst(listener);
}

void ServiceRouter_Proxy::notifyConnectionDied(STPSpecClass *specClass) {
  notifyConnectionDiedListeners(connectionDiedListeners, specClass);
}

void ServiceRouter_Proxy::notifyShutdownListeners() {
  notifyProxyShutdownListeners(shutdownListeners, this);
  shutDownInOrder = true;
}

void ServiceRouter_Proxy::msg_RequestLogDump(const char *reason, bool trace, const char *trace_filename, const char *,
                                             uint64_t) {
  if (trace) logDumpHook(reason, trace_filename);
}

void ServiceRouter_Proxy::msg_StartLogging(bool log_full_message) {
  // Asked again, the router gets the log it asked for before, now cut or
  // whole as it says: a fresh log each time would leave the old one to
  // every endpoint that may still write to it, one more for every request.
  ForwardingSTPLog *forwarding = dynamic_cast<ForwardingSTPLog *>(log);
  if (!forwarding || !forwarding->forwardsTo(this)) {
    forwarding = new ForwardingSTPLog(this);
    setLog(forwarding);
  }
  forwarding->forwardWholeTexts(log_full_message);
}

void ServiceRouter_Proxy::msg_ShutdownNowEvent(const char *) { gen_exit(0); }

void ServiceRouter_Proxy::forwardLogMessage(const char *text) { send_LogMessageEvent(text, false, nullptr, nullptr); }

bool ServiceRouter_Proxy::dumpPluginLog(uint32_t plugin_id, const char *reason, bool trace, const char *trace_filename,
                                        const char *history_dir, uint64_t history_buf_size) {
  send_DumpPluginLog(plugin_id, reason, trace, trace_filename, history_dir, history_buf_size, true, nullptr, nullptr);
  return true;
}

bool ServiceRouter_Proxy::setPluginDebugging(const char *pluginName, bool do_debug) {
  debugPlugin(pluginName, do_debug, nullptr, nullptr, debugFormat, false, nullptr, nullptr);
  return true;
}

void ServiceRouter_Proxy::setLog(STPLog *newLog) {
  if (newLog == log) return;
  // Every endpoint that was given the old log writes to the new one from
  // now on. Endpoints the proxy no longer knows of may still hold the old
  // one, so it lives on until the proxy goes.
  if (log && getReceiveLog() == log) STPSpecClass::setLog(newLog);
  for (UTList<ServiceConnection *> *records : {&pendingServiceConnections, &serviceConnections}) {
    for (ServiceConnection *record : *records) {
      if (record->getSpecClass()) record->getSpecClass()->setLog(newLog);
      if (record->getDirectListener()) record->getDirectListener()->setLog(newLog);
    }
  }
  if (log) retiredLogs.append(log);
  log = newLog;
}

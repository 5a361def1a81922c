// Test helpers of the ServiceRouter group: a log that keeps every text, a
// plugin endpoint that records every event it is handed, and an in-memory
// pair of that plugin with the router double, pumped on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "router_double/router_double.h"
#include "services/servicerouter_proxy/group/servicerouter_plugin_impl.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_transport.h"

// Lets a test drive a plugin endpoint against a router double in one process and then compare what
// arrived as plain strings. The pair joins the two ends through linked transports, and pumping
// services them in turn. Incoming messages reach the plugin's msg_ overrides, which append one
// formatted line each to a growing list. Text that the plugin logs gathers separately in the
// pair's log. A test sends from either end, pumps, then reads both lists.
class KeepingLog : public STPLog {
 public:
  // Storing as std::string copies the characters, so the caller's buffer may go away afterwards.
  // The text must not be null.
  void writeText(const char *text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class RecordingPlugin : public ServiceRouter_plugin_Impl {
 public:
  // Null becomes a bare null while real strings get quotes, so a null pointer, an empty string and
  // the text "null" all stay distinct in an event.
  static std::string s(const char *t) { return t ? std::string("\"") + t + "\"" : "null"; }
  static std::string list(const SRStringList &l) {
    std::string out = "[";
    // The comma goes before each element but the first: x and y give ["x","y"], and a count of
    // zero gives [].
    for (int32_t i = 0; i < l.count; ++i) out += (i ? "," : "") + s(l.data[i]);
    return out + "]";
  }
  // Flags print as 1 or 0, so a null reason, a true trace and size 5 record as: RequestLogDump
  // null 1 5. The two unnamed strings are left out, so a test cannot check them here.
  void msg_RequestLogDump(const char *reason, bool trace, const char *, const char *, uint64_t size) override {
    events.push_back("RequestLogDump " + s(reason) + " " + std::to_string(trace) + " " + std::to_string(size));
  }
  void msg_LocationEvent(const char *hostname, uint32_t port) override {
    events.push_back("LocationEvent " + s(hostname) + " " + std::to_string(port));
  }
  void msg_PluginId(uint32_t plugin_id) override { events.push_back("PluginId " + std::to_string(plugin_id)); }
  void msg_ConnectionRequestedEvent(uint32_t a, uint32_t b, uint32_t serviceRN, uint32_t remoteRN,
                                    const SRStringList &pairs, bool direct, uint32_t port,
                                    const char *addr) override {
    events.push_back("ConnectionRequestedEvent " + std::to_string(a) + " " + std::to_string(b) + " " +
                     std::to_string(serviceRN) + " " + std::to_string(remoteRN) + " " + list(pairs) + " " +
                     std::to_string(direct) + " " + std::to_string(port) + " " + s(addr));
  }
  void msg_ConnectionDroppedEvent(uint32_t serviceRN, uint32_t remoteRN) override {
    events.push_back("ConnectionDroppedEvent " + std::to_string(serviceRN) + " " + std::to_string(remoteRN));
  }
  // Only the service name and the cookie are kept; a difference in another argument does not show
  // in the event.
  void msg_ConnectionReplyEvent(const char *serviceName, uint32_t, bool, bool, bool, uint32_t, uint32_t, uint32_t,
                                const char *, uint32_t cookie, const char *) override {
    events.push_back("ConnectionReplyEvent " + s(serviceName) + " " + std::to_string(cookie));
  }
  void msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char *, uint32_t, bool) override {
    events.push_back("PluginIdForServiceReplyEvent " + std::to_string(cookie));
  }
  void msg_RNBlockReservedEvent(const SRUInt32Array &rns) override {
    std::string out = "RNBlockReservedEvent";
    // Each number brings its own leading space, so 7 and 8 give "RNBlockReservedEvent 7 8" and an
    // empty array gives the bare name.
    for (int32_t i = 0; i < rns.count; ++i) out += " " + std::to_string(rns.data[i]);
    events.push_back(out);
  }
  void msg_PluginConnectedEvent(uint32_t cookie, uint32_t, const char *) override {
    events.push_back("PluginConnectedEvent " + std::to_string(cookie));
  }
  void msg_ForwardedRequestValueOfNameOnPlugin(uint32_t, uint32_t, const char *name) override {
    events.push_back("ForwardedRequestValueOfNameOnPlugin " + s(name));
  }
  void msg_ValueOfNameOnPluginEvent(uint32_t, const char *name, const char *value) override {
    events.push_back("ValueOfNameOnPluginEvent " + s(name) + " " + s(value));
  }
  void msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *dir, const SRStringList &envs) override {
    events.push_back("StartPlugin " + list(args) + " " + std::to_string(cookie) + " " + s(dir) + " " + list(envs));
  }
  void msg_StartLogging(bool full) override { events.push_back("StartLogging " + std::to_string(full)); }
  void msg_ShutdownNowEvent(const char *message) override { events.push_back("ShutdownNowEvent " + s(message)); }

  // In order of handling; nothing here clears it, so events from earlier pumps stay in front.
  std::vector<std::string> events;
};

// The plugin on one end of an in-memory pair and the router double on the
// other, both already negotiated with identity maps (or, for another
// profile, by exchanging their negotiations).
struct PluginRouterPair {
  explicit PluginRouterPair(const RouterDoubleOptions &options = RouterDoubleOptions()) {
    STPTransport::createInMemoryPair(&pluginSide, &routerSide);
    plugin = new RecordingPlugin();
    router = new ServiceRouter_router(options);
    // The middle two arguments are mirrored between the ends: 2, 1 here and 1, 2 for the router.
    plugin->setTransport(pluginSide, 2, 1, 0);
    router->setTransport(routerSide, 1, 2, 0);
    plugin->setLog(&log);
    if (options.profile == ROUTER_PROFILE_IDENTITY) {
      plugin->setIdentityMaps();
      router->setIdentityMaps();
    } else {
      // Both negotiations are sent before the pump, so its rounds can carry each one to the
      // opposite end.
      plugin->sendNegotiate(false, nullptr, nullptr);
      router->sendNegotiate(false, nullptr, nullptr);
      pump();
    }
  }
  ~PluginRouterPair() {
    // The log is a member and dies with this struct, so the plugin lets go of it first, in case
    // another reference keeps the plugin alive past the release.
    plugin->setLog(nullptr);
    plugin->release();
    router->release();
    pluginSide->release();
    routerSide->release();
  }
  void pump() {
    STPStatus status;
    // The router goes first, so a plugin's request can be handled and its answer picked up within
    // one round. Longer exchanges may need another call. The status is not read, so a failure
    // shows only through its effects.
    for (int i = 0; i < 4; ++i) {
      routerSide->serviceOnce(0, &status);
      pluginSide->serviceOnce(0, &status);
    }
  }
  STPTransport *pluginSide = nullptr;
  STPTransport *routerSide = nullptr;
  RecordingPlugin *plugin = nullptr;
  ServiceRouter_router *router = nullptr;
  KeepingLog log;
};

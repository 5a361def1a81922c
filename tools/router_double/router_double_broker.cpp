// The router double's part in what the router brokers: connections between
// the plugin's own services (their packets come back to the plugin), plugin
// launches that the plugin is asked to carry out itself, plugin look-ups and
// the values of names.
#include <string>
#include <vector>

#include "router_double/router_double.h"
#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "shared/platform/plat_peer.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr char kNoSuchService[] = "No such service.";
constexpr char kRefused[] = "The service refused the connection.";
constexpr char kLoopback[] = "127.0.0.1";
// A StartPlugin carries at least seven words; a shorter command is padded.
constexpr size_t kLaunchWords = 7;

}  // namespace

STPTransport *ServiceRouter_router::forwardingTransport(int32_t remote_rn) {
  const uint32_t rn = uint32_t(remote_rn);
  const bool service = rn >= _options.firstRN && rn < _nextRN;
  const bool client = rn >= 500 && rn < _nextClientRN;
  return service || client ? getTransport() : nullptr;
}

bool ServiceRouter_router::brokerMessage(int32_t index, SRFieldValue *f) {
  const uint32_t plugin = _options.pluginId;
  switch (index) {
    case SR_SEND_RequestServiceConnection: {
      const std::string name = f[0].text ? f[0].text : "";
      uint32_t serviceRN = 0;
      for (size_t i = 0; i < _serviceNames.size(); ++i)
        if (_serviceNames[i] == name) serviceRN = _options.firstRN + uint32_t(i);
      const uint32_t cookie = f[5].u4;
      if (!serviceRN) {
        const char *so = "", *error = kNoSuchService;
        uint32_t zero = 0;
        bool no = false;
        const void *v[] = {&f[0].text, &zero, &no, &no, &no, &zero, &zero, &zero, &so, &cookie, &error};
        sendEvent(SR_RECV_ConnectionReplyEvent, v, false);
        return true;
      }
      const uint32_t clientRN = _nextClientRN++;
      _connections.push_back(BrokeredConnection{name, serviceRN, clientRN, cookie});
      uint32_t pid = uint32_t(plat_socket_peer_pid(getTransport()->getSocket()));
      const char *addr = kLoopback;
      const void *v[] = {&plugin, &pid, &serviceRN, &clientRN, &f[2].list, &f[8].flag, &f[9].u4, &addr};
      sendEvent(SR_RECV_ConnectionRequestedEvent, v, false);
      return true;
    }
    case SR_SEND_ConnectionAcceptedEvent: {
      for (const BrokeredConnection &c : _connections) {
        if (c.serviceRN != f[0].u4 || c.clientRN != f[1].u4) continue;
        const char *name = c.serviceName.c_str(), *so = "", *error = f[2].flag ? "" : kRefused;
        bool found = true, no = false;
        uint32_t pid = uint32_t(plat_socket_peer_pid(getTransport()->getSocket()));
        const void *v[] = {&name, &c.clientRN, &found, &no, &f[2].flag, &c.serviceRN,
                           &plugin, &pid, &so, &c.cookie, &error};
        sendEvent(SR_RECV_ConnectionReplyEvent, v, false);
        return true;
      }
      return true;
    }
    case SR_SEND_DropServiceConnection: {
      // The other end of the connection hears of it, from its own side.
      const void *v[] = {&f[1].u4, &f[0].u4};
      sendEvent(SR_RECV_ConnectionDroppedEvent, v, false);
      return true;
    }
    case SR_SEND_RequestPluginLaunch: {
      // The plugin itself is asked to start the program; the launch is
      // answered with the next plugin id.
      std::vector<const char *> words;
      for (int32_t i = 0; i < f[0].list.count; ++i) words.push_back(f[0].list.data[i]);
      while (words.size() < kLaunchWords) words.push_back("-");
      SRStringList args, envs;
      args.assign(words.data(), int32_t(words.size()));
      std::vector<const char *> env;
      for (const std::string &text : _launchEnvironment) env.push_back(text.c_str());
      envs.assign(env.data(), int32_t(env.size()));
      const void *start[] = {&args, &f[1].u4, &f[3].text, &envs};
      sendEvent(SR_RECV_StartPlugin, start, false);
      uint32_t launched = plugin + 1;
      const char *errors = "";
      const void *v[] = {&f[1].u4, &launched, &errors};
      sendEvent(SR_RECV_PluginConnectedEvent, v, false);
      return true;
    }
    case SR_SEND_RequestPluginConnect: {
      uint32_t connected = plugin + 2;
      const char *errors = "";
      const void *v[] = {&f[2].u4, &connected, &errors};
      sendEvent(SR_RECV_PluginConnectedEvent, v, false);
      return true;
    }
    case SR_SEND_RequestPluginIdForService: {
      bool found = false;
      for (const std::string &name : _serviceNames)
        if (f[1].text && name == f[1].text) found = true;
      uint32_t id = found ? plugin : 0;
      const void *v[] = {&f[0].u4, &f[1].text, &id, &found};
      sendEvent(SR_RECV_PluginIdForServiceReplyEvent, v, false);
      return true;
    }
    case SR_SEND_RequestValueOfNameOnPlugin: {
      // Every plugin id is this plugin: the question goes back to it.
      const void *v[] = {&plugin, &f[0].u4, &f[1].text};
      sendEvent(SR_RECV_ForwardedRequestValueOfNameOnPlugin, v, false);
      return true;
    }
    case SR_SEND_ValueOfNameOnPluginResponseEvent: {
      const void *v[] = {&f[1].u4, &f[2].text, &f[3].text};
      sendEvent(SR_RECV_ValueOfNameOnPluginEvent, v, false);
      return true;
    }
    case SR_SEND_RequestServiceRouterDisconnect:
      // The router lets a plugin go that asks to: its connection ends.
      getTransport()->close(nullptr);
      return true;
    default: return false;
  }
}

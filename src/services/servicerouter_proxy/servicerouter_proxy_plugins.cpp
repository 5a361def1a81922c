// The proxy's plugins: asking the router to launch or connect a plugin or
// to name the plugin of a service, starting a plugin process when the
// router asks this process to, and the launched plugins it keeps.
#include <string>
#include <vector>

#include "services/servicerouter_proxy/plugin_launch.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/libcxxutil/process/ut_command.h"
#include "shared/libcxxutil/process/ut_waitchild.h"

namespace {

// Cookies of plugin requests; the first is 1.
int32_t pluginRequestCookie = 0;

// Lets one wait condition serve maps of different value types. The map's type is lost in the void
// pointer, so holds must be the mapHolds made for exactly that type.
struct CookieWait {
  const void *map;
  int32_t cookie;
  bool (*holds)(const void *map, int32_t cookie);
};

// Casts back to the type the map had when the CookieWait was filled in; another Map here would be
// undefined behaviour.
template <class Map>
bool mapHolds(const void *map, int32_t cookie) {
  return static_cast<const Map *>(map)->count(cookie) != 0;
}

// Only tests for the entry. Taking it out of the map is left to the function that waited, which
// still has to read it.
bool cookieAnswered(ServiceRouter_Proxy *, void *context) {
  CookieWait *wait = static_cast<CookieWait *>(context);
  return wait->holds(wait->map, wait->cookie);
}

// The router wait for the answer to a plugin launch or connect: the
// plugin's id (or -1 when none came), its errors text to the caller.
int32_t waitForPluginConnected(ServiceRouter_Proxy *proxy, std::map<int32_t, PluginConnectResult> &results,
                               int32_t cookie, RetryHandler *rt, char **errorText) {
  CookieWait wait{&results, cookie, mapHolds<std::map<int32_t, PluginConnectResult>>};
  proxy->routerWait(rt, cookieAnswered, &wait, true);
  auto found = results.find(cookie);
  // The wait can end without an answer. The caller's error text then stays as it was, which is
  // null after launchPlugin or connectToPlugin has cleared it.
  if (found == results.end()) return -1;
  const int32_t plugin = found->second.pluginId;
  // The error text has one owner: it passes to the caller, who must free it, or is freed here if
  // the caller did not ask. Erasing the entry afterwards removes only the pointer.
  if (errorText)
    *errorText = found->second.errors;
  else
    gen_free(found->second.errors);
  results.erase(found);
  return plugin;
}

}  // namespace

// Sends the request and waits until msg_PluginConnectedEvent files a result under the same cookie.
// A null or empty program name, or no connection to the router, gives -1 with a null error text
// and uses up no cookie.
int32_t ServiceRouter_Proxy::launchPlugin(const char *const *argv, int32_t count, RetryHandler *rt, bool client_start,
                                          char **errorText, const char *working_dir) {
  if (errorText) *errorText = nullptr;
  if (count == 0 || !argv || !argv[0] || !*argv[0] || !ensureConnected(rt)) return -1;
  const int32_t cookie = ++pluginRequestCookie;
  SRStringList words;
  words.assign(argv, count);
  send_RequestPluginLaunch(words, uint32_t(cookie), client_start, working_dir, false, nullptr, nullptr);
  return waitForPluginConnected(this, pluginConnectResults, cookie, rt, errorText);
}

int32_t ServiceRouter_Proxy::launchPluginFromCommandLine(const char *commandLine, RetryHandler *rt, bool client_start,
                                                         char **errorText) {
  int count = 0;
  char **argv = ut_split_command_line(commandLine, count, false, true);
  const int32_t plugin = launchPlugin(argv, count, rt, client_start, errorText, nullptr);
  // The words can go now, since launchPlugin returns only after the request was sent and the wait
  // is over.
  ut_free_argv(argv);
  return plugin;
}

int32_t ServiceRouter_Proxy::connectToPlugin(const char *host, int32_t port, RetryHandler *rt, char **errorText) {
  if (errorText) *errorText = nullptr;
  if (!host || !*host) {
    // Fixed texts are copied so that the caller can free the error text the same way, whether it
    // was made here or came with the router's answer.
    if (errorText) *errorText = gen_strdup(router_text::kInvalidHost);
    return -1;
  }
  if (!ensureConnected(rt)) {
    if (errorText) *errorText = gen_strdup(router_text::kNoRouterForPlugin);
    return -1;
  }
  // Launches, connects and service lookups draw on the same counter, so a cookie is not shared
  // between kinds of request even though their answers go to different maps.
  const int32_t cookie = ++pluginRequestCookie;
  requestPluginConnect(host, uint32_t(port), uint32_t(cookie), false, nullptr, nullptr);
  return waitForPluginConnected(this, pluginConnectResults, cookie, rt, errorText);
}

int32_t ServiceRouter_Proxy::getPluginIdForService(const char *serviceName, const char *working_dir, RetryHandler *rt,
                                                   bool startup_if_not_running, bool *found) {
  const int32_t cookie = ++pluginRequestCookie;
  if (!ensureConnected(rt)) return 0;
  requestPluginIdForService(uint32_t(cookie), serviceName, working_dir, startup_if_not_running, false, rt, nullptr);
  // The template argument must name the type of pluginIdForServiceReplies exactly, values held by
  // pointer included.
  CookieWait wait{&pluginIdForServiceReplies, cookie, mapHolds<std::map<int32_t, PluginIdForServiceReply *>>};
  routerWait(rt, cookieAnswered, &wait, true);
  auto entry = pluginIdForServiceReplies.find(cookie);
  if (entry == pluginIdForServiceReplies.end()) {
    if (found) *found = false;
    return -1;
  }
  PluginIdForServiceReply *reply = entry->second;
  // The entry leaves the map before the reply is read and deleted, so releaseServedState cannot
  // meet the pointer a second time.
  pluginIdForServiceReplies.erase(entry);
  if (found) *found = reply->found;
  const int32_t plugin = reply->pluginId;
  delete reply;
  return plugin;
}

void ServiceRouter_Proxy::msg_PluginConnectedEvent(uint32_t cookie, uint32_t pluginID, const char *errors) {
  // A first answer creates the entry here, and its presence is what ends the wait in
  // waitForPluginConnected. A second answer for the same cookie replaces the first, whose text is
  // freed. An id of 4294967295 is stored as -1, the same value callers get when no answer came.
  PluginConnectResult &result = pluginConnectResults[int32_t(cookie)];
  gen_free(result.errors);
  result = PluginConnectResult{int32_t(pluginID), gen_strdup(errors)};
}

void ServiceRouter_Proxy::msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char *service_name,
                                                           uint32_t plugin_id, bool found) {
  // For a new cookie the slot starts as a null pointer, which delete ignores; for a repeated one
  // the older reply is freed before its place is taken.
  PluginIdForServiceReply *&slot = pluginIdForServiceReplies[int32_t(cookie)];
  delete slot;
  slot = new PluginIdForServiceReply(service_name, int32_t(plugin_id), found);
}

void ServiceRouter_Proxy::msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *working_dir,
                                          const SRStringList &envs) {
  const char *error = nullptr;
  UTCommand *command = launchPluginForRouter(args.data, args.count, working_dir, envs.data, envs.count, &error);
  if (!command) {
    // Only a failed start is reported from here, with the router's cookie so that it can tell
    // which request failed.
    startPluginEvent(cookie, false, error, false, nullptr, nullptr);
    return;
  }
  // The plugin answers the router itself once it has registered.
  launchedPlugins.append(command);
  const char *base = gen_basename(args.data[0]);  // a place within the path
  // The name is kept only to make the wait in waitForLaunchedPlugins readable; the child's id is
  // the key because both that wait and forgetLaunchedPlugin look plugins up by it.
  launchedPluginNames[command->getChildPid(false)] = base ? base : "";
}

// The list is a copy, so it does not follow plugins started or forgotten later.
UTList<int> ServiceRouter_Proxy::getLaunchedPluginHandles() const {
  UTList<int> handles;
  for (UTCommand *command : launchedPlugins) handles.append(command->getChildPid(false));
  return handles;
}

// After this the plugin is no longer waited for at shut-down. An unknown handle changes nothing
// and gives false.
bool ServiceRouter_Proxy::forgetLaunchedPlugin(int childHandle) {
  for (UTList<UTCommand *>::Node *n = launchedPlugins.head(); n; n = n->next) {
    if (n->value->getChildPid(false) != childHandle) continue;
    delete n->value;  // the plugin keeps running
    launchedPlugins.eraseNode(n);
    launchedPluginNames.erase(childHandle);
    // Returning at once matters: the node has been erased, and going on with the loop would read
    // its next pointer.
    return true;
  }
  return false;
}

// Waits for the plugins one after another in the order they were launched. The limit is handed to
// each wait afresh, not shared out among them.
void ServiceRouter_Proxy::waitForLaunchedPlugins(int32_t limit) {
  for (UTCommand *command : launchedPlugins) {
    const UTChildId handle = command->getChildPid(false);
    std::string name = router_text::kPluginWaitName;
    auto named = launchedPluginNames.find(handle);
    if (named != launchedPluginNames.end()) {
      // A plugin started from /opt/tools/viewer is waited for under the general name followed by a
      // space and viewer; without a recorded name, the general one stands alone.
      name += " " + named->second;
      launchedPluginNames.erase(named);
    }
    ut_wait_for_child(handle, name.c_str(), limit, waitOnShutdown, waitOnShutdown, nullptr);
    delete command;
  }
  // The commands were deleted in the loop, so the list now holds dangling pointers and must be
  // emptied before anything else walks it.
  launchedPlugins.clear();
  launchedPluginNames.clear();
}

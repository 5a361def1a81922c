// ServiceRouter_Proxy: the process's client of the service router, the
// program through which the services of the family find and connect to each
// other. One process-wide instance, globalProxy, is made by the first
// service factory (or by startup). It finds a running router (this library
// never launches one), negotiates the ServiceRouter group with it, registers
// the process's services and keeps the route numbers the router hands out.
//
// In the shared-object library the proxy is constructed at load and never
// started: the host reaches the services through the entry points and no
// router connection is attempted.
#pragma once

#include <cstdint>
#include <cstdio>

#include <map>
#include <string>

#include "services/servicerouter_proxy/forwarding_log.h"
#include "services/servicerouter_proxy/group/servicerouter_plugin_impl.h"
#include "services/servicerouter_proxy/name_value_resolver.h"
#include "services/servicerouter_proxy/router_request_records.h"
#include "shared/libcxxutil/ut_list.h"
#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/libcxxutil/ut_string.h"

class RetryHandler;
class STPLog;
class STPSocketListener;
class STPTransport;
class ServiceFactory;
// Served connections, plugins, names and listeners live beside the proxy
// in the code that serves them.
class Negotiator;
class ServiceConnection;
class ConnectionDiedListener;
class SRProxyShutdownListener;
class DirectConnect_STPSocketListener;
class UTCommand;
class SharedObjectConnection;
struct RouterOptionSpec;

class ServiceRouter_Proxy : public ServiceRouter_plugin_Impl, public LogMessageForwarder {
 public:
  ServiceRouter_Proxy();
  // Destroyed through release().
  ~ServiceRouter_Proxy() override;

  // ---- lifecycle and connect-or-launch ----
  // Creates globalProxy when needed and starts it once: options are taken
  // from the command line, and a router is reached when a factory is
  // registered, a router connection was given or connectNow asks for it.
  static bool startup(bool persistent, int32_t *argc, char **argv, const char *programName, bool privateRouter,
                      RetryHandler *rt, bool connectNow, bool launchAllowed);
  bool ensureConnected(RetryHandler *rt);
  bool connectOrLaunch(RetryHandler *rt);
  bool startupMe(bool persistent, RetryHandler *rt);
  // The caller keeps its own reference on transport: the proxy takes
  // references of its own and drops them again when the set-up fails.
  bool startupOnTransport(bool persistent, STPTransport *transport, RetryHandler *rt);
  bool startupWithRouter(bool persistent, const char *host, int32_t port, RetryHandler *rt);
  void disconnect(RetryHandler *rt);
  static void shutdownGlobal(bool waitOnShutdown);
  bool shutdownRouter(const char *message);
  static bool waitForSinglePersistentService(RetryHandler *rt, int32_t timeLimitMs);
  static bool reportExtraPersistentServices(RetryHandler *rt);

  // ---- the router connection, negotiation and registration ----
  bool connectToRouter(const char *host, int32_t port, int32_t traceId);
  bool launchRouter(RetryHandler *rt, bool privateRouter);
  bool initializeWithRouter(bool persistent, RetryHandler *rt);
  bool waitForPluginId(RetryHandler *rt);
  bool registerServiceFactory(ServiceFactory *factory, RetryHandler *rt);
  bool setPersistent(bool persistent, RetryHandler *rt, STPStatus *status);
  bool isPersistent() const { return persistent; }
  int32_t getNumPersistentServices(RetryHandler *rt, int32_t *numTotal);
  bool getConnectedPluginInfo(RetryHandler *rt, ConnectedPluginInfoList *list);
  bool getRouterLocation(const char **host, int32_t *port, RetryHandler *rt);
  bool isAlive();
  bool hasLiveTransport() const;
  STPTransport *getRouterTransport();
  int32_t getPluginId() const { return pluginId; }
  bool isLaunchedByRouter() const { return launchedByRouter; }
  const char *getZone() const { return zone; }
  const char *getZoneDir() const { return zoneDir; }
  bool isNegotiatedWithRouter() const { return negotiated; }
  bool isStarted() const { return started; }

  // The router wait that every request waiting for a router event runs:
  // steps the retry handler (or services the router transport) until found
  // answers true, the transport dies, the virtual connection goes down
  // (unless checkConnection is false) or the handler gives up.
  typedef bool (*WaitTest)(ServiceRouter_Proxy *proxy, void *context);
  bool routerWait(RetryHandler *rt, WaitTest found, void *context, bool checkConnection);

  // Route numbers held for this process's services.
  ServiceFactory *findFactoryByRN(int32_t rn);
  bool ownsRN(int32_t rn);
  int32_t spareRNCount() const { return spareRNs.count(); }
  int32_t factoriesAwaitingRNCount() const { return factoriesAwaitingRN.count(); }
  int32_t pendingFactoryCount() const { return pendingFactories.count(); }

  // Settings the router client options give (also set directly by programs).
  void setZone(const char *zoneName);
  void setZoneDir(const char *dir);
  void setRouterPort(int32_t port) { routerPort = port; }
  void setLaunchedByRouter(bool launched) { launchedByRouter = launched; }
  void setClientStartCookie(int32_t cookie);
  void setNewRouter(bool value) { newRouter = value; }
  void setPrivateRouter(bool value) { privateRouter = value; }
  void setLaunchAllowed(bool value) { launchAllowed = value; }
  void setDelayedEnvironment(const char *variable, const char *value);
  // Takes ownership; replacing deletes the old log.
  void setLog(STPLog *newLog);
  STPLog *getLog() const { return log; }
  void setWaitOnShutdown(bool wait) { waitOnShutdown = wait; }
  static void setReportAbnormalShutdown(bool report);
  void notifyShutdownListeners();
  // Takes the router's command-line options out of argc/argv and applies
  // them; then checks the debugger options.
  void parseOptions(int32_t *argc, char **argv);
  // Warns of each inconsistent debugger option; true when there is none.
  bool checkOptions();
  void startDebuggerIfAsked();
  // Look-ups a program may make before the proxy exists.
  static bool hasConnectOption(int32_t argc, char **argv);
  static bool classifyOption(int32_t argc, char **argv, int32_t index, int32_t *words);

  // ---- event handlers ----
  void msg_RequestLogDump(const char *reason, bool trace, const char *trace_filename, const char *history_dir,
                          uint64_t history_buf_size) override;
  void msg_LocationEvent(const char *hostname, uint32_t port) override;
  void msg_PluginId(uint32_t plugin_id) override;
  void msg_ConnectionRequestedEvent(uint32_t requesting_plugin_id, uint32_t requesting_plugin_pid,
                                    uint32_t serviceRN, uint32_t remoteRN, const SRStringList &name_value_pairs,
                                    bool direct_connect, uint32_t direct_connect_port,
                                    const char *direct_connect_addr) override;
  void msg_ConnectionDroppedEvent(uint32_t serviceRN, uint32_t remoteRN) override;
  void msg_ConnectionReplyEvent(const char *serviceName, uint32_t localRN, bool wasFound, bool is_shared_object,
                                bool wasAccepted, uint32_t serviceRN, uint32_t plugin_id, uint32_t plugin_pid,
                                const char *shared_object_name, uint32_t client_cookie,
                                const char *error_msg) override;
  void msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char *service_name, uint32_t plugin_id,
                                        bool found) override;
  void msg_RNBlockReservedEvent(const SRUInt32Array &rn_list) override;
  void msg_PluginConnectedEvent(uint32_t cookie, uint32_t pluginID, const char *errors) override;
  void msg_ForwardedRequestValueOfNameOnPlugin(uint32_t requesting_plugin_id, uint32_t my_plugin_id,
                                               const char *name) override;
  void msg_ValueOfNameOnPluginEvent(uint32_t plugin_id, const char *name, const char *value) override;
  void msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *working_dir,
                       const SRStringList &envs) override;
  void msg_StartLogging(bool log_full_message) override;
  void msg_ShutdownNowEvent(const char *shutdown_message) override;
  // A connection request or plugin start whose records were refused is
  // answered with its refusal: the router would wait for an answer.
  void refuseMessage(SRReceivedId id, const SRFieldValue *fields) override;

  // ---- virtual senders: every message of the proxy leaves through these ----
  virtual void debugPlugin(const char *plugin_name, bool do_debug, const char *debugger, const char *debugger_opts,
                           const SRStringList &debug_format, bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void requestPluginConnect(const char *host, uint32_t port, uint32_t cookie, bool sendNow,
                                    RetryHandler *rt, STPStatus *status);
  virtual void requestPluginIdForService(uint32_t cookie, const char *serviceName, const char *working_dir,
                                         bool startup_if_not_running, bool sendNow, RetryHandler *rt,
                                         STPStatus *status);
  virtual void requestServiceRouterDisconnect(bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void requestServiceConnection(const char *serviceName, uint32_t providingPluginID,
                                        const char *working_dir, bool local_only, uint32_t client_cookie,
                                        bool no_reuse, bool client_start, bool direct_connect,
                                        uint32_t direct_connect_port, bool sendNow, RetryHandler *rt,
                                        STPStatus *status);
  virtual void dropServiceConnection(uint32_t localRN, uint32_t serviceRN, bool sendNow, RetryHandler *rt,
                                     STPStatus *status);
  virtual void connectionAccepted(uint32_t serviceRN, uint32_t remoteRN, bool accept, bool sendNow,
                                  RetryHandler *rt, STPStatus *status);
  virtual void startPluginEvent(uint32_t cookie, bool success, const char *error_message, bool sendNow,
                                RetryHandler *rt, STPStatus *status);
  virtual void setWorkingDir(const char *working_dir, bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void persistentService(bool persistent, bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void numPersistentServices(uint32_t *num_persistent, uint32_t *num_total, RetryHandler *rt,
                                     STPStatus *status);
  virtual void reserveRNBlock(uint32_t count, bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void releaseRN(uint32_t rn, bool sendNow, RetryHandler *rt, STPStatus *status);
  virtual void registerServiceList(const SRStringList &name_list, bool sendNow, RetryHandler *rt,
                                   STPStatus *status);
  virtual void requestValueOfNameOnPlugin(uint32_t plugin_id, const char *name, bool sendNow, RetryHandler *rt,
                                          STPStatus *status);
  virtual void valueOfNameOnPluginResponse(uint32_t requesting_plugin_id, uint32_t plugin_id, const char *name,
                                           const char *value);

  // ---- service connections (servicerouter_proxy_connections.cpp) ----
  bool connectToService(const char *serviceName, STPSpecClass *specClass, bool *wasFound, bool *wasAccepted,
                        RetryHandler *rt, const char *working_dir, bool local_only, bool no_reuse,
                        bool client_start, bool direct, char **errorText);
  bool connectToServiceOnPlugin(const char *serviceName, STPSpecClass *specClass, int32_t providingPluginId,
                                RetryHandler *rt, bool direct, char **errorText);
  bool awaitConnectionReply(const char *serviceName, STPSpecClass *specClass, bool *wasFound, bool *wasAccepted,
                            int32_t cookie, RetryHandler *rt, DirectConnect_STPSocketListener *listener,
                            char **errorText);
  int32_t takeClientCookie() { return nextClientCookie++; }
  bool closeServiceConnection(STPSpecClass *specClass, RetryHandler *rt, bool force);
  int32_t getNumServiceConnections() const { return serviceConnections.count() + pendingServiceConnections.count(); }
  int32_t getNumServedConnections() const { return numServedConnections; }
  bool wasServiceConnectionMade() const { return serviceConnectionMade; }
  bool isRequestedConnection(STPSpecClass *specClass);
  STPSpecClass *findSpecClassByPluginId(int32_t pluginId);
  int32_t getPluginIdOfConnection(STPSpecClass *specClass);
  // Record keeping of the connections; the Negotiator finishes served ones.
  void addServiceConnection(STPSpecClass *specClass, bool isSharedObject, int32_t pluginId, bool isServed,
                            SharedObjectConnection *so, DirectConnect_STPSocketListener *listener);
  void addPendingServiceConnection(STPSpecClass *specClass, bool isSharedObject, int32_t pluginId, bool isServed,
                                   DirectConnect_STPSocketListener *listener);
  void activateServiceConnection(ServiceConnection *record);
  ServiceConnection *takePendingServiceConnection(STPSpecClass *specClass);
  void deletePendingServiceConnection(STPSpecClass *specClass);
  void removeServiceConnection(STPSpecClass *specClass);
  void discardServiceConnection(ServiceConnection *record, bool wasInUse);
  void noteServedConnectionMade(bool counted);

  // ---- plugins, environment and names (servicerouter_proxy_plugins.cpp, _names.cpp) ----
  int32_t launchPlugin(const char *const *argv, int32_t count, RetryHandler *rt, bool client_start,
                       char **errorText, const char *working_dir);
  int32_t launchPluginFromCommandLine(const char *commandLine, RetryHandler *rt, bool client_start,
                                      char **errorText);
  int32_t connectToPlugin(const char *host, int32_t port, RetryHandler *rt, char **errorText);
  int32_t getPluginIdForService(const char *serviceName, const char *working_dir, RetryHandler *rt,
                                bool startup_if_not_running, bool *found);
  UTList<int> getLaunchedPluginHandles() const;
  bool forgetLaunchedPlugin(int childHandle);
  void setEnvironmentVariable(const char *name, const char *value);
  char *getEnvironmentVariable(const char *name);
  // The proxy owns the resolver; the newest is asked first.
  void addNameValueResolver(NameValueResolver *resolver);
  int32_t countPassedOnResolvers() const;
  const char *getValueOfNameOnPlugin(int32_t pluginId, const char *name, RetryHandler *rt);
  const char *getPluginWorkingDir(int32_t pluginId, RetryHandler *rt);
  static char *resolvePluginPath(int32_t pluginId, const char *path, RetryHandler *rt);
  char *resolveConnectionPath(STPSpecClass *specClass, const char *path, RetryHandler *rt);

  // ---- listeners, events and log forwarding (servicerouter_proxy_events.cpp) ----
  void addConnectionDiedListener(ConnectionDiedListener *listener);
  bool removeConnectionDiedListener(ConnectionDiedListener *listener);
  void addShutdownListener(SRProxyShutdownListener *listener);
  bool removeShutdownListener(SRProxyShutdownListener *listener);
  void notifyConnectionDied(STPSpecClass *specClass);
  bool dumpPluginLog(uint32_t plugin_id, const char *reason, bool trace, const char *trace_filename,
                     const char *history_dir, uint64_t history_buf_size);
  bool setPluginDebugging(const char *pluginName, bool do_debug);
  void forwardLogMessage(const char *text) override;

 protected:
  // The Negotiator and the "cwd" resolver every proxy starts with.
  void setUpServedState();
  // Waits for the launched plugins as the proxy goes, up to limitMs each;
  // with waitOnShutdown it also ends those that do not end in time.
  void waitForLaunchedPlugins(int32_t limitMs);
  // What the served connections and names hold, released by the destructor
  // before it closes the log and the router transport.
  void releaseServedState();
  // Forgets the router transport and its listener (closing the transport
  // when asked), and with them the router (forgetRouter).
  void dropRouterTransport(bool closeIt);
  // What a router connection that has ended leaves: the next set-up starts
  // from nothing, negotiation, field tags, plugin id and route numbers, and
  // names the factories again that were named to the old router.
  void forgetRouter();
  void writeLogText(const char *text);
  // One router option of the command line; loggingSeen tells whether a
  // logging option was applied before.
  void applyOption(const RouterOptionSpec &option, const char *value, bool *loggingSeen);

  // Fields, in the order of the proxy's declaration.
  int32_t nextClientCookie;
  int32_t pluginId;
  bool negotiated;
  bool persistent;
  UTSplayMap<UTString, UTString> delayedEnvironment;
  uint8_t connecting;  // a byte: ByteRestoreGuard restores it on every exit
  bool connectAtStartup;
  bool started;
  bool launchedByRouter;
  bool launchAllowed;
  bool startupCalled;
  bool waitOnShutdown;
  char *zone;
  int32_t clientStartCookie;
  bool hasClientStartCookie;
  char *programName;
  bool serviceConnectionMade;
  int32_t numServedConnections;
  UTSplayMap<int32_t, ServiceFactory *> factoriesByRN;
  UTList<ServiceFactory *> pendingFactories;
  UTList<ServiceFactory *> factoriesAwaitingRN;
  Negotiator *negotiator;
  UTList<ServiceConnection *> serviceConnections;
  UTList<ServiceConnection *> pendingServiceConnections;
  UTSplayMap<int32_t, uint8_t> ownRNs;
  UTList<NameValueResolver *> nameValueResolvers;
  UTList<ConnectionDiedListener *> connectionDiedListeners;
  UTList<SRProxyShutdownListener *> shutdownListeners;
  UTList<int> spareRNs;
  STPLog *log;
  FILE *logFile;
  bool privateRouter;
  bool newRouter;
  UTList<UTCommand *> launchedPlugins;  // in launch order
  int32_t routerPort;
  char *routerHost;
  char *debugPluginName;
  bool stopDebug;
  char *debugger;
  char *debuggerOpts;
  SRStringList debugFormat;
  bool debugStartup;
  char *debugDebugger;
  char *debugDebuggerOpts;
  char *zoneDir;
  char *routerLogFile;
  char *routerInternalLogFile;
  bool logFullMessages;
  STPSocketListener *routerListener;
  bool shutDownInOrder;
  // Answers of the router that wait for the request that asked.
  UTList<ConnectionReply *> connectionReplies;
  // A null value is an answer too: the null UTString keeps it.
  std::map<PluginNameKey, UTString> namedValues;
  std::map<PluginNameKey, UTString> valueOfNameReplies;
  std::map<int32_t, PluginIdForServiceReply *> pluginIdForServiceReplies;
  std::map<int32_t, PluginConnectResult> pluginConnectResults;
  std::map<int, std::string> launchedPluginNames;
  // Logs replaced while endpoints may still write to them; freed with the proxy.
  UTList<STPLog *> retiredLogs;
};

// The process-wide proxy, or null.
extern ServiceRouter_Proxy *globalProxy;

/*
 * Manages this process's link to the router, from start-up to orderly shut-down. startup sets up
 * the global proxy once and connects at once only when there is reason to; otherwise
 * ensureConnected does so on demand. connectOrLaunch reaches the router through its launcher's
 * port, a given port or the zone file, and initializeWithRouter then has to succeed on that
 * transport. When it fails, dropRouterTransport clears the attempt away so that a later one can
 * begin anew. shutdownGlobal tells the listeners, asks for the disconnect and gives up its
 * reference, and the destructor closes what is left.
 */
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/zone/router_zonefile.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/platform/plat_process.h"
#include "shared/platform/plat_time.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_socketlistener.h"
#include "shared/stp_transport/stp_transport.h"

ServiceRouter_Proxy *globalProxy = nullptr;

namespace {

// One setting for the whole process, read when a proxy is destroyed.
bool reportAbnormalShutdown = false;

// The router is always reached on the local host.
constexpr const char *kLocalHost = "127.0.0.1";
constexpr int32_t kWaitOnShutdownMs = 30000;
constexpr unsigned kPersistentPollMs = 100;

// Unlocks the zone file on every way out of connect-or-launch.
struct ZoneLockHold {
  ZoneLock lock;
  ~ZoneLockHold() { release(); }
  void release() {
    // Either flag is enough, so a lock that was only half taken is given back too.
    if (lock.firstLocked || lock.secondLocked) unlockZoneFile(&lock);
  }
};

}  // namespace

ServiceRouter_Proxy::ServiceRouter_Proxy()
    : nextClientCookie(0),
      pluginId(-1),
      negotiated(false),
      persistent(false),
      connecting(0),
      connectAtStartup(false),
      started(false),
      launchedByRouter(false),
      launchAllowed(true),
      startupCalled(false),
      waitOnShutdown(false),
      zone(nullptr),
      clientStartCookie(-1),
      hasClientStartCookie(false),
      programName(nullptr),
      serviceConnectionMade(false),
      numServedConnections(0),
      negotiator(nullptr),
      log(nullptr),
      logFile(nullptr),
      privateRouter(false),
      newRouter(false),
      routerPort(0),
      routerHost(nullptr),
      debugPluginName(nullptr),
      stopDebug(false),
      debugger(nullptr),
      debuggerOpts(nullptr),
      debugStartup(false),
      debugDebugger(nullptr),
      debugDebuggerOpts(nullptr),
      zoneDir(nullptr),
      routerLogFile(nullptr),
      routerInternalLogFile(nullptr),
      logFullMessages(false),
      routerListener(nullptr),
      shutDownInOrder(false) {
  setUpServedState();
}

ServiceRouter_Proxy::~ServiceRouter_Proxy() {
  // Written first, while the log and the members it may need still exist.
  if (log) writeLogText(router_text::kDestroyingProxy);
  for (char **text : {&debugger, &debuggerOpts, &debugDebugger, &debugDebuggerOpts, &zoneDir, &debugPluginName,
                      &routerLogFile, &routerInternalLogFile, &zone, &programName, &routerHost}) {
    gen_free_hook(*text);
    *text = nullptr;
  }
  releaseServedState();
  // The endpoint keeps pointing at the log until it goes: detach first.
  STPSpecClass::setLog(nullptr);
  delete log;
  log = nullptr;
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
  delete routerListener;
  routerListener = nullptr;
  if (STPTransport *t = getTransport()) t->close(nullptr);
  // Only now the waits for the launched plugins, which may take long: the
  // router has seen the close already.
  waitForLaunchedPlugins(waitOnShutdown ? kWaitOnShutdownMs : 0);
  // shutdownGlobal has cleared the pointer already. The test covers a proxy that goes another way,
  // and keeps a proxy that is not the global one from clearing it.
  if (globalProxy == this) globalProxy = nullptr;
  if (!shutDownInOrder && reportAbnormalShutdown)
    gen_fprintf(stderr, router_text::kAbnormalShutdown, gen_getprogname());
}

void ServiceRouter_Proxy::writeLogText(const char *text) {
  if (!log) return;
  log->logStart(this);
  log->append(text);
  log->logEnd(this);
}

void ServiceRouter_Proxy::setReportAbnormalShutdown(bool report) { reportAbnormalShutdown = report; }



void ServiceRouter_Proxy::setZone(const char *zoneName) {
  // The old text goes before the new one is copied, so zoneName must not point into the current
  // zone.
  gen_free_hook(zone);
  zone = zoneName ? gen_strdup(zoneName) : nullptr;
}

void ServiceRouter_Proxy::setZoneDir(const char *dir) {
  gen_free_hook(zoneDir);
  zoneDir = dir ? gen_strdup(dir) : nullptr;
}

void ServiceRouter_Proxy::setClientStartCookie(int32_t cookie) {
  clientStartCookie = cookie;
  // The flag is needed because -1, the starting value, could also be set as a cookie.
  hasClientStartCookie = true;
}

void ServiceRouter_Proxy::setDelayedEnvironment(const char *variable, const char *value) {
  // Only remembered here, not put into the environment; a second value for the same variable
  // replaces the first.
  delayedEnvironment[variable] = UTString(value);
}

bool ServiceRouter_Proxy::startup(bool persistentPlugin, int32_t *argc, char **argv, const char *program,
                                  bool privateRouterWanted, RetryHandler *rt, bool connectNow, bool allowLaunch) {
  if (!globalProxy) globalProxy = new ServiceRouter_Proxy();
  ServiceRouter_Proxy *p = globalProxy;
  // Only the first call counts. Later ones ignore their arguments and answer true, even if the
  // first failed to connect, so true does not prove a connection; ensureConnected does.
  if (p->startupCalled) return true;
  p->startupCalled = true;
  p->persistent = persistentPlugin;
  p->privateRouter = privateRouterWanted;
  p->connectAtStartup = connectNow;
  p->launchAllowed = allowLaunch;
  // Runs after the parameters are stored, so that they cannot overwrite what the options set, and
  // before the decision to connect, which reads launchedByRouter.
  p->parseOptions(argc, argv);
  // The start-up hooks (one for a process the router launched, one always)
  // have nothing to do in this system.
  p->writeLogText(router_text::kCreatedGlobalProxy);
  p->startDebuggerIfAsked();
  gen_free_hook(p->programName);
  p->programName = program ? gen_strdup(program) : nullptr;
  // Overrides connectNow. Factories must therefore be registered before startup if they are to
  // bring about the connection.
  if ((FactoryList::exists() && FactoryList::count() > 0) || p->launchedByRouter) p->connectAtStartup = true;
  if (p->connectAtStartup) {
    const bool ok = p->connectOrLaunch(rt);
    p->started = true;
    return ok;
  }
  p->started = true;
  return true;
}

bool ServiceRouter_Proxy::ensureConnected(RetryHandler *rt) { return negotiated || connectOrLaunch(rt); }

bool ServiceRouter_Proxy::connectOrLaunch(RetryHandler *rt) {
  // A call that arrives during an attempt fails at once instead of opening a second connection or
  // locking the zone file again.
  if (connecting) return false;
  ByteRestoreGuard reentry(&connecting, 1);
  ZoneLockHold zoneLock;
  // Decides what happens when initialization fails: a router found through the zone file may be
  // replaced by a new one, whereas one named by its launcher or a given port may not.
  bool reachedThroughZoneFile = false;

  if (launchedByRouter && (newRouter || privateRouter)) gen_warning("%s", router_text::kIncompatibleOptions);
  // A new or private router means launching one. Refusing here leaves the zone file in place when
  // launching is not allowed.
  if (!launchAllowed && (newRouter || privateRouter)) return false;

  if (launchedByRouter) {
    if (!connectToRouter(kLocalHost, routerPort, 0)) {
      gen_error("%s", router_text::kNoConnectToLauncher);
      return false;
    }
  } else {
    // Removed before the file is read below, so that its old entry cannot lead back to the running
    // router.
    if (newRouter) removeZoneFile(zone, programName, zoneDir);
    if (privateRouter) {
      launchRouter(rt, true);
      gen_warning("%s", router_text::kNoPrivateRouter);
      return false;
    }
    // A given port bypasses the zone file and its lock, and a failure to connect there launches
    // nothing.
    if (routerPort != 0) {
      if (!connectToRouter(kLocalHost, routerPort, 0)) {
        gen_warning(router_text::kNoConnectOnPort, int(routerPort));
        return false;
      }
    } else {
      // The lock is taken before the read and kept through the launch or the initialization, so
      // that two processes using it do not both find no router and each start one.
      if (!lockZoneFile(&zoneLock.lock, zone, programName, zoneDir)) {
        gen_error("%s", router_text::kNoZoneLock);
        return false;
      }
      const int32_t port = readZoneFile(zone, programName, zoneDir);
      if (port == 0) {
        if (!launchAllowed) return false;
        launchRouter(rt, false);
        zoneLock.release();
        gen_warning("%s", router_text::kNoLaunch);
        return false;
      }
      if (!connectToRouter(kLocalHost, port, 0)) {
        if (!launchAllowed) return false;
        launchRouter(rt, false);
        zoneLock.release();
        gen_warning("%s", router_text::kNoRunningOrNew);
        return false;
      }
      reachedThroughZoneFile = true;
    }
  }

  if (initializeWithRouter(persistent, rt)) return true;
  // Nothing of the failed attempt stays: a later attempt connects anew.
  dropRouterTransport(true);
  // The same lock structure is taken again below, so it has to be given back first.
  zoneLock.release();
  if (reachedThroughZoneFile && launchAllowed) {
    gen_warning("%s", router_text::kStartingOwn);
    if (!lockZoneFile(&zoneLock.lock, zone, programName, zoneDir)) {
      gen_error("%s", router_text::kNoZoneLock);
      return false;
    }
    // The file still names the router that failed. It is removed under the lock, before the
    // launch, so that the old port is not found again.
    removeZoneFile(zone, programName, zoneDir);
    launchRouter(rt, false);
    zoneLock.release();
    gen_warning("%s", router_text::kNoNewRouter);
    return false;
  }
  gen_warning("%s", router_text::kNoInitialize);
  return false;
}

bool ServiceRouter_Proxy::startupMe(bool persistentPlugin, RetryHandler *rt) {
  if (negotiated) {
    gen_error("%s", router_text::kAlreadyStarted);
    return false;
  }
  // Kept even when the launch fails, so a later connectOrLaunch passes this value on.
  persistent = persistentPlugin;
  launchRouter(rt, privateRouter);
  gen_warning("%s", router_text::kNoLaunch);
  return false;
}

bool ServiceRouter_Proxy::startupOnTransport(bool persistentPlugin, STPTransport *transport, RetryHandler *rt) {
  if (!transport) return false;
  // An earlier connection is closed before the new transport takes its place; a null transport has
  // returned above and leaves it alone.
  dropRouterTransport(true);
  // setTransport and the listener each take a reference of their own; the
  // caller's stays the caller's whatever happens here.
  setTransport(transport, 2, 1, 0);
  routerListener = new STPSocketListener(transport);
  if (initializeWithRouter(persistentPlugin, rt)) return true;
  // Detached but left open, since the transport is the caller's. The other start-up paths pass
  // true because they opened the connection themselves.
  dropRouterTransport(false);
  gen_warning("%s", router_text::kNoInitializeOnTransport);
  return false;
}

bool ServiceRouter_Proxy::startupWithRouter(bool persistentPlugin, const char *host, int32_t port,
                                            RetryHandler *rt) {
  if (!connectToRouter(host, port, 0)) {
    gen_warning("%s", router_text::kNoSpecifiedRouter);
    return false;
  }
  if (initializeWithRouter(persistentPlugin, rt)) return true;
  dropRouterTransport(true);
  gen_warning("%s", router_text::kNoInitialize);
  return false;
}

void ServiceRouter_Proxy::disconnect(RetryHandler *rt) {
  // Listeners are told while the transport is still in place; the disconnect request follows and
  // is skipped when the connection is already gone.
  notifyShutdownListeners();
  if (isAlive() && getTransport()) requestServiceRouterDisconnect(true, rt, nullptr);
}

void ServiceRouter_Proxy::shutdownGlobal(bool wait) {
  if (!globalProxy) return;
  ServiceRouter_Proxy *p = globalProxy;
  p->disconnect(nullptr);
  // Must be set before the release, because the destructor reads it to choose between waiting up
  // to 30000 ms for launched plugins and not waiting.
  p->setWaitOnShutdown(wait);
  // Cleared before the release, so that code running during the destruction does not find a dying
  // proxy. The listeners in disconnect still see it.
  globalProxy = nullptr;
  p->release();
}

bool ServiceRouter_Proxy::shutdownRouter(const char *message) {
  if (!ensureConnected(nullptr)) return false;
  // The result of the send is not looked at: true means that there was a connection to ask over,
  // not that the router has ended.
  send_ShutdownNow(message, true, nullptr, nullptr);
  return true;
}

namespace {

int32_t persistent_entries(const ConnectedPluginInfoList &list) {
  int32_t n = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (list.data[i]._persistent) ++n;
  return n;
}

}  // namespace

// Needs the global proxy, so startup must have run. A limit of zero or less answers false without
// asking the router; with 250 ms and quick answers it asks at about 0, 100 and 200 ms.
bool ServiceRouter_Proxy::waitForSinglePersistentService(RetryHandler *rt, int32_t timeLimitMs) {
  const int64_t start = plat_monotonic_ms();
  while (plat_monotonic_ms() - start < timeLimitMs) {
    ConnectedPluginInfoList list;
    // A failed query ends the wait with true, just as a single remaining persistent plugin does,
    // so true does not prove that the router answered.
    if (!globalProxy->getConnectedPluginInfo(rt, &list) || list.count <= 1 || persistent_entries(list) <= 1)
      return true;
    plat_sleep_ms(kPersistentPollMs);
  }
  return false;
}

bool ServiceRouter_Proxy::reportExtraPersistentServices(RetryHandler *rt) {
  ConnectedPluginInfoList list;
  if (!globalProxy->getConnectedPluginInfo(rt, &list) || list.count <= 1) return false;
  const int32_t n = persistent_entries(list);
  // One persistent entry is expected, so a report starts at two.
  if (n < 2) return false;
  gen_fprintf(stderr, router_text::kExtraPersistent, int(n));
  for (int32_t i = 0; i < list.count; ++i) {
    const ConnectedPluginInfo &e = list.data[i];
    // This process's own entry was counted above but is not listed as an extra one.
    if (!e._persistent || int32_t(e._pluginID) == globalProxy->pluginId) continue;
    if (e._exec && *e._exec)
      gen_fprintf(stderr, router_text::kExtraPersistentNamed, e._exec, int(e._pluginID), int(e._persistent));
    else
      gen_fprintf(stderr, router_text::kExtraPersistentUnnamed, int(e._pluginID), int(e._persistent));
  }
  return true;
}

void ServiceRouter_Proxy::dropRouterTransport(bool closeIt) {
  // The listener holds a reference on the transport, so it goes before the transport is closed and
  // detached.
  delete routerListener;
  routerListener = nullptr;
  // Without a transport there is nothing more to undo, so a second call changes nothing.
  if (STPTransport *t = getTransport()) {
    if (closeIt) t->close(nullptr);
    setTransport(nullptr, 2, 1, 0);
    forgetRouter();
  }
}

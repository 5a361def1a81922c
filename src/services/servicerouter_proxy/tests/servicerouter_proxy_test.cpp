#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/tests/proxy_service_test_env.h"
#include "services/servicerouter_proxy/tests/router_double_process.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/gen_progdir.h"
#include "shared/stp_transport/stp_retryhandler.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

using Names = std::vector<std::string>;

class NamedFactory : public ServiceFactory {
 public:
  explicit NamedFactory(const char *name) : ServiceFactory(name, -1, true) {}
  STPSpecClass *create(STPTransport *, int32_t, int32_t) override { return nullptr; }
};

// Gives up after a number of short steps, each servicing the transport.
class StepLimitedRetryHandler : public RetryHandler {
 public:
  StepLimitedRetryHandler(STPTransport *transport, int steps) : _transport(transport), _steps(steps) {}
  void waitOp() override { _transport->serviceOnce(5, nullptr); }
  bool retryOp() override { return --_steps > 0 && !_transport->isDead(); }

 private:
  STPTransport *_transport;
  int _steps;
};

// Lets queued messages leave and the router's answers arrive.
void pump(ServiceRouter_Proxy *proxy) {
  for (int i = 0; i < 20; ++i)
    if (STPTransport *t = proxy->getTransport()) t->serviceOnce(5, nullptr);
}

class RouterProxy : public InOwnProcessTest {};

// With an explicit host and port: the whole registration sequence in its
// order, the plugin id, and route numbers to the factories in the order
// they were named, the rest kept as spares.
TEST_F(RouterProxy, RegistersWithAnExplicitRouter) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA"), b("svcB");
    RouterDoubleProcess router({"--spare-rns", "2", "--plugin-id", "9"});
    auto *proxy = new ServiceRouter_Proxy();
    proxy->setDelayedEnvironment("ZVAR", "2");
    proxy->setDelayedEnvironment("AVAR", "1");
    ASSERT_TRUE(proxy->startupWithRouter(false, "127.0.0.1", router.port(), nullptr));
    EXPECT_EQ(proxy->getPluginId(), 9);
    EXPECT_TRUE(proxy->isNegotiatedWithRouter());
    pump(proxy);
    EXPECT_EQ(proxy->findFactoryByRN(100), &a);
    EXPECT_EQ(proxy->findFactoryByRN(101), &b);
    EXPECT_TRUE(proxy->ownsRN(101));
    EXPECT_EQ(proxy->spareRNCount(), 2);
    EXPECT_EQ(proxy->factoriesAwaitingRNCount(), 0);
    closeAndRelease(proxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "SetEnvironmentVariable", "SetEnvironmentVariable",
                                     "SetWorkingDir", "RegisterServiceList", "PersistentService", "CLOSED"}));
    const auto records = router.records();
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(records[1], "SetEnvironmentVariable: variable:\"AVAR\", value:\"1\"");
    EXPECT_EQ(records[3], std::string("SetWorkingDir: working_dir:") + gen_getcwd());
    EXPECT_EQ(records[4], "RegisterServiceList: name_list:{count:0x2 data:\"svcA\", \"svcB\", }");
    EXPECT_EQ(records[5], "PersistentService: persistent:0x0");
  });
}

// Through the command line: a process the router launched without a cookie
// sends neither the cookie nor its directory; with a cookie it sends both.
TEST_F(RouterProxy, RegistersThroughTheCommandLineOptions) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA");
    RouterDoubleProcess router;
    std::string port = router.portText();
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("-sr_connect_servicerouter_port"), &port[0],
                    const_cast<char *>("x"), nullptr};
    int32_t argc = 4;
    ASSERT_TRUE(ServiceRouter_Proxy::startup(true, &argc, argv, "prog", false, nullptr, false, false));
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "x");
    EXPECT_EQ(argv[2], nullptr);
    ASSERT_NE(globalProxy, nullptr);
    EXPECT_TRUE(globalProxy->isLaunchedByRouter());
    pump(globalProxy);
    closeAndRelease(globalProxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "RegisterServiceList", "CLOSED"}));
  });
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    RouterDoubleProcess router;
    std::string port = router.portText();
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("-connect_servicerouter"), &port[0],
                    const_cast<char *>("-sr_client_start_cookie"), const_cast<char *>("0x10"), nullptr};
    int32_t argc = 5;
    ASSERT_TRUE(ServiceRouter_Proxy::startup(true, &argc, argv, "prog", false, nullptr, false, false));
    pump(globalProxy);
    closeAndRelease(globalProxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "StartPluginEvent", "SetWorkingDir", "CLOSED"}));
    const auto records = router.records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1], "StartPluginEvent: cookie:0x10, success:0x1, error_message:\"\"");
  });
}

// Through the zone file the router wrote; a zone file whose router is gone
// ends in the launch refusal, with the lock released.
TEST_F(RouterProxy, FindsTheRouterThroughItsZoneFile) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA");
    RouterDoubleProcess router({"--zone", "lab"});
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("-sr_zone"), const_cast<char *>("lab"), nullptr};
    int32_t argc = 3;
    ASSERT_TRUE(ServiceRouter_Proxy::startup(true, &argc, argv, "prog", false, nullptr, false, true));
    EXPECT_STREQ(globalProxy->getZone(), "lab");
    EXPECT_FALSE(file_exists(zoneDir / "svc_lab.lock"));
    pump(globalProxy);
    closeAndRelease(globalProxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "SetWorkingDir", "RegisterServiceList", "CLOSED"}));
  });
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    ScopedMessages messages;
    auto *proxy = new ServiceRouter_Proxy();
    proxy->setZone("gone");
    EXPECT_FALSE(proxy->connectOrLaunch(nullptr));
    EXPECT_TRUE(messages.has(router_text::kNoLaunchRouter));
    EXPECT_TRUE(messages.has(router_text::kNoLaunch));
    EXPECT_FALSE(file_exists(zoneDir / "svc_gone.lock"));
    proxy->release();
  });
}

// The router that started a private or new router cannot be had here.
TEST_F(RouterProxy, RoadsThatWouldLaunchARouterFail) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    ScopedMessages messages;
    auto *proxy = new ServiceRouter_Proxy();
    proxy->setPrivateRouter(true);
    proxy->setLaunchAllowed(false);
    EXPECT_FALSE(proxy->connectOrLaunch(nullptr));
    EXPECT_TRUE(messages.texts().empty());
    proxy->setLaunchAllowed(true);
    EXPECT_FALSE(proxy->connectOrLaunch(nullptr));
    EXPECT_TRUE(messages.has(router_text::kNoPrivateRouter));
    EXPECT_FALSE(proxy->startupMe(false, nullptr));
    proxy->release();
  });
}

TEST_F(RouterProxy, StartupWithoutFactoriesOrConnectOptionContactsNobody) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    char *argv[] = {const_cast<char *>("prog"), nullptr};
    int32_t argc = 1;
    ASSERT_TRUE(ServiceRouter_Proxy::startup(false, &argc, argv, "prog", false, nullptr, false, true));
    EXPECT_TRUE(globalProxy->isStarted());
    EXPECT_EQ(globalProxy->getTransport(), nullptr);
    // A second start-up changes nothing, not even the options.
    char *again[] = {const_cast<char *>("prog"), const_cast<char *>("-sr_zone"), const_cast<char *>("z"), nullptr};
    argc = 3;
    EXPECT_TRUE(ServiceRouter_Proxy::startup(false, &argc, again, "prog", false, nullptr, true, true));
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(globalProxy->getZone(), nullptr);
    ServiceRouter_Proxy::shutdownGlobal(false);
    EXPECT_EQ(globalProxy, nullptr);
  });
}

// A router that numbers its fields differently, and one that lacks the
// persistence message: the first registers, the second fails set-up and
// leaves the proxy ready to try again.
TEST_F(RouterProxy, NegotiationProfiles) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA");
    RouterDoubleProcess router({"--profile", "shifted"});
    auto *proxy = new ServiceRouter_Proxy();
    ASSERT_TRUE(proxy->startupWithRouter(true, "127.0.0.1", router.port(), nullptr));
    pump(proxy);
    EXPECT_EQ(proxy->findFactoryByRN(100), &a);
    int32_t total = 0;
    EXPECT_EQ(proxy->getNumPersistentServices(nullptr, &total), 1);
    EXPECT_EQ(total, 3);
    closeAndRelease(proxy);
    router.finish();
  });
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    ScopedMessages messages;
    RouterDoubleProcess router({"--profile", "missing"});
    auto *proxy = new ServiceRouter_Proxy();
    EXPECT_FALSE(proxy->startupWithRouter(false, "127.0.0.1", router.port(), nullptr));
    EXPECT_TRUE(messages.has(router_text::kNoInitialize));
    EXPECT_FALSE(proxy->isNegotiatedWithRouter());
    EXPECT_EQ(proxy->getTransport(), nullptr);
    EXPECT_EQ(proxy->getNumPersistentServices(nullptr, nullptr), -1);
    proxy->release();
    router.finish();
  });
}

// Each failure of the router ends set-up with the Part's report and a clean
// state: not negotiated, no transport, and a later attempt possible.
TEST_F(RouterProxy, SurvivesEveryFailureOfTheRouter) {
  struct Case {
    const char *fault;
    const char *message;
  };
  const Case cases[] = {
      {"close", router_text::kNoInitializeOnTransport},
      {"silent", router_text::kNoInitializeOnTransport},
      {"header", "Negotiation with ServiceRouter failed during initialization: "},
  };
  for (const Case &c : cases) {
    in_own_process([&] {
      ScopedZoneDir zoneDir;
      ScopedMessages messages;
      RouterDoubleProcess router({"--fault", c.fault});
      auto *proxy = new ServiceRouter_Proxy();
      STPTransport *transport = new STPTransport(0x8000);
      ASSERT_TRUE(transport->connect("127.0.0.1", router.port(), nullptr));
      // A silent router is given up on by a handler that allows few steps.
      StepLimitedRetryHandler limited(transport, 40);
      EXPECT_FALSE(proxy->startupOnTransport(false, transport, std::string(c.fault) == "silent" ? &limited : nullptr));
      EXPECT_TRUE(messages.hasPrefix(c.message)) << c.fault;
      EXPECT_TRUE(messages.has(router_text::kNoInitializeOnTransport)) << c.fault;
      EXPECT_FALSE(proxy->isNegotiatedWithRouter()) << c.fault;
      EXPECT_EQ(proxy->getTransport(), nullptr) << c.fault;
      // The caller's reference is still the caller's to drop.
      EXPECT_EQ(transport->getRefCount(), 1) << c.fault;
      transport->close(nullptr);
      transport->release();
      proxy->release();
      router.finish();
    });
  }
}

// On a transport the caller connected: the proxy takes references of its
// own, so the caller drops its reference whenever it likes.
TEST_F(RouterProxy, RegistersOnTheCallersTransport) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA");
    RouterDoubleProcess router;
    STPTransport *transport = new STPTransport(0x8000);
    ASSERT_TRUE(transport->connect("127.0.0.1", router.port(), nullptr));
    auto *proxy = new ServiceRouter_Proxy();
    ASSERT_TRUE(proxy->startupOnTransport(true, transport, nullptr));
    EXPECT_EQ(proxy->getTransport(), transport);
    transport->release();
    pump(proxy);
    EXPECT_EQ(proxy->findFactoryByRN(100), &a);
    closeAndRelease(proxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "SetWorkingDir", "RegisterServiceList", "CLOSED"}));
  });
}

// Route numbers in a record whose counts disagree are refused: the
// factories keep waiting.
TEST_F(RouterProxy, RefusesRouteNumbersWhoseCountsDisagree) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    NamedFactory a("svcA");
    RouterDoubleProcess router({"--fault", "counts"});
    auto *proxy = new ServiceRouter_Proxy();
    ASSERT_TRUE(proxy->startupWithRouter(true, "127.0.0.1", router.port(), nullptr));
    pump(proxy);
    EXPECT_EQ(proxy->findFactoryByRN(100), nullptr);
    EXPECT_EQ(proxy->factoriesAwaitingRNCount(), 1);
    EXPECT_EQ(proxy->spareRNCount(), 0);
    closeAndRelease(proxy);
    router.finish();
  });
}

// Requests answered by the router, and the location it reports; a second
// location does not replace the first.
TEST_F(RouterProxy, RequestsAndQueries) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    RouterDoubleProcess router({"--plugin-id", "5"});
    auto *proxy = new ServiceRouter_Proxy();
    ASSERT_TRUE(proxy->startupWithRouter(true, "127.0.0.1", router.port(), nullptr));
    ConnectedPluginInfoList plugins;
    ASSERT_TRUE(proxy->getConnectedPluginInfo(nullptr, &plugins));
    ASSERT_EQ(plugins.count, 2);
    EXPECT_TRUE(plugins.data[0]._persistent);
    EXPECT_STREQ(plugins.data[1]._exec, "svc_other");
    EXPECT_EQ(plugins.data[1]._pluginID, 6u);
    char *value = nullptr;
    STPStatus status;
    proxy->send_GetEnvironmentVariable("HOME", &value, nullptr, &status);
    EXPECT_STREQ(value, "value of HOME");
    gen_free_hook(value);
    const char *host = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(proxy->getRouterLocation(&host, &port, nullptr));
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, router.port());
    proxy->msg_LocationEvent("elsewhere", 1);
    ASSERT_TRUE(proxy->getRouterLocation(&host, &port, nullptr));
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_TRUE(proxy->isAlive());
    proxy->disconnect(nullptr);
    closeAndRelease(proxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "SetWorkingDir", "GetConnectedPluginInfo",
                                     "GetEnvironmentVariable", "RequestLocation", "RequestServiceRouterDisconnect",
                                     "CLOSED"}));
  });
}

// A factory offered before start-up is only queued; after start-up (and
// before negotiation) it triggers connect-or-launch, here through the port
// the options gave.
TEST_F(RouterProxy, FactoriesOfferedLateAreRegistered) {
  in_own_process([&] {
    ScopedZoneDir zoneDir;
    RouterDoubleProcess router;
    auto *proxy = new ServiceRouter_Proxy();
    NamedFactory *late = nullptr;
    struct Offered : ServiceFactory {
      Offered(ServiceRouter_Proxy *p) : ServiceFactory(p, "late", -1) {}
      STPSpecClass *create(STPTransport *, int32_t, int32_t) override { return nullptr; }
    };
    (void)late;
    Offered early(proxy);
    EXPECT_EQ(proxy->pendingFactoryCount(), 1);
    EXPECT_EQ(proxy->getTransport(), nullptr);
    proxy->setRouterPort(router.port());
    ASSERT_TRUE(proxy->startupWithRouter(true, "127.0.0.1", router.port(), nullptr));
    EXPECT_EQ(proxy->pendingFactoryCount(), 0);
    Offered after(proxy);
    pump(proxy);
    EXPECT_NE(proxy->findFactoryByRN(100), nullptr);
    EXPECT_NE(proxy->findFactoryByRN(101), nullptr);
    closeAndRelease(proxy);
    router.finish();
    EXPECT_EQ(router.names(), (Names{"NEGOTIATED", "SetWorkingDir", "RegisterServiceList", "RegisterServiceList",
                                     "CLOSED"}));
  });
}

// A factory offered to one proxy, not to the process-wide list.
class OfferedFactory : public ServiceFactory {
 public:
  OfferedFactory(ServiceRouter_Proxy *proxy, const char *name) : ServiceFactory(proxy, name, -1) {}
  STPSpecClass *create(STPTransport *, int32_t, int32_t) override { return nullptr; }
};

// A set-up that fails (the first router lacks the persistence message),
// then one with a router whose message ids and field tags all differ from
// the first one's: the second negotiation is awaited, the second router's
// plugin id taken, and both factories named to it, the one offered before
// the first set-up and the one offered after. While the first connection
// is still up the failed set-up leaves it negotiated; its close (here by
// the second connect) is what starts anew.
TEST_F(RouterProxy, SetUpAfterAFailedOneStartsFromNothing) {
  for (bool leftUp : {false, true}) {
    SCOPED_TRACE(leftUp ? "first connection left up" : "first connection closed by the failed set-up");
    in_own_process([&] {
      ScopedZoneDir zoneDir;
      ScopedMessages messages;
      RouterDoubleProcess first({"--profile", "missing"});
      RouterDoubleProcess second({"--profile", "renumbered", "--plugin-id", "9"});
      auto *proxy = new ServiceRouter_Proxy();
      OfferedFactory before(proxy, "before");
      if (leftUp) {
        ASSERT_TRUE(proxy->connectToRouter("127.0.0.1", first.port(), 0));
        EXPECT_FALSE(proxy->initializeWithRouter(false, nullptr));
        EXPECT_TRUE(proxy->isNegotiatedWithRouter());
        EXPECT_TRUE(proxy->hasLiveTransport());
      } else {
        EXPECT_FALSE(proxy->startupWithRouter(false, "127.0.0.1", first.port(), nullptr));
        EXPECT_FALSE(proxy->isNegotiatedWithRouter());
      }
      OfferedFactory after(proxy, "after");
      ASSERT_TRUE(proxy->startupWithRouter(false, "127.0.0.1", second.port(), nullptr));
      EXPECT_EQ(proxy->getPluginId(), 9);
      pump(proxy);
      EXPECT_EQ(proxy->findFactoryByRN(100), &before);
      EXPECT_EQ(proxy->findFactoryByRN(101), &after);
      EXPECT_EQ(proxy->pendingFactoryCount(), 0);
      EXPECT_EQ(proxy->factoriesAwaitingRNCount(), 0);
      closeAndRelease(proxy);
      first.finish();
      second.finish();
      EXPECT_EQ(second.names(),
                (Names{"NEGOTIATED", "SetWorkingDir", "RegisterServiceList", "PersistentService", "CLOSED"}));
      const auto records = second.records();
      ASSERT_GE(records.size(), 4u);
      EXPECT_EQ(records[2], "RegisterServiceList: name_list:{count:0x2 data:\"before\", \"after\", }");
      EXPECT_EQ(records[3], "PersistentService: persistent:0x0");
    });
  }
}

}  // namespace

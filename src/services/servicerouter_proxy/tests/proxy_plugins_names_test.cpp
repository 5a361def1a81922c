#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/eventloop/svc_eventloop.h"
#include "services/servicerouter_proxy/forwarding_log.h"
#include "services/servicerouter_proxy/name_value_resolver.h"
#include "services/servicerouter_proxy/router_listeners.h"
#include "services/servicerouter_proxy/tests/proxy_service_test_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/libcxxutil/process/ut_waitchild.h"

namespace {

using Names = std::vector<std::string>;

class ProxyAgainstDouble : public InOwnProcessTest {};

int count(const Names &names, const std::string &name) { return int(std::count(names.begin(), names.end(), name)); }

// The router asks this process to start the plugin: the plugin sees the
// router's environment and the working directory, which are then as before.
TEST_F(ProxyAgainstDouble, PluginLaunchedWithItsEnvironmentWhichIsThenRestored) {
  in_own_process([&] {
    ScopedEnvValue unset("ZOL_PLUGIN_VALUE", nullptr);
    TestTempDir dir;
    RouterDoubleProcess router({"--launch-env", "ZOL_PLUGIN_VALUE", "from-router"});
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    const std::string cwd = gen_getcwd();
    const std::string program = std::string(ZOL_TEST_CHILD_DIR) + "/plugin_env_child";
    const std::string out = dir / "seen";
    const char *argv[] = {program.c_str(), out.c_str(), "ZOL_PLUGIN_VALUE"};
    auto rt = loopWait();
    char *error = nullptr;
    EXPECT_EQ(proxy->launchPlugin(argv, 3, rt.get(), false, &error, dir.path().c_str()), 8);
    gen_free(error);
    UTList<int> handles = proxy->getLaunchedPluginHandles();
    ASSERT_EQ(handles.count(), 1);
    const int handle = handles.head()->value;
    EXPECT_TRUE(ut_wait_for_child(handle, "plugin", 10000, false, false, nullptr));
    std::ifstream seen(out);
    std::string seenDir, seenValue;
    std::getline(seen, seenDir);
    std::getline(seen, seenValue);
    EXPECT_EQ(seenDir, dir.path());
    EXPECT_EQ(seenValue, "from-router");
    EXPECT_EQ(getenv("ZOL_PLUGIN_VALUE"), nullptr);
    EXPECT_EQ(gen_getcwd(), cwd);
    EXPECT_TRUE(proxy->forgetLaunchedPlugin(handle));
    EXPECT_FALSE(proxy->forgetLaunchedPlugin(handle));
    EXPECT_EQ(proxy->launchPlugin(argv, 0, rt.get(), false, nullptr, nullptr), -1);
    closeAndRelease(proxy);
  });
}

// As the proxy goes, the router sees its connection close before the proxy
// waits for the plugins it launched: here a plugin that ends only once the
// router has recorded the close.
TEST_F(ProxyAgainstDouble, RouterSeesTheCloseBeforeTheWaitForPlugins) {
  in_own_process([&] {
    TestTempDir dir;
    RouterDoubleProcess router;
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    const std::string program = std::string(ZOL_TEST_CHILD_DIR) + "/line_watch_child";
    const std::string watched = router.recordPath(), out = dir / "outcome";
    const char *words[] = {program.c_str(), watched.c_str(), "CLOSED", out.c_str(), "5000", "-", "-"};
    SRStringList args, envs;
    args.assign(words, 7);
    proxy->msg_StartPlugin(args, 1, nullptr, envs);
    ASSERT_EQ(proxy->getLaunchedPluginHandles().count(), 1);
    proxy->setWaitOnShutdown(true);
    globalProxy = nullptr;
    proxy->release();
    std::ifstream outcome(out);
    std::string seen;
    std::getline(outcome, seen);
    EXPECT_EQ(seen, "seen");
    router.finish();
  });
}

// Values of names come from the resolvers of the plugin asked (here this
// one, through the router); the second question is answered from the cache.
TEST_F(ProxyAgainstDouble, NamedValuesResolvedCachedAndUsedForPaths) {
  in_own_process([&] {
    RouterDoubleProcess router;
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    proxy->addNameValueResolver(new NameValueResolver(false, "dup", "first"));
    proxy->addNameValueResolver(new NameValueResolver(false, "dup", "second"));
    EXPECT_EQ(proxy->countPassedOnResolvers(), 1);  // the working directory
    auto rt = loopWait();
    EXPECT_STREQ(proxy->getValueOfNameOnPlugin(7, "dup", rt.get()), "first");
    EXPECT_STREQ(proxy->getValueOfNameOnPlugin(7, "dup", rt.get()), "first");
    EXPECT_EQ(proxy->getValueOfNameOnPlugin(7, "unknown", rt.get()), nullptr);
    const std::string cwd = gen_getcwd();
    EXPECT_EQ(proxy->getPluginWorkingDir(7, rt.get()), cwd);
    char *resolved = ServiceRouter_Proxy::resolvePluginPath(7, "a/./b", rt.get());
    EXPECT_EQ(std::string(resolved), cwd + "/a/b");
    gen_free(resolved);
    char *url = ServiceRouter_Proxy::resolvePluginPath(7, "http://h/x", rt.get());
    EXPECT_STREQ(url, "http://h/x");
    gen_free(url);
    auto *unknown = new EchoClient();
    char *plain = proxy->resolveConnectionPath(unknown, "rel", rt.get());
    EXPECT_STREQ(plain, "rel");
    gen_free(plain);
    unknown->release();
    closeAndRelease(proxy);
    router.finish();
    const Names names = router.names();
    EXPECT_EQ(count(names, "RequestValueOfNameOnPlugin"), 3);  // dup once, unknown, cwd
  });
}

TEST_F(ProxyAgainstDouble, PluginsOfServicesAndConnectedPlugins) {
  in_own_process([&] {
    EchoFactory factory;
    RouterDoubleProcess router;
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    auto rt = loopWait();
    bool found = false;
    EXPECT_EQ(proxy->getPluginIdForService("echo", nullptr, rt.get(), false, &found), 7);
    EXPECT_TRUE(found);
    EXPECT_EQ(proxy->getPluginIdForService("nosuch", nullptr, rt.get(), false, &found), 0);
    EXPECT_FALSE(found);
    char *error = nullptr;
    EXPECT_EQ(proxy->connectToPlugin("127.0.0.1", 5, rt.get(), &error), 9);
    gen_free(error);
    EXPECT_EQ(proxy->connectToPlugin("", 5, rt.get(), &error), -1);
    EXPECT_STREQ(error, "Invalid host specified.");
    gen_free(error);
    closeAndRelease(proxy);
  });
}

class ShutdownRecorder : public SRProxyShutdownListener {
 public:
  void proxyShutdown(ServiceRouter_Proxy *) override { ++told; }
  int told = 0;
};

int passes = 0;

// A stand-alone program drives its services until it is told to exit:
// then the proxy disconnects, its listeners hear of it, and the router lets
// it go.
TEST_F(ProxyAgainstDouble, StandAloneLoopRunsUntilToldToExit) {
  in_own_process([&] {
    RouterDoubleProcess router;
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    ShutdownRecorder recorder;
    proxy->addShutdownListener(&recorder);
    {
      Svc_EventLoop loop;
      loop.setSleepTimeCallback([]() -> int32_t { return 5; });
      loop.addExitCallback([] { return ++passes >= 3; });
      EXPECT_TRUE(loop.run());
    }
    EXPECT_GE(passes, 3);  // the router's close arrives a pass or so later
    EXPECT_EQ(recorder.told, 1);
    EXPECT_FALSE(proxy->isAlive());
    closeAndRelease(proxy);
    router.finish();
    EXPECT_EQ(count(router.names(), "RequestServiceRouterDisconnect"), 1);
  });
}

TEST_F(ProxyAgainstDouble, LogTextsAreForwardedOnceWhenTheRouterAsks) {
  in_own_process([&] {
    RouterDoubleProcess router({"--start-logging"});
    ServiceRouter_Proxy *proxy = registeredProxy(router);
    STPLog *log = proxy->getLog();
    ASSERT_NE(dynamic_cast<ForwardingSTPLog *>(log), nullptr);
    log->logStart(proxy);
    log->append("hello from the plugin\n");
    log->logEnd(proxy);
    turnLoop();
    closeAndRelease(proxy);
    router.finish();
    int forwarded = 0;
    for (const std::string &line : router.records())
      if (line.rfind("LogMessageEvent", 0) == 0) {
        ++forwarded;
        EXPECT_NE(line.find("hello from the plugin"), std::string::npos) << line;
        EXPECT_NE(line.find("ServiceRouter(2,1): "), std::string::npos) << line;
      }
    EXPECT_EQ(forwarded, 1);
  });
}

// A proxy that never reached a router counts as alive; the loop still ends
// at its disconnect, and the proxy's listeners hear of it.
TEST(ProxyNeverConnected, StandAloneLoopEndsAtTheDisconnect) {
  auto *proxy = new ServiceRouter_Proxy();
  ServiceRouter_Proxy *saved = globalProxy;
  globalProxy = proxy;
  ShutdownRecorder recorder;
  proxy->addShutdownListener(&recorder);
  {
    Svc_EventLoop loop;
    loop.setSleepTimeCallback([]() -> int32_t { return 0; });
    EXPECT_TRUE(loop.run());
  }
  EXPECT_EQ(recorder.told, 1);
  EXPECT_TRUE(proxy->isAlive());
  globalProxy = saved;
  proxy->release();
}

class TextLog : public STPLog {
 public:
  void writeText(const char *text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// StartLogging replaces the proxy's log; an endpoint that was given the old
// one writes on safely, and the endpoints the proxy knows get the new one.
TEST(ProxyNeverConnected, ReplacedLogStaysAliveForItsEndpoints) {
  auto *proxy = new ServiceRouter_Proxy();
  auto *old = new TextLog();
  proxy->setLog(old);
  auto *endpoint = new EchoClient();
  endpoint->setLog(proxy->getLog());
  proxy->msg_StartLogging(false);
  EXPECT_NE(dynamic_cast<ForwardingSTPLog *>(proxy->getLog()), nullptr);
  old->logStart(endpoint);
  old->append("still here\n");
  old->logEnd(endpoint);
  EXPECT_EQ(old->texts.size(), 1u);
  endpoint->setLog(nullptr);
  endpoint->release();
  proxy->release();
}

// Answers every question for a value at once, as the router would pass on
// the other plugin's answer: null, the name has no value there.
class AnsweringProxy : public ServiceRouter_Proxy {
 public:
  void requestValueOfNameOnPlugin(uint32_t plugin_id, const char *name, bool, RetryHandler *,
                                  STPStatus *status) override {
    ++asked;
    if (status) status->clear();
    msg_ValueOfNameOnPluginEvent(plugin_id, name, answer);
  }
  const char *answer = nullptr;
  int asked = 0;
};

class NoWait : public RetryHandler {
 public:
  void waitOp() override {}
  bool retryOp() override { return false; }
};

// A null value is an answer like any other: cached, and the router is not
// asked again.
TEST(ProxyNeverConnected, NullValueOfANameIsCached) {
  auto *proxy = new AnsweringProxy();
  NoWait rt;
  EXPECT_EQ(proxy->getValueOfNameOnPlugin(7, "none", &rt), nullptr);
  EXPECT_EQ(proxy->getValueOfNameOnPlugin(7, "none", &rt), nullptr);
  EXPECT_EQ(proxy->asked, 1);
  proxy->answer = "";
  EXPECT_STREQ(proxy->getValueOfNameOnPlugin(7, "empty", &rt), "");
  EXPECT_EQ(proxy->asked, 2);
  proxy->release();
}

// Every forwarded text, kept here instead of going to a router.
class CapturingProxy : public ServiceRouter_Proxy {
 public:
  void forwardLogMessage(const char *text) override { sent.push_back(text); }
  std::vector<std::string> sent;
};

// However often the router asks for the log, the proxy keeps one, cut or
// whole as the last request says.
TEST(ProxyNeverConnected, RepeatedStartLoggingKeepsOneLog) {
  auto *proxy = new CapturingProxy();
  proxy->msg_StartLogging(false);
  STPLog *first = proxy->getLog();
  for (int i = 0; i < 1000; ++i) proxy->msg_StartLogging(i % 2 == 0);
  EXPECT_EQ(proxy->getLog(), first);
  const std::string longText(STP_LOG_CAPACITY * 2, 'x');
  for (bool whole : {true, false}) {
    proxy->msg_StartLogging(whole);
    STPLog *log = proxy->getLog();
    log->logStart(proxy);
    log->append(longText.c_str());
    log->logEnd(proxy);
    ASSERT_FALSE(proxy->sent.empty());
    EXPECT_EQ(proxy->sent.back().size() > longText.size(), whole);
  }
  proxy->release();
}

}  // namespace
